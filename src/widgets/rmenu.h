#pragma once
// The context menu for whole signals (a right click on selected name cells, or on signals of a
// list dialog): editing, data view, threshold, shift, compare, hide, the entries plug-ins add,
// delete, export, the plot windows, trace and background colours and the signal options. It
// is built for one click, shown modally, and carries out the chosen entry before it returns;
// afterwards the rows of the selection are repainted.

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QMenu>
#include <QPointer>

#include "model/abstract_signal.h"
#include "view/sig_view.h"

namespace orv::widgets {

class CellCommands;
class PlotCommands;
class SignalCommands;

// The commands the menu's entries run; an entry whose command is missing is disabled.
struct MenuCommands {
    CellCommands* cell = nullptr;
    PlotCommands* plot = nullptr;
    SignalCommands* signal = nullptr;
};

// One entry of a colour menu; no colour: "Custom", chosen in the colour chooser.
struct NamedColor {
    const char* name;
    std::optional<QColor> color;
};

// Trace colours, in menu order.
inline const std::array<NamedColor, 9> COLORS{{
    {"Red", QColor(255, 0, 0, 200)},
    {"Green", QColor(0, 255, 0)},
    {"DarkGreen", QColor(0, 145, 0)},
    {"Blue", QColor(0, 0, 255)},
    {"DarkBlue", QColor(0, 0, 145)},
    {"Violet", QColor(200, 0, 200)},
    {"Brown", QColor(200, 100, 0)},
    {"Black", QColor(0, 0, 0)},
    {"Custom", std::nullopt},
}};

// Background colours of the graph area, in menu order.
inline const std::array<NamedColor, 10> BGCOL{{
    {"pink", QColor::fromHsv(0, 25, 255)},
    {"beige", QColor::fromHsv(60, 25, 240)},
    {"green", QColor::fromHsv(120, 25, 240)},
    {"blue-green", QColor::fromHsv(180, 25, 240)},
    {"blue-violet", QColor::fromHsv(240, 25, 240)},
    {"violet", QColor::fromHsv(300, 25, 240)},
    {"gray", QColor::fromHsv(300, 0, 240)},
    {"white(default)", QColor(255, 255, 255)},
    {"black", QColor(0, 0, 0)},
    {"Custom", std::nullopt},
}};

// A menu entry that carries what it does, so no label decides it.
class MenuEntry : public QAction {
public:
    MenuEntry(const QString& text, std::function<void()> run, QObject* parent)
        : QAction(text, parent)
        , run_(std::move(run)) {}
    void carry_out() const {
        if (run_) {
            run_();
        }
    }

private:
    std::function<void()> run_;
};

// The colour submenus: every entry sets the colour of every selected signal and has its
// pictures redrawn;
// "Custom" asks the colour chooser first and changes nothing when it is cancelled.
class ColorMenu : public QMenu {
    Q_OBJECT

public:
    // Trace colours ("SigColor").
    ColorMenu(QWidget* parent, const std::vector<model::SignalPtr>& selected);

protected:
    enum class Target { Trace, Background };
    ColorMenu(QWidget* parent, const std::vector<model::SignalPtr>& selected, Target target);

private:
    static void apply(const std::vector<model::SignalPtr>& selected, Target target,
                      const QColor& color);
    // The parent of the colour chooser.
    QWidget* chooser_parent() const;
};

// Background colours of the graph area ("BackColor").
class BgColorMenu : public ColorMenu {
    Q_OBJECT

public:
    BgColorMenu(QWidget* parent, const std::vector<model::SignalPtr>& selected);
};

class Rmenu : public QMenu {
    Q_OBJECT

public:
    // The entries for `selected`; an empty list means the view's table selection. Signals that
    // are not in the view (a list of another file's signals) get only the entries that change
    // no signal.
    Rmenu(QWidget* parent, view::SigView* view, std::vector<model::SignalPtr> selected,
          MenuCommands commands);

    const std::vector<model::SignalPtr>& selected() const { return selected_; }
    // Whether every selected signal is in the view.
    bool in_view() const { return in_view_; }

    // Shows the menu modally at a screen position, carries out the chosen entry and repaints
    // the rows of the selection. With nothing selected nothing is shown.
    void exec_at(const QPoint& global_pos);
    // Carries out an entry of this menu or of its submenus; for any other action nothing.
    // Errors are logged with their traceback, never passed on.
    void carry_out(const QAction* chosen);
    // Repaints the row of every selected signal that still has one.
    void about_to_hide();

private:
    MenuEntry* entry(QMenu& menu, const QString& text, const QString& icon,
                     std::function<void()> run, bool enabled = true);
    void add_plugin_entries();
    void compare();

    QPointer<QWidget> parent_;
    QPointer<view::SigView> view_;
    std::vector<model::SignalPtr> selected_;
    MenuCommands commands_;
    bool in_view_ = false;
};

// Builds the menu for one right click, shows it at `global_pos` and carries out the choice.
void rmenu(QWidget* parent, view::SigView* view, const std::vector<model::SignalPtr>& selected,
           MenuCommands commands, const QPoint& global_pos);

} // namespace orv::widgets
