#pragma once
// The "Find" dialog: a signal, a condition (above, below, crossing or equal to a level for an
// analog signal; an edge or a pulse longer or shorter than a time for a binary one) and Next or
// Previous from the cursor. It stays open; the command layer does the searching and moves the
// cursor, the dialog only reads and checks its fields.

#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "dialogs/signal_guard.h"
#include "model/abstract_signal.h"
#include "view/navigation.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orv::dialogs {

// What the dialog asks of the window.
class FindCommands {
public:
    virtual ~FindCommands() = default;
    // The signals shown in the table, in their order.
    virtual std::vector<model::SignalPtr> shown_signals() const = 0;
    // The signal the window's commands work on now, or null.
    virtual model::SignalPtr current_signal() const = 0;
    // The crossing level of an analog signal (typed earlier, or its default).
    virtual double level_of(const model::SignalPtr& sig) = 0;
    // Searches from the cursor and moves it to the hit; a text saying what was found or that
    // nothing was.
    virtual QString find(const model::SignalPtr& sig, const view::FindCondition& condition,
                         bool forward) = 0;
};

class FindDialog : public QDialog {
    Q_OBJECT

public:
    // Closes when the view goes; follows the shown signals while open.
    FindDialog(QWidget* parent, view::SigView* view, FindCommands* commands);

    // Fills the signal list again (the shown signals changed); keeps the chosen signal when it
    // is still shown.
    void reload_signals();
    // The chosen signal, or null when it has gone.
    model::SignalPtr signal() const;
    // The condition the fields describe, or none (with the reason in the result line) when a
    // number field does not hold a number.
    std::optional<view::FindCondition> condition();
    // Next (forward) or Previous.
    void search(bool forward);

    QComboBox* signal_box = nullptr;
    QComboBox* condition_box = nullptr;
    QLineEdit* level_edit = nullptr;
    QLineEdit* time_edit = nullptr;
    QLabel* result = nullptr;
    QPushButton* next_button = nullptr;
    QPushButton* previous_button = nullptr;

private:
    // The conditions of the chosen signal's kind, its level preset.
    void signal_chosen();
    void condition_chosen();

    FindCommands* commands_;
    SignalGuard* guard_;
    std::vector<std::weak_ptr<model::AbstractSignal>> signals_;
};

} // namespace orv::dialogs
