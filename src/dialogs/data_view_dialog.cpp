/*
 * Shows a signal's stored items through a movable window of table rows, so view row r stands for
 * item first_ + r. The view asks data() and setData(), which add that offset and pass the item
 * number to cell() and set_cell(); these check it against the live data again. Scroll bar, wheel,
 * keys and resizes all end in set_window(), after which the scroll bar is brought in line with its
 * signals blocked, so that it does not call back. An accepted edit writes straight into the
 * signal, then taints it, updates the cell and runs the edit callback.
 */
#include "dialogs/data_view_dialog.h"

#include <algorithm>
#include <limits>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/error_report.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/num_text.h"
#include "base/parse_number.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "view/sig_view.h"
#include "widgets/event_guard.h"

namespace orv::dialogs {

namespace data_view {

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

MyTableModel::MyTableModel(const model::SignalPtr& sig, QObject* parent)
    : QAbstractTableModel(parent)
    , signal_(sig) {
    // The column count is fixed here for the model's life: a comparison that starts or ends later
    // neither adds nor removes the fourth column.
    columns_ = sig && !sig->destroyed() && sig->compare() ? 4 : 3;
    total_ = count_items();
}

// The model holds only a weak reference, so an open table does not keep the signal alive. The
// pointer returned here does, for as long as the caller uses it. A signal marked destroyed counts
// as gone even while others still own it.
model::SignalPtr MyTableModel::live() const {
    model::SignalPtr sig = signal_.lock();
    return sig && !sig->destroyed() ? sig : nullptr;
}

std::int64_t MyTableModel::count_items() const {
    try {
        const model::SignalPtr sig = live();
        return sig ? sig->data_length() : 0;
    } catch (...) {
        log::exception(log::get("dialogs"), log::Level::Error, "data view: no length of the data",
                       std::current_exception());
        // Zero items gives an empty table, which the rest of the model handles like a signal
        // without data.
        return 0;
    }
}

std::int64_t MyTableModel::clamp_first(std::int64_t first, int count) const {
    // The last allowed start leaves a full window: with 100 items and a count of 32, a request for
    // 90 becomes 68. The inner max keeps the upper bound at 0 when count exceeds the total, since
    // std::clamp needs a low bound that is not above the high one.
    return std::clamp<std::int64_t>(first, 0, std::max<std::int64_t>(0, total_ - count));
}

void MyTableModel::set_window(std::int64_t first, int count) {
    // The count is clamped first because the limit for `first` depends on it.
    count = static_cast<int>(std::clamp<std::int64_t>(count, 0, total_));
    first = clamp_first(first, count);
    // A different row count changes the table's shape, so the views must start over; the reset
    // also clears their current index and selection. With the same count only the contents move,
    // and the signals below leave the current index at its place in the window.
    if (count != count_) {
        beginResetModel();
        first_ = first;
        count_ = count;
        endResetModel();
        return;
    }
    if (first == first_) {
        return;
    }
    first_ = first;
    // An empty window has no valid corner indexes to report.
    if (count_ > 0) {
        Q_EMIT dataChanged(index(0, 0), index(count_ - 1, columns_ - 1));
        // The row numbers come from first_, so they change along with the cells.
        Q_EMIT headerDataChanged(Qt::Vertical, 0, count_ - 1);
    }
}

void MyTableModel::refresh() {
    beginResetModel();
    total_ = count_items();
    // The window can shrink here but not grow: after the data got longer, set_window() has to be
    // called to fill the page again, as DataViewDialog::refresh() does through fit_window().
    count_ = static_cast<int>(std::min<std::int64_t>(count_, total_));
    first_ = clamp_first(first_, count_);
    endResetModel();
}

int MyTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

int MyTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

// Works on item numbers, so it also answers for items outside the window. An empty QVariant stands
// for whatever cannot be shown: an unknown role or column, a signal that is gone, or an item past
// the present end of the data.
QVariant MyTableModel::cell(std::int64_t row, int column, int role) const {
    const model::SignalPtr sig = live();
    if (!sig || row < 0 || column < 0 || column >= columns_) {
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) {
        return {};
    }
    if (auto* b = dynamic_cast<const model::Bsig*>(sig.get())) {
        const model::Transitions& data = b->get_data();
        if (row >= static_cast<std::int64_t>(data.size())) {
            return {};
        }
        const model::Transition& t = data[static_cast<std::size_t>(row)];
        if (role == Qt::EditRole) {
            return text("[" + repr_int(t.step) + ", " + model::level_text(t.value) + "]");
        }
        if (role != Qt::DisplayRole) {
            return {};
        }
        switch (column) {
        case 0:
            return text(repr_int(t.step));
        case 1:
            return text(repr_double(sig->time_from_step(t.step)));
        case 2:
            return text(model::level_text(t.value));
        default:
            return QStringLiteral("todo");
        }
    }
    auto* a = dynamic_cast<const model::Asig*>(sig.get());
    if (a == nullptr) {
        return {};
    }
    const std::span<const double> data = a->get_data();
    if (row >= static_cast<std::int64_t>(data.size())) {
        return {};
    }
    const double value = data[static_cast<std::size_t>(row)];
    if (role == Qt::EditRole) {
        return text(repr_double(value));
    }
    if (role == Qt::ToolTipRole) {
        // Only the value column has a tooltip; it repeats the number in full, which helps where
        // the column is too narrow for it.
        return column == 2 ? QVariant(text(repr_double(value))) : QVariant();
    }
    switch (column) {
    case 0:
        // An analog sample has no stored step: its position in the data is the step, and the time
        // is derived from it.
        return text(repr_int(row));
    case 1:
        return text(repr_double(sig->time_from_step(row)));
    case 2:
        return text(repr_double(value));
    default: {
        // The partner is looked up again for each cell, as it may have been removed or destroyed
        // since the table was made. It may also be shorter than this signal; its cells are then
        // empty from its end on.
        const model::SignalPtr partner = sig->cmp_obj();
        const auto* other = dynamic_cast<const model::Asig*>(partner.get());
        if (other == nullptr || other->destroyed()) {
            return {};
        }
        const std::span<const double> theirs = other->get_data();
        if (row >= static_cast<std::int64_t>(theirs.size())) {
            return {};
        }
        return text(repr_double(theirs[static_cast<std::size_t>(row)]));
    }
    }
}

bool MyTableModel::set_cell(std::int64_t row, const QString& typed) {
    const model::SignalPtr sig = live();
    if (!sig || row < 0) {
        return false;
    }
    if (auto* b = dynamic_cast<model::Bsig*>(sig.get())) {
        model::Transitions& data = b->get_data();
        if (row >= static_cast<std::int64_t>(data.size())) {
            return false;
        }
        std::int64_t number = 0;
        try {
            number = parse_int(typed);
        } catch (const ValueError& e) {
            log::get("dialogs")->info("data view of {}: {} refused: {}", sig->name(),
                                      typed.toStdString(), e.what());
            return false;
        }
        // Any nonzero number sets the same level: 1, 5 and -1 are equal here. Only the level
        // changes, while the step of the transition stays.
        data[static_cast<std::size_t>(row)].value = model::Level(number != 0);
    } else if (auto* a = dynamic_cast<model::Asig*>(sig.get())) {
        const std::span<double> data = a->get_data();
        if (row >= static_cast<std::int64_t>(data.size())) {
            return false;
        }
        double number = 0.0;
        try {
            number = parse_float(typed);
        } catch (const ValueError& e) {
            log::get("dialogs")->info("data view of {}: {} refused: {}", sig->name(),
                                      typed.toStdString(), e.what());
            return false;
        }
        // Written only after the text was parsed and the row checked, so refused input leaves the
        // sample as it was.
        data[static_cast<std::size_t>(row)] = number;
    } else {
        return false;
    }
    sig->taint();
    // Only rows in the window have an index: with first_ at 30, item 40 is reported as row 10,
    // while an edit to an item outside needs no repaint of the table.
    if (row >= first_ && row < first_ + count_) {
        const QModelIndex changed = index(static_cast<int>(row - first_), 2);
        Q_EMIT dataChanged(changed, changed);
    }
    // Runs last, so the callback sees the new value and the taint already in place.
    if (on_edit_) {
        on_edit_(sig);
    }
    return true;
}

QVariant MyTableModel::data(const QModelIndex& index, int role) const {
    QVariant out;
    // An index kept from before the window shrank may point past its end.
    if (!index.isValid() || index.row() >= count_) {
        return out;
    }
    // `out` is assigned only when cell() completes, so an exception in it leaves the cell empty.
    widgets::guarded("data view cell",
                     [&] { out = cell(first_ + index.row(), index.column(), role); });
    return out;
}

bool MyTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 2 || role != Qt::EditRole || index.row() >= count_) {
        return false;
    }
    bool done = false;
    widgets::guarded("data view edit",
                     [&] { done = set_cell(first_ + index.row(), value.toString()); });
    return done;
}

