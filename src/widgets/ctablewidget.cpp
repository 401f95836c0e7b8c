/*
 * Shows one table row per signal, with a name item in column 0 and a graph cell in column 1.
 * items_ lists the name items in the order they were added, and each item points to its graph
 * cell, so lookups by signal go through it. Rows can be dragged, so a row's logical index may
 * differ from its place on screen; code that needs the screen order asks the vertical header. The
 * view must be set before signals are added, because each graph cell receives it on construction.
 */
#include "widgets/ctablewidget.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>

#include "base/log.h"
#include "widgets/cell_geometry.h"
#include "widgets/event_guard.h"
#include "widgets/q_graph_analog.h"
#include "widgets/q_graph_digital.h"
#include "widgets/sig_name_table_widget_item.h"

namespace orv::widgets {

namespace {

// Draws a name cell without the empty second line of a signal without a note. Qt elides the
// first line ("ena…") when the line below it does not fit, and in a binary row the style's
// margins leave no room for it; the cell's text itself stays name and note on two lines.
class NameCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Only trailing breaks are removed: a name followed by an empty note loses its separator,
    // while the break before a real note stays.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The delegate has already turned line breaks into line separators.
        while (option->text.endsWith(QChar::LineSeparator) ||
               option->text.endsWith(QLatin1Char('\n'))) {
            option->text.chop(1);
        }
    }
};

} // namespace

Ctablewidget::Ctablewidget(QWidget* parent)
    : QTableWidget(0, 2, parent) {
    setObjectName(QStringLiteral("tableWidget"));
    // The name cells show the signal; they are not edited in place.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table does not take ownership of a delegate, so the parent passed here is what deletes
    // it.
    setItemDelegateForColumn(0, new NameCellDelegate(this));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { guarded("signal menu", [&] { on_context_menu(pos); }); });
}

Ctablewidget::~Ctablewidget() = default;

void Ctablewidget::set_view(view::SigView* view) {
    view_ = view;
}

// Appends the row at the logical end. setItem and setCellWidget hand the item and the cell to the
// table, so items_ and graphwidget are plain pointers that must be dropped before the row goes.
void Ctablewidget::add_signal(const model::SignalPtr& sig) {
    const int row = rowCount();
    insertRow(row);
    auto* item = new SigNameTableWidgetItem(sig);
    setItem(row, 0, item);
    items_.push_back(item);
    setRowHeight(row, row_height(*sig, CELL_MIN_HEIGHT()));
    QGraph* cell = nullptr;
    if (sig->isdigital()) {
        cell = new QGraphDigital(this, sig, view_);
    } else {
        cell = new QGraphAnalog(this, sig, view_);
    }
    item->graphwidget = cell;
    setCellWidget(row, 1, cell);
    sig->set_hidden(false);
}

void Ctablewidget::remove_signal(const model::SignalPtr& sig) {
    SigNameTableWidgetItem* item = get_item(sig);
    if (item == nullptr) {
        log::get("widgets")->warn("remove_from_tablewidget() cannot remove {}", sig->name());
        return;
    }
    // The item leaves items_ first because removeRow deletes it, and a later lookup would
    // otherwise read a dangling pointer. Its row number is still valid until then.
    std::erase(items_, item);
    if (item->graphwidget != nullptr) {
        item->graphwidget->delete_();
    }
    removeRow(item->row());
}

void Ctablewidget::clear_tablewidget() {
    // Same order as for a single row: graph cells first, then the list, and last the items
    // themselves, which clearContents deletes.
    for (SigNameTableWidgetItem* item : items_) {
        if (item->graphwidget != nullptr) {
            item->graphwidget->delete_();
        }
    }
    items_.clear();
    clearContents();
    setRowCount(0);
}

SigNameTableWidgetItem* Ctablewidget::get_item(const model::SignalPtr& sig) const {
    // Compares the signal pointers, not the names, so another signal object of the same name is
    // not found.
    const auto it = std::find_if(items_.begin(), items_.end(),
                                 [&](const SigNameTableWidgetItem* i) { return i->sig == sig; });
    return it != items_.end() ? *it : nullptr;
}

QGraph* Ctablewidget::get_graphwidget(const model::SignalPtr& sig) const {
    const SigNameTableWidgetItem* item = get_item(sig);
    return item != nullptr ? item->graphwidget : nullptr;
}

std::vector<SigNameTableWidgetItem*> Ctablewidget::items_on_screen() const {
    // Sorts a copy, so items_ keeps its order of adding. The result holds all rows, also those
    // scrolled out of sight.
    std::vector<SigNameTableWidgetItem*> out = items_;
    const QHeaderView* header = verticalHeader();
    std::stable_sort(out.begin(), out.end(),
                     [header](const SigNameTableWidgetItem* a, const SigNameTableWidgetItem* b) {
                         return header->visualIndex(a->row()) < header->visualIndex(b->row());
                     });
    return out;
}

std::vector<SigNameTableWidgetItem*> Ctablewidget::get_selected_items() const {
    std::vector<SigNameTableWidgetItem*> out = items_on_screen();
    // Filtering the sorted list keeps the selection in screen order, whatever order the rows were
    // clicked in.
    std::erase_if(out, [](const SigNameTableWidgetItem* i) { return !i->isSelected(); });
    return out;
}

std::vector<model::SignalPtr> Ctablewidget::get_selected_signals() const {
    std::vector<model::SignalPtr> out;
    for (const SigNameTableWidgetItem* item : get_selected_items()) {
        out.push_back(item->sig);
    }
    return out;
}

