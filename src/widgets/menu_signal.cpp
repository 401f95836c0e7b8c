#include "widgets/menu_signal.h"

#include <QMenu>
#include <QPointer>

#include "model/asig.h"
#include "model/bsig.h"
#include "view/sig_view.h"
#include "widgets/cell_commands.h"
#include "widgets/ctablewidget.h"
#include "widgets/my_selector.h"
#include "widgets/q_graph.h"
#include "widgets/range_edits.h"

namespace orv::widgets {

namespace {

QAction* entry(QMenu& menu, const QString& text, const QString& tip, bool enabled) {
    QAction* action = menu.addAction(text);
    if (!tip.isEmpty()) {
        action->setStatusTip(tip);
    }
    action->setEnabled(enabled);
    return action;
}

} // namespace

std::unique_ptr<QMenu> make_menu_signal(QGraph& cell) {
    auto menu = std::make_unique<QMenu>(&cell);
    const bool locked = cell.edit_locked();
    const bool range = cell.selector()->is_enabled();
    const bool buffer = CLIP.filled();
    if (cell.sigobj()->isdigital()) {
        entry(*menu, QStringLiteral("Add log1"), {}, !locked);
        entry(*menu, QStringLiteral("Add log0"), {}, !locked);
        entry(*menu, QStringLiteral("Remove edge"),
              QStringLiteral("Remove edge on cursor position"), !locked && range);
        menu->addSeparator();
        entry(*menu, QStringLiteral("Edit"), QStringLiteral("Edit dialog"), true);
    } else {
        entry(*menu, QStringLiteral("Edit"), QStringLiteral("Edit dialog"), true);
        entry(*menu, QStringLiteral("Copy block"), QStringLiteral("Copy selected block"), range);
        entry(*menu, QStringLiteral("Cut"),
              QStringLiteral("copy selected to clipboard and delete selected"), !locked && range);
        entry(*menu, QStringLiteral("Paste"),
              QStringLiteral("Paste block from clipboard (overwrite)"), !locked && buffer);
        entry(*menu, QStringLiteral("Insert"),
              QStringLiteral("Insert data from clipboard (shift afterwards)"), !locked && buffer);
        entry(*menu, QStringLiteral("Delete block"), QStringLiteral("Delete selected block"),
              !locked && range);
        menu->addSeparator();
    }
    entry(*menu, QStringLiteral("Marker global"),
          QStringLiteral("Add global marker (for all signals) to the cursor position"), true);
    entry(*menu, QStringLiteral("Marker local"),
          QStringLiteral("Add local marker (only for this signal) to the cursor position"), true);
    return menu;
}

void carry_out_menu_signal(QGraph& cell, const QAction* chosen) {
    view::SigView* view = cell.view();
    const model::SignalPtr sig = cell.sigobj();
    if (view == nullptr || !sig) {
        return; // the row went while the menu was open
    }
    const QString choice = chosen != nullptr ? chosen->text() : QString();
    const std::int64_t step = view->actualstep();
    MySelector& selector = *cell.selector();
    if (sig->isdigital()) {
        auto& bin = static_cast<model::Bsig&>(*sig);
        if (choice == QLatin1String("Remove edge")) {
            bin.set(step, std::nullopt);
        } else if (choice == QLatin1String("Add log1")) {
            bin.set(step, model::Level(1));
        } else if (choice == QLatin1String("Add log0")) {
            bin.set(step, model::Level(0));
        }
    } else {
        auto& ana = static_cast<model::Asig&>(*sig);
        if (choice == QLatin1String("Copy block")) {
            copy(ana, selector.s0(), selector.s1());
        } else if (choice == QLatin1String("Cut")) {
            cut(ana, selector.s0(), selector.s1());
            selector.remove();
        } else if (choice == QLatin1String("Delete block")) {
            delete_(ana, selector.s0(), selector.s1());
            selector.remove();
        } else if (choice == QLatin1String("Paste")) {
            paste(ana, step);
            selector.remove();
        } else if (choice == QLatin1String("Insert")) {
            insert(ana, step);
            selector.remove();
        }
    }
    if (choice == QLatin1String("Edit")) {
        if (cell.table() != nullptr && cell.table()->commands() != nullptr) {
            cell.table()->commands()->dlg_signal_editor({sig});
        }
    } else if (choice == QLatin1String("Marker global")) {
        view->add_stepsmarker2(model::Marker(step, ""));
    } else if (choice == QLatin1String("Marker local")) {
        sig->info().add_localcsigmarker(model::Marker(step, "x"));
    }
    sig->taint();
    view->update();
}

void menu_signal(QGraph& parent, const QPoint& global_pos) {
    const QPointer<QGraph> cell(&parent);
    const std::unique_ptr<QMenu> menu = make_menu_signal(parent);
    const QAction* chosen = menu->exec(global_pos);
    // Events handled while the menu was open may have removed the row.
    if (cell) {
        carry_out_menu_signal(parent, chosen);
    }
}

} // namespace orv::widgets