Qt::ItemFlags MyTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) {
        // No check box appears in this column, because cell() returns nothing for the check state
        // role.
        f |= Qt::ItemIsUserCheckable;
    } else if (index.column() == 2) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant MyTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Horizontal) {
        static const char* const headers[] = {"step", "time[s]", "value", "value (compare)"};
        return section >= 0 && section < columns_ ? QVariant(QString::fromLatin1(headers[section]))
                                                  : QVariant();
    }
    // Rows are numbered over the whole data, not over the window.
    return QString::number(first_ + section + 1);
}

} // namespace data_view

namespace {

// A window of rows before the table has its size.
constexpr int kFirstPage = 32;

} // namespace

// `sig` must not be null, as its name is read here. setup_ui() has to come first, since the
// widgets used below do not exist before it.
DataViewDialog::DataViewDialog(QWidget* parent, view::SigView* view, const model::SignalPtr& sig)
    : QDialog(parent)
    , guard_(new SignalGuard(this, view, {sig}))
    , model_(new data_view::MyTableModel(sig, this)) {
    setup_ui();
    setWindowTitle(QStringLiteral("Data view"));
    model_->set_window(0, kFirstPage);
    tableView->setModel(model_);
    label->setText(QString::fromStdString(sig->name()));
    // The view may be deleted while this dialog is still open; the QPointer then turns null and
    // the edit changes the signal alone.
    QPointer<view::SigView> target(view);
    model_->set_on_edit([target](const model::SignalPtr& edited) {
        // The edit reaches the saved file.
        if (target != nullptr) {
            target->mark_modified();
            target->repaint(edited);
        }
    });
    connect(pushButton, &QPushButton::pressed, this,
            [this] { widgets::guarded("data view refresh", [this] { refresh(); }); });
    pushButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    connect(scrollBar, &QScrollBar::valueChanged, this,
            [this](int value) { widgets::guarded("data view scroll", [&] { on_scroll(value); }); });
    // Two filters are needed: key presses arrive at the table itself, wheel and resize events at
    // its viewport.
    tableView->installEventFilter(this);
    tableView->viewport()->installEventFilter(this);
    fit_window();
}