std::vector<model::SignalPtr> Ctablewidget::get_signallist() const {
    std::vector<model::SignalPtr> out;
    const QHeaderView* header = verticalHeader();
    for (int visual = 0; visual < rowCount(); ++visual) {
        // The cast gives null for an empty cell or a plain item, and such a row is left out.
        const auto* item = dynamic_cast<const SigNameTableWidgetItem*>(
            this->item(header->logicalIndex(visual), 0));
        if (item != nullptr) {
            out.push_back(item->sig);
        }
    }
    return out;
}

std::set<int> Ctablewidget::_visible_rows() const {
    std::set<int> rows;
    const int height = viewport()->height();
    // Probes the viewport every 5 pixels; a 27-pixel row is hit five or six times and the set
    // keeps it once. rowAt gives -1 below the last row. The set is ordered by logical row, not by
    // screen position.
    for (int y = 0; y < height; y += 5) {
        const int row = rowAt(y);
        if (row >= 0) {
            rows.insert(row);
        }
    }
    return rows;
}

std::vector<QGraph*> Ctablewidget::visible_graphs() const {
    std::vector<QGraph*> out;
    for (const int row : _visible_rows()) {
        if (auto* cell = qobject_cast<QGraph*>(cellWidget(row, 1))) {
            out.push_back(cell);
        }
    }
    return out;
}

std::vector<view::GraphCellPort*> Ctablewidget::zoznam_visible() const {
    const std::vector<QGraph*> cells = visible_graphs();
    return {cells.begin(), cells.end()};
}

void Ctablewidget::repaint_signal(const model::SignalPtr& sig) {
    QGraph* cell = get_graphwidget(sig);
    if (cell == nullptr) {
        log::get("widgets")->info("cannot repaint{}", sig->repr());
        return;
    }
    cell->update();
}

void Ctablewidget::repaint_graphs() {
    for (QGraph* cell : visible_graphs()) {
        cell->update();
    }
}

void Ctablewidget::refresh_names() {
    int wanted = 0;
    const QStyleOptionViewItem option = viewOptions();
    for (SigNameTableWidgetItem* item : items_) {
        if (item->refresh()) {
            const QModelIndex index = indexFromItem(item);
            // The size hint leaves out the grid line, hence the extra pixel. Only names that
            // changed are measured.
            wanted = std::max(wanted, itemDelegate(index)->sizeHint(option, index).width() +
                                          (showGrid() ? 1 : 0));
        }
    }
    // The column only grows: hints of 80 and 120 with a grid give 121, which widens a column of
    // 100 but leaves one of 150 alone.
    if (columnWidth(0) < wanted) {
        setColumnWidth(0, wanted);
    }
}

void Ctablewidget::double_binary(const model::SignalPtr& sig) {
    if (const SigNameTableWidgetItem* item = get_item(sig)) {
        // Adding a compare object does not change the height by itself, since add_signal measured
        // the row only once.
        setRowHeight(item->row(), ROW_HEIGHT_BINARY_COMPARED);
    }
}

void Ctablewidget::navigateto(const model::SignalPtr& sig) {
    if (SigNameTableWidgetItem* item = get_item(sig)) {
        setCurrentItem(item);
    }
}

// Hides the table until modif_end() shows it again, so each call needs its counterpart.
void Ctablewidget::modif_start() {
    setUpdatesEnabled(false);
    hide();
}

void Ctablewidget::modif_end() {
    verticalHeader()->setSectionsMovable(true);
    horizontalHeader()->setMaximumHeight(14);
    // Fits the columns to the new rows first; then the graph column stretches over the remaining
    // width, and the name column can still be dragged by the user.
    resizeColumnsToContents();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    setUpdatesEnabled(true);
    show();
    // No events run here: a rebuild happens inside a load or a reset, where a paint of the
    // window would show (and measure) signals being replaced. The new rows are painted by the
    // next turn of the event loop.
}

void Ctablewidget::set_updates_enabled(bool enabled) {
    setUpdatesEnabled(enabled);
}

std::vector<int> Ctablewidget::rows_on_screen() const {
    const std::set<int> rows = _visible_rows();
    std::vector<int> out(rows.begin(), rows.end());
    const QHeaderView* header = verticalHeader();
    // The set arrives in logical order; paging needs the rows as they lie on screen after any
    // dragging.
    std::sort(out.begin(), out.end(),
              [header](int a, int b) { return header->visualIndex(a) < header->visualIndex(b); });
    return out;
}

void Ctablewidget::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
        const std::vector<int> rows = rows_on_screen();
        if (!rows.empty()) {
            if (key == Qt::Key_PageDown) {
                // The last visible row may be cut off, so the one before it moves to the top: with
                // rows 4 to 7 on screen, Page Down puts 6 at the top and Page Up puts 5 at the
                // bottom. A single row is used itself.
                const int row = rows.size() > 1 ? rows[rows.size() - 2] : rows.back();
                scrollTo(model()->index(row, 0), QAbstractItemView::PositionAtTop);
            } else {
                const int row = rows.size() > 1 ? rows[1] : rows.front();
                scrollTo(model()->index(row, 0), QAbstractItemView::PositionAtBottom);
            }
        }
    }
    // Every key goes on to the main window, which handles the cursor and zoom keys.
    event->ignore();
}

// Does nothing without a selection or a menu handler. The position comes in viewport coordinates,
// so the viewport, not the table, converts it to screen coordinates.
void Ctablewidget::on_context_menu(const QPoint& pos) {
    const std::vector<model::SignalPtr> selected = get_selected_signals();
    if (selected.empty() || !signal_menu_) {
        return;
    }
    signal_menu_(this, view_, selected, viewport()->mapToGlobal(pos));
}

} // namespace orv::widgets
