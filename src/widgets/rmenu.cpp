/*
 * Builds the context menu for a set of selected signals and runs the entry the user picks. The
 * constructor decides once which entries are enabled, from whether the signals belong to the view
 * and which command objects were passed in. exec_at shows the menu, waits, carries out the choice
 * and then repaints the signals. Since events or the entry itself can destroy the menu's parent
 * and so the menu, guarded pointers are checked after each of these waits. Colour menus are
 * submenus whose entries change the signals directly.
 */
#include "widgets/rmenu.h"

#include <algorithm>

#include <QIcon>
#include <QPixmap>

#include "base/error_report.h"
#include "base/log.h"
#include "base/prompt.h"
#include "widgets/cell_commands.h"
#include "widgets/event_guard.h"
#include "widgets/plot_commands.h"
#include "widgets/signal_commands.h"

namespace orv::widgets {

namespace {

// The name the plot entries give the plotting facility.
const QString plotter = QStringLiteral("QCustomPlot");
const QString plot_icon = QStringLiteral(":/icons/ikony/plot.png");

QIcon color_icon(const QColor& color) {
    QPixmap pixmap(22, 22);
    pixmap.fill(color);
    return QIcon(pixmap);
}

model::Color to_model(const QColor& c) {
    return {c.red(), c.green(), c.blue(), c.alpha()};
}

QColor to_qcolor(const model::Color& c) {
    return QColor(c.r, c.g, c.b, c.a);
}

} // namespace

// ---- colour menus

ColorMenu::ColorMenu(QWidget* parent, const std::vector<model::SignalPtr>& selected)
    : ColorMenu(parent, selected, Target::Trace) {}

// Both colour menus are built here; the target picks title, icon, colour table and the property
// that is changed.
ColorMenu::ColorMenu(QWidget* parent, const std::vector<model::SignalPtr>& selected, Target target)
    : QMenu(parent) {
    const bool trace = target == Target::Trace;
    setTitle(trace ? QStringLiteral("SigColor") : QStringLiteral("BackColor"));
    setIcon(QIcon(trace ? QStringLiteral(":/icons/ikony/fill-color.png")
                        : QStringLiteral(":/icons/ikony/format-stroke-color.png")));
    // The two tables are read through a pointer and a count, so one loop serves both.
    const NamedColor* colors = trace ? COLORS.data() : BGCOL.data();
    const std::size_t n = trace ? COLORS.size() : BGCOL.size();
    for (std::size_t i = 0; i < n; ++i) {
        const NamedColor& named = colors[i];
        std::function<void()> run;
        // A table row without a colour stands for the free choice: it gets a separator above it,
        // no colour icon, and opens the colour chooser.
        if (named.color) {
            const QColor color = *named.color;
            // The list is captured by value, so the entry keeps its own references to the signals.
            run = [this, selected, target, color] { apply(selected, target, color); };
        } else {
            addSeparator();
            run = [this, selected, target] {
                ColorRequest request;
                request.parent = chooser_parent();
                request.title = QStringLiteral("Select Color");
                // The chooser starts from the first signal's present colour; with no usable signal
                // the request's own initial value stays.
                if (!selected.empty() && !selected.front()->destroyed()) {
                    const model::MetaInfo& info = selected.front()->info();
                    request.initial =
                        to_qcolor(target == Target::Trace ? info.sig_color() : info.sig_bg_color)
                            .rgba();
                }
                const std::optional<std::uint32_t> chosen = prompt().color(request);
                // No colour means the chooser was cancelled, and the signals stay as they are.
                if (chosen) {
                    apply(selected, target, QColor::fromRgba(*chosen));
                }
            };
        }
        // This menu as parent matters beyond ownership: Rmenu::carry_out climbs the parents to
        // find out which menu an entry belongs to.
        auto* action = new MenuEntry(QString::fromLatin1(named.name), std::move(run), this);
        if (named.color) {
            action->setIcon(color_icon(*named.color));
        }
        addAction(action);
    }
}

QWidget* ColorMenu::chooser_parent() const {
    // The widget the menus were opened over, not a menu that has closed.
    QWidget* w = parentWidget();
    // Climbs through nested menus, here from the colour menu over the signal menu to the widget
    // beneath; null if there is none.
    while (qobject_cast<QMenu*>(w) != nullptr) {
        w = w->parentWidget();
    }
    return w;
}

void ColorMenu::apply(const std::vector<model::SignalPtr>& selected, Target target,
                      const QColor& color) {
    for (const model::SignalPtr& sig : selected) {
        // The menu's references keep a signal object alive after it was destroyed in the model, so
        // such signals are passed over.
        if (sig->destroyed()) {
            continue;
        }
        if (target == Target::Trace) {
            sig->info().set_sig_color(to_model(color));
        } else {
            sig->info().sig_bg_color = to_model(color);
        }
        // A display change: the pictures are redrawn, the data's range and a display range
        // set in the signal options stay.
        sig->update();
    }
}

BgColorMenu::BgColorMenu(QWidget* parent, const std::vector<model::SignalPtr>& selected)
    : ColorMenu(parent, selected, Target::Background) {}

// ---- the menu

Rmenu::Rmenu(QWidget* parent, view::SigView* view, std::vector<model::SignalPtr> selected,
             MenuCommands commands)
    : QMenu(parent)
    , parent_(parent)
    , view_(view)
    , selected_(std::move(selected))
    , commands_(commands) {
    // An empty list means the view's current selection.
    if (selected_.empty() && view_ != nullptr) {
        selected_ = view_->twselected();
    }
    // One destroyed signal, or one foreign to the view, turns this off for the whole selection.
    in_view_ = view_ != nullptr && std::all_of(selected_.begin(), selected_.end(), [&](auto& s) {
                   return !s->destroyed() && view_->contains(*s);
               });
    // The menu stays without entries, and exec_at then shows nothing.
    if (selected_.empty()) {
        return;
    }
    // A reference here, but the lambdas below that capture it by value each get their own copy of
    // the list.
    const std::vector<model::SignalPtr>& sel = selected_;
    // Entries that change signals are offered only for signals of the view.
    const bool edit = in_view_;
    const bool any_binary = PlotCommands::has_binary(sel);
    // Any of these may be null. The entries that need a missing one are disabled, and carry_out
    // does not run disabled entries, so the captured null is not used.
    CellCommands* cell = commands_.cell;
    PlotCommands* plot = commands_.plot;
    SignalCommands* signal = commands_.signal;

    entry(
        *this, QStringLiteral("&Edit"), {}, [cell, sel] { cell->dlg_signal_editor(sel); },
        edit && cell != nullptr);
    entry(
        *this, QStringLiteral("Data &View"), {}, [signal, sel] { signal->dlg_data_view(sel); },
        edit && signal != nullptr);
    // The first signal alone decides whether this is shown.
    entry(
        *this, QStringLiteral("Threshold"), {}, [signal, sel] { signal->dlg_threshold(sel); },
        edit && signal != nullptr)
        ->setVisible(!sel.front()->isdigital());
    entry(
        *this, QStringLiteral("Shift"), {}, [signal, sel] { signal->dlg_shift(sel); },
        edit && signal != nullptr);
    entry(
        *this, QStringLiteral("Compare"), {}, [this] { compare(); }, sel.size() == 2);
    entry(
        *this, QStringLiteral("&Hide"), QStringLiteral(":/icons/ikony/user-invisible.png"),
        [this, sel] {
            if (view_ != nullptr) {
                view_->hide(sel);
            }
        },
        edit);
    if (edit) {
        add_plugin_entries();
    }
    addSeparator();
    entry(
        *this, QStringLiteral("&Delete"), QStringLiteral(":/icons/ikony/edit-delete.png"),
        [this, sel] {
            if (view_ != nullptr) {
                view_->delete_signals(sel);
            }
        },
        edit);
    // Exporting changes no signal, so these entries need just their command object and also serve
    // signals outside the view.
    QMenu* export_menu = addMenu(QStringLiteral("&export"));
    entry(
        *export_menu, QStringLiteral("Picture"), {}, [cell, sel] { cell->dlg_screenshot(sel); },
        cell != nullptr);
    entry(
        *export_menu, QStringLiteral("&File"), {}, [signal, sel] { signal->export_selected(sel); },
        signal != nullptr);
    addSeparator();
    entry(
        *this, QStringLiteral("Show in &") + plotter, plot_icon,
        [plot, sel] { plot->dlg_show_pyplot(sel); }, plot != nullptr);
    // A single binary signal in the selection hides this entry.
    entry(
        *this, plotter + QStringLiteral(" FFT"), {},
        [plot, sel] { plot->dlg_show_pyplotspectrum(sel); }, plot != nullptr)
        ->setVisible(!any_binary);
    // Needs at least two signals to plot against each other, none of them binary.
    entry(
        *this, QStringLiteral("Show XY in &") + plotter, plot_icon,
        [plot, sel] { plot->dlg_show_pyplotxy(sel); }, plot != nullptr)
        ->setVisible(sel.size() > 1 && !any_binary);
    addSeparator();
    // addMenu does not take ownership; the parent given to the constructor does. Disabling the
    // submenu's action is enough to block its entries, as carry_out checks it.
    addMenu(new ColorMenu(this, sel))->setEnabled(edit);
    addMenu(new BgColorMenu(this, sel))->setEnabled(edit);
    addSeparator();
    entry(
        *this, QStringLiteral("Properties"), QStringLiteral(":/icons/ikony/mail-attachment.png"),
        [signal, sel] { signal->dlg_sig_properties(sel); }, edit && signal != nullptr);
}

MenuEntry* Rmenu::entry(QMenu& menu, const QString& text, const QString& icon,
                        std::function<void()> run, bool enabled) {
    // The parent is the menu the entry is shown in, so that carry_out can follow it upwards from a
    // submenu.
    auto* action = new MenuEntry(text, std::move(run), &menu);
    if (!icon.isEmpty()) {
        action->setIcon(QIcon(icon));
    }
    action->setEnabled(enabled);
    menu.addAction(action);
    return action;
}

void Rmenu::add_plugin_entries() {
    // Plug-ins are reached through the signal commands; without these there are none to offer.
    if (commands_.signal == nullptr) {
        return;
    }
    const std::vector<PluginEntry> entries = commands_.signal->plugin_entries(selected_);
    // Checked before the separator, so that no stray line appears without plug-ins.
    if (entries.empty()) {
        return;
    }
    addSeparator();
    for (const PluginEntry& plugin : entries) {
        const std::string name = plugin.text.toStdString();
        // The lambda owns copies of the callback and the name, because the list of entries is gone
        // by the time the user clicks.
        entry(*this, plugin.text, plugin.icon, [run = plugin.run, name] {
            // A plug-in's failure is reported with its traceback and goes no further.
            try {
                // A plug-in may come without a callback; calling an empty std::function would
                // throw.
                if (run) {
                    run();
                }
            } catch (...) {
                log::exception(log::get("plugin"), log::Level::Error,
                               "plugin action \"" + name + "\" failed", std::current_exception());
            }
        });
    }
}

void Rmenu::compare() {
    log::get("widgets")->debug("compare not yet implemented");
    prompt().information(parent_, QStringLiteral("info"),
                         QStringLiteral("this functionality will be implementer later"));
}

void Rmenu::exec_at(const QPoint& global_pos) {
    if (selected_.empty()) {
        return;
    }
    const QPointer<Rmenu> self(this);
    // Blocks in a nested event loop until the menu closes; null when it was dismissed.
    const QAction* chosen = exec(global_pos);
    // Events handled while the menu was open may have taken its parent with it.
    if (self.isNull()) {
        return;
    }
    carry_out(chosen);
    // The entry may have destroyed the menu as well, for example by closing the widget it was
    // opened over, so members are touched only after a second check.
    if (!self.isNull()) {
        about_to_hide();
    }
}

void Rmenu::carry_out(const QAction* chosen) {
    // A dismissed menu gives null and a submenu's own action is no MenuEntry; both end here.
    const auto* action = dynamic_cast<const MenuEntry*>(chosen);
    if (action == nullptr) {
        return;
    }
    // Only enabled entries of this menu and of its enabled submenus.
    if (!action->isEnabled()) {
        return;
    }
    // Climbs from the entry to this menu. A colour under a disabled SigColor submenu is itself
    // enabled, but the climb meets the disabled submenu and stops. An entry whose parents do not
    // lead here is not run.
    for (const QObject* up = action->parent(); up != nullptr; up = up->parent()) {
        if (up == this) {
            guarded("signal menu", [action] { action->carry_out(); });
            // Returns at once, as the entry may have deleted the objects the loop walks over.
            return;
        }
        const auto* submenu = qobject_cast<const QMenu*>(up);
        if (submenu != nullptr && !submenu->menuAction()->isEnabled()) {
            return;
        }
    }
}

// Called by exec_at after the choice has been carried out, and after a dismissal too.
void Rmenu::about_to_hide() {
    if (view_ == nullptr) {
        return;
    }
    for (const model::SignalPtr& sig : selected_) {
        // Signals without a graph cell in the view, such as those just deleted, have nothing to
        // repaint.
        if (view_->get_graphwidget(sig) != nullptr) {
            view_->repaint(sig);
        }
    }
}

void rmenu(QWidget* parent, view::SigView* view, const std::vector<model::SignalPtr>& selected,
           MenuCommands commands, const QPoint& global_pos) {
    // The guarded pointer turns null if the parent takes the menu with it; the delete below then
    // does nothing instead of freeing it twice.
    const QPointer<Rmenu> menu = new Rmenu(parent, view, selected, commands);
    menu->exec_at(global_pos);
    // Gone already when its parent went while the entry was carried out.
    delete menu.data();
}

} // namespace orv::widgets