void DataViewDialog::setup_ui() {
    setObjectName(QStringLiteral("Dialog"));
    resize(422, 446);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    label = new QLabel(QStringLiteral("Data view  signal.name"), this);
    label->setObjectName(QStringLiteral("label"));
    QFont big = label->font();
    big.setPointSize(12);
    label->setFont(big);
    label->setStyleSheet(QStringLiteral("background-color: rgb(219, 255, 252);\n"
                                        "border: 1px solid grey;"));
    label->setFrameShape(QFrame::Box);
    label->setFrameShadow(QFrame::Sunken);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    top->addWidget(label, 1);
    pushButton = new QPushButton(QStringLiteral("Refresh"), this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    top->addWidget(pushButton);
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed);
    tableView->setAlternatingRowColors(true);
    tableView->horizontalHeader()->setStretchLastSection(true);
    // The window of rows always fits the viewport: the table itself never scrolls vertically.
    tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // page_rows() divides by the default row height, which is right only while no row can be
    // resized.
    tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    middle->addWidget(tableView, 1);
    scrollBar = new QScrollBar(Qt::Vertical, this);
    scrollBar->setObjectName(QStringLiteral("scrollBar"));
    middle->addWidget(scrollBar);
    layout->addLayout(middle, 1);

    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setMinimumWidth(234);
    label_2->setStyleSheet(QStringLiteral("background-color: rgb(255, 250, 167);\n"
                                          "border: 1px solid grey;\nborder-radius: 5px;"));
    label_2->setWordWrap(true);
    label_2->setMargin(6);
    label_2->setIndent(4);
    label_2->setText(
        QStringLiteral("<b>Tip:</b> Edit value is possible via double click or F2 key."));
    layout->addWidget(label_2);
}

int DataViewDialog::page_rows() const {
    const int row_height = std::max(1, tableView->verticalHeader()->defaultSectionSize());
    const int height = tableView->viewport()->height();
    // A partly visible row is not counted: 415 pixels at 30 per row give 13. At least one row
    // remains, however small the viewport is.
    return std::max(1, height / row_height);
}

// Has to run after every change of the viewport height or the item count. With 1000 items and a
// page of 20 the bar runs from 0 to 980, and 980 shows items 980 to 999. If the page grows near
// the end, set_window() pulls the start back, hence the bar's value is read from the model
// afterwards.
void DataViewDialog::fit_window() {
    const int page = page_rows();
    const std::int64_t total = model_->total_rows();
    const std::int64_t first = model_->first_row();
    model_->set_window(first, page);
    const std::int64_t last_first = std::max<std::int64_t>(0, total - page);
    const QSignalBlocker quiet(scrollBar);
    // The scroll bar counts in int, so the range is capped before the cast.
    scrollBar->setRange(
        0, static_cast<int>(std::min<std::int64_t>(last_first, std::numeric_limits<int>::max())));
    scrollBar->setPageStep(page);
    scrollBar->setSingleStep(1);
    scrollBar->setValue(static_cast<int>(model_->first_row()));
}

