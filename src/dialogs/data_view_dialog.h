#pragma once
// The raw data of one signal as a table, editable in place: one row per stored sample of an
// analog signal (step, time, value and the compared signal's value), one row per transition of
// a binary signal (step, time, level). Non-modal. A signal may hold 100 million samples, so the
// table never holds a row per item: the model shows a window of as many rows as fit on screen
// and a scroll bar beside the table moves the window over the whole data. Nothing is copied
// and nothing is sized to its contents, so the dialog opens and jumps to any row at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QDialog>

#include "dialogs/signal_guard.h"
#include "model/abstract_signal.h"

class QLabel;
class QPushButton;
class QScrollBar;
class QTableView;

namespace orv::dialogs {

namespace data_view {

// A table over one signal's data. Rows are the items of get_data() (samples or transitions),
// counted when the model is made or reset; every access checks the item against the data as
// it is now, so data shortened elsewhere shows empty cells and refuses edits, and a destroyed
// signal shows nothing. The model's rows are a window [first, first + count) of the items.
class MyTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    MyTableModel(const model::SignalPtr& sig, QObject* parent);

    // Items as counted at the last reset (0 when counting failed; the failure is logged).
    std::int64_t total_rows() const { return total_; }
    std::int64_t first_row() const { return first_; }
    // Shows `count` items from `first` on (both clamped to the data).
    void set_window(std::int64_t first, int count);
    // Re-reads the signal: the item count, then the window.
    void refresh();

    // One cell of item `row` (counted from the first item, not from the window).
    QVariant cell(std::int64_t row, int column, int role = Qt::DisplayRole) const;
    // Edits the value of item `row` from text; false (nothing changed) when the text is not a
    // number (a whole number for a binary signal) or the item is gone.
    bool set_cell(std::int64_t row, const QString& text);
    // Runs after every accepted edit (the window marks itself modified and redraws the row).
    void set_on_edit(std::function<void(const model::SignalPtr&)> on_edit) {
        on_edit_ = std::move(on_edit);
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    model::SignalPtr live() const;
    std::int64_t count_items() const;
    std::int64_t clamp_first(std::int64_t first, int count) const;

    std::weak_ptr<model::AbstractSignal> signal_;
    int columns_ = 3;
    std::int64_t total_ = 0;
    std::int64_t first_ = 0;
    int count_ = 0;
    std::function<void(const model::SignalPtr&)> on_edit_;
};

} // namespace data_view

class DataViewDialog : public QDialog {
    Q_OBJECT

public:
    DataViewDialog(QWidget* parent, view::SigView* view, const model::SignalPtr& sig);

    // Re-reads the signal (after edits elsewhere).
    void refresh();
    // Makes item `row` visible and current (in `column`).
    void go_to_row(std::int64_t row, int column = 0);
    // The current item, counted from the first; -1 without one.
    std::int64_t current_row() const;

    data_view::MyTableModel* model() const { return model_; }

    // The form, under the designer object names; `scrollBar` moves the window of rows.
    QLabel* label = nullptr;
    QPushButton* pushButton = nullptr;
    QTableView* tableView = nullptr;
    QScrollBar* scrollBar = nullptr;
    QLabel* label_2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setup_ui();
    // Rows that fit in the table's viewport.
    int page_rows() const;
    // Fits the window and the scroll bar to the viewport and the data.
    void fit_window();
    void on_scroll(int value);
    bool navigate_key(int key, Qt::KeyboardModifiers mods);

    SignalGuard* guard_;
    data_view::MyTableModel* model_;
};

} // namespace orv::dialogs
