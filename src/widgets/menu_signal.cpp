/*
 * Builds the context menu of a graph cell and runs the chosen entry. Each entry is an action
 * holding a plain function pointer, and the handlers get everything they work on through one
 * `Target`, assembled only after the menu has closed. Which entries are enabled is settled when
 * the menu is built, from the edit lock, the cell's range and the block clipboard. The handlers do
 * not repeat those tests, so a new entry must state its conditions where it is added.
 */
#include "widgets/menu_signal.h"

#include <QAction>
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

// What an entry's handler works on: the cell's signal, its view, the cursor step and the range.
struct Target {
    // The members are references, so a Target must not outlive the call it is made for; `sig`
    // refers to the local copy in `carry_out_menu_signal`.
    QGraph& cell;
    view::SigView& view;
    const model::SignalPtr& sig;
    std::int64_t step;
    MySelector& selector;

    // Both casts are unchecked. They hold because `make_menu_signal` gives binary handlers only to
    // digital signals and block handlers only to the others; a handler added to the wrong branch
    // would be undefined behaviour.
    model::Asig& analog() const { return static_cast<model::Asig&>(*sig); }
    model::Bsig& binary() const { return static_cast<model::Bsig&>(*sig); }
};

using Handler = void (*)(const Target&);

// Whether an entry changes what a saved file holds (samples or transitions).
enum class Changes { View, Data };

// A menu entry that carries its own handler, so what an entry does never depends on its label.
class CellAction : public QAction {
public:
    CellAction(const QString& text, Handler handler, Changes changes, QObject* parent)
        : QAction(text, parent)
        , handler_(handler)
        , changes_(changes) {}
    // Runs the handler; an entry that changes data marks the window modified once it has.
    void carry_out(const Target& target) const {
        // The handler comes first, so one that throws leaves the window's modified state as it
        // was.
        handler_(target);
        if (changes_ == Changes::Data) {
            target.view.mark_modified();
        }
    }

private:
    Handler handler_;
    Changes changes_;
};

void add_log1(const Target& t) {
    t.binary().set(t.step, model::Level(1));
}
void add_log0(const Target& t) {
    t.binary().set(t.step, model::Level(0));
}
// An empty level takes the transition at the cursor step away, where the two handlers above set
// one.
void remove_edge(const Target& t) {
    t.binary().set(t.step, std::nullopt);
}
// The editor belongs to the table's command layer, which may be absent; the entry then does
// nothing. It takes a list of signals, here of one.
void edit(const Target& t) {
    if (t.cell.table() != nullptr && t.cell.table()->commands() != nullptr) {
        t.cell.table()->commands()->dlg_signal_editor({t.sig});
    }
}
// The selector returns its ends in order, so a range pulled from step 40 back to 10 copies steps
// 10 to 39.
void copy_block(const Target& t) {
    copy(t.analog(), t.selector.s0(), t.selector.s1());
}
// The range has to be dropped after the edit: `remove` sets both ends to 0, and cutting afterwards
// would find an empty range.
void cut_block(const Target& t) {
    cut(t.analog(), t.selector.s0(), t.selector.s1());
    t.selector.remove();
}
// Pasting starts at the cursor, not at the range. The range is dropped afterwards because the
// samples under it may no longer be those that were selected.
void paste_block(const Target& t) {
    paste(t.analog(), t.step);
    t.selector.remove();
}
void insert_block(const Target& t) {
    insert(t.analog(), t.step);
    t.selector.remove();
}
void delete_block(const Target& t) {
    delete_(t.analog(), t.selector.s0(), t.selector.s1());
    t.selector.remove();
}
// A global marker goes to the view and a local one into the signal's own info. Both entries keep
// the default `Changes::View`, so neither marks the window modified.
void marker_global(const Target& t) {
    t.view.add_stepsmarker2(model::Marker(t.step, ""));
}
void marker_local(const Target& t) {
    t.sig->info().add_localcsigmarker(model::Marker(t.step, "x"));
}

// The menu becomes the parent of the action and deletes it, so a chosen action is valid only as
// long as its menu.
void entry(QMenu& menu, const QString& text, const QString& tip, bool enabled, Handler handler,
           Changes changes = Changes::View) {
    auto* action = new CellAction(text, handler, changes, &menu);
    if (!tip.isEmpty()) {
        action->setStatusTip(tip);
    }
    action->setEnabled(enabled);
    menu.addAction(action);
}

} // namespace

// Needs a cell that still has its signal and selector, since both are dereferenced without a test.
std::unique_ptr<QMenu> make_menu_signal(QGraph& cell) {
    auto menu = std::make_unique<QMenu>(&cell);
    const bool locked = cell.edit_locked();
    const bool range = cell.selector()->is_enabled();
    const bool buffer = CLIP.filled();
    if (cell.sigobj()->isdigital()) {
        entry(*menu, QStringLiteral("Add log1"), {}, !locked, add_log1, Changes::Data);
        entry(*menu, QStringLiteral("Add log0"), {}, !locked, add_log0, Changes::Data);
        entry(*menu, QStringLiteral("Remove edge"),
              QStringLiteral("Remove edge on cursor position"), !locked && range, remove_edge,
              Changes::Data);
        menu->addSeparator();
        entry(*menu, QStringLiteral("Edit"), QStringLiteral("Edit dialog"), true, edit);
    } else {
        entry(*menu, QStringLiteral("Edit"), QStringLiteral("Edit dialog"), true, edit);
        entry(*menu, QStringLiteral("Copy block"), QStringLiteral("Copy selected block"), range,
              copy_block);
        entry(*menu, QStringLiteral("Cut"),
              QStringLiteral("copy selected to clipboard and delete selected"), !locked && range,
              cut_block, Changes::Data);
        entry(*menu, QStringLiteral("Paste"),
              QStringLiteral("Paste block from clipboard (overwrite)"), !locked && buffer,
              paste_block, Changes::Data);
        entry(*menu, QStringLiteral("Insert"),
              QStringLiteral("Insert data from clipboard (shift afterwards)"), !locked && buffer,
              insert_block, Changes::Data);
        entry(*menu, QStringLiteral("Delete block"), QStringLiteral("Delete selected block"),
              !locked && range, delete_block, Changes::Data);
        menu->addSeparator();
    }
    entry(*menu, QStringLiteral("Marker global"),
          QStringLiteral("Add global marker (for all signals) to the cursor position"), true,
          marker_global);
    entry(*menu, QStringLiteral("Marker local"),
          QStringLiteral("Add local marker (only for this signal) to the cursor position"), true,
          marker_local);
    return menu;
}

void carry_out_menu_signal(QGraph& cell, const QAction* chosen) {
    view::SigView* view = cell.view();
    const model::SignalPtr sig = cell.sigobj();
    if (view == nullptr || !sig) {
        return; // the row went while the menu was open
    }
    if (const auto* action = dynamic_cast<const CellAction*>(chosen)) {
        // Step and range are read now rather than when the menu opened, so the handler works on
        // the cursor as it stands. A cell that still has its view also has its selector, because
        // `QGraph::delete_` clears both together.
        action->carry_out(Target{cell, *view, sig, view->actualstep(), *cell.selector()});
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