void DataViewDialog::on_scroll(int value) {
    const QModelIndex current = tableView->currentIndex();
    // The item number must be taken before the window moves, because an index only knows its place
    // in the window. Item 105 is row 5 when the window starts at 100, and row 2 once it starts at
    // 103.
    const std::int64_t row = current.isValid() ? model_->first_row() + current.row() : -1;
    model_->set_window(value, page_rows());
    // The current item stays the same item while it is in the window.
    if (row >= 0) {
        const std::int64_t at = row - model_->first_row();
        if (at >= 0 && at < model_->rowCount()) {
            tableView->selectionModel()->setCurrentIndex(
                model_->index(static_cast<int>(at), current.column()),
                QItemSelectionModel::NoUpdate);
        }
    }
}

void DataViewDialog::refresh() {
    // Position and column are saved first, since the model reset clears the current index. An item
    // that no longer exists is not replaced by another, which leaves the table without a current
    // cell.
    const std::int64_t row = current_row();
    const int column = tableView->currentIndex().isValid() ? tableView->currentIndex().column() : 0;
    model_->refresh();
    fit_window();
    if (row >= 0 && row < model_->total_rows()) {
        go_to_row(row, column);
    }
}

std::int64_t DataViewDialog::current_row() const {
    const QModelIndex current = tableView->currentIndex();
    return current.isValid() ? model_->first_row() + current.row() : -1;
}

// Moves the window as little as possible: an item above it becomes the first row, one below it the
// last. With a page of 20 starting at 0, item 25 moves the start to 6, so items 6 to 25 show.
// Out-of-range items go to the nearest end, which lets navigate_key() pass row - 1 or row + page
// unchecked.
void DataViewDialog::go_to_row(std::int64_t row, int column) {
    const std::int64_t total = model_->total_rows();
    if (total <= 0) {
        return;
    }
    row = std::clamp<std::int64_t>(row, 0, total - 1);
    const int page = std::max(1, model_->rowCount());
    std::int64_t first = model_->first_row();
    if (row < first) {
        first = row;
    } else if (row >= first + page) {
        first = row - page + 1;
    }
    if (first != model_->first_row()) {
        model_->set_window(first, page_rows());
        const QSignalBlocker quiet(scrollBar);
        scrollBar->setValue(static_cast<int>(model_->first_row()));
    }
    const QModelIndex target = model_->index(static_cast<int>(row - model_->first_row()),
                                             std::clamp(column, 0, model_->columnCount() - 1));
    tableView->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
}

// The table knows only the rows of the window and would stop at its edge, so these keys are worked
// out in item numbers. Without a current cell, the first visible item is the starting point. A
// false result leaves the key to the table, as for Home and End without Ctrl.
bool DataViewDialog::navigate_key(int key, Qt::KeyboardModifiers mods) {
    const std::int64_t row = std::max<std::int64_t>(current_row(), model_->first_row());
    const int column = tableView->currentIndex().isValid() ? tableView->currentIndex().column() : 0;
    const int page = std::max(1, model_->rowCount());
    const bool ctrl = (mods & Qt::ControlModifier) != 0;
    switch (key) {
    case Qt::Key_Up:
        go_to_row(row - 1, column);
        return true;
    case Qt::Key_Down:
        go_to_row(row + 1, column);
        return true;
    case Qt::Key_PageUp:
        go_to_row(row - page, column);
        return true;
    case Qt::Key_PageDown:
        go_to_row(row + page, column);
        return true;
    case Qt::Key_Home:
        if (!ctrl) {
            return false;
        }
        go_to_row(0, column);
        return true;
    case Qt::Key_End:
        if (!ctrl) {
            return false;
        }
        go_to_row(model_->total_rows() - 1, column);
        return true;
    default:
        return false;
    }
}

bool DataViewDialog::eventFilter(QObject* watched, QEvent* event) {
    bool handled = false;
    if (watched == tableView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        widgets::guarded("data view key",
                         [&] { handled = navigate_key(key->key(), key->modifiers()); });
    } else if (watched == tableView->viewport() && event->type() == QEvent::Wheel) {
        // The wheel moves the window of rows, as the scroll bar does.
        QApplication::sendEvent(scrollBar, event);
        // The scroll bar has already acted on the event; passing it on would let the table handle
        // it as well.
        handled = true;
    } else if (watched == tableView->viewport() && event->type() == QEvent::Resize) {
        // Not marked as handled: the table still needs the resize for its own layout.
        widgets::guarded("data view resize", [this] { fit_window(); });
    }
    return handled || QDialog::eventFilter(watched, event);
}

void DataViewDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The fit in the constructor measured the viewport before the dialog was laid out, so the page
    // is measured again here.
    widgets::guarded("data view show", [this] { fit_window(); });
}

} // namespace orv::dialogs
