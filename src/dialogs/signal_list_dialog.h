#pragma once
// The signal list: a non-modal window listing every signal of a container (the view's own, or
// another file's for the selection dialog of an append) in a sortable table filtered by a
// wildcard search. The check box of a row shows and hides the signal: it sets the signal's
// hidden flag at once, and Apply or OK rebuild the main table from the flags. Cancel (and
// closing the window) puts back the flags as they were when the list opened or at the last
// Apply, so a cancelled change never shows up at a later rebuild.

#include <memory>
#include <unordered_map>
#include <vector>

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>

#include "model/abstract_signal.h"
#include "model/signal_container.h"
#include "widgets/rmenu.h"

class QAbstractButton;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace orv::view {
class SigView;
}

namespace orv::dialogs {

namespace list_signal {

// One row per signal of the container, in container order: the check box (shown = not hidden),
// name, note, unit, element type of the data and origin file name. Every access is checked
// against the container as it is now, so a row past its end shows nothing.
class MyTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int COLUMNS = 6;

    MyTableModel(const model::SignalContainer* allsig, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The signal of a model row, or null past the end (or without a container).
    model::SignalPtr signal(int row) const;
    // Re-reads the container (after the view announced a change).
    void reload();
    // Forgets the container (its owner is going).
    void detach();

private:
    const model::SignalContainer* allsig_;
};

// "float64" for the samples of an analog signal, "list" for the transitions of a binary one.
QString data_type_name(const model::AbstractSignal& sig);

} // namespace list_signal

class SignalListDialog : public QDialog {
    Q_OBJECT

public:
    // Lists `allsig`, or the view's own container when it is null; `allsig` must outlive the
    // dialog. `commands` serve the signal context menu of the table.
    SignalListDialog(QWidget* parent, view::SigView* view, widgets::MenuCommands commands,
                     const model::SignalContainer* allsig = nullptr);
    ~SignalListDialog() override;

    // The proxy filters by `text` as a wildcard pattern (* and ?) over all columns.
    void setfilter(const QString& text);
    // Over the rows that pass the filter: check (show), uncheck (hide), or check exactly the
    // signals with changes.
    void check_all();
    void uncheck_all();
    void interesting();
    // By the button's role: Apply runs doit(); OK runs doit() and closes with result 1;
    // Cancel closes and puts the flags back.
    void clicked(QAbstractButton* button);
    // Rebuilds the main table from the hidden flags and remembers them as the ones Cancel
    // returns to.
    virtual void doit();
    // The signals of the selected rows (mapped through sorting and filter), each once.
    std::vector<model::SignalPtr> selected_signals() const;
    // The first selected signal is shown and selected in the main table.
    void doubleclick(const QModelIndex& index);
    // The signal context menu for the selected signals, at a screen position.
    void rmenu(const QPoint& global_pos);

    // Cancel and the window's close: the remembered hidden flags come back.
    void reject() override;

    list_signal::MyTableModel* model() const { return model_; }
    QSortFilterProxyModel* proxy() const { return proxy_; }
    view::SigView* view() const { return view_; }

    // The form, under the designer object names.
    QLabel* label = nullptr;
    QLineEdit* lineEdit = nullptr;
    QTableView* tableView = nullptr;
    QPushButton* Button_checkall = nullptr;
    QPushButton* Button_uncheckall = nullptr;
    QPushButton* pushButton_interesting = nullptr;
    QLabel* label_2 = nullptr;
    QFrame* line = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

protected:
    const model::SignalContainer* container() const { return allsig_; }
    // Remembers the hidden flag of every listed signal (all of them, or only those not yet
    // remembered).
    void remember_flags(bool all);

private:
    void setup_ui();
    // Sets the check of every row that passes the filter to `state(signal)`.
    template <class F>
    void set_checks(F state);
    void on_view_changed();
    void restore_flags();

    QPointer<view::SigView> view_;
    const model::SignalContainer* allsig_;
    widgets::MenuCommands commands_;
    list_signal::MyTableModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    struct Remembered {
        std::weak_ptr<model::AbstractSignal> signal;
        bool hidden = false;
    };
    std::unordered_map<const model::AbstractSignal*, Remembered> flags_;
};

} // namespace orv::dialogs
