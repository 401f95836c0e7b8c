#pragma once
// The navigation commands of one main window: the cursor jumps to the next or previous edge
// (binary signal) or crossing of the signal's level (analog signal), or to the next or previous
// compare difference; the crossing level of each signal can be typed; the Find dialog searches
// for a condition. The window then scrolls to keep the cursor in sight. What was found, or
// that nothing was (the cursor stays), is told in the status bar.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "dialogs/find_dialog.h"
#include "model/abstract_signal.h"
#include "view/navigation.h"

namespace orv::app {

class Form;

class Navigator : public QObject, public dialogs::FindCommands {
    Q_OBJECT

public:
    explicit Navigator(Form* form);

    // The signal the commands work on: the focused graph cell's, otherwise the table's current
    // row's, otherwise the first selected one; null when there is none.
    model::SignalPtr current_signal() const override;
    std::vector<model::SignalPtr> shown_signals() const override;
    double level_of(const model::SignalPtr& sig) override;
    void set_level(const model::SignalPtr& sig, double level);
    QString find(const model::SignalPtr& sig, const view::FindCondition& condition,
                 bool forward) override;

    // Next (forward) or previous edge or level crossing of the current signal.
    void jump_event(bool forward);
    // Next or previous compare difference: of the current signal when it is compared,
    // otherwise the nearest one of all shown compared signals.
    void jump_difference(bool forward);
    // Asks for the crossing level of the current analog signal.
    void dlg_level();
    // Opens the Find dialog (one per window).
    void dlg_find();
    dialogs::FindDialog* find_dialog() const { return find_dialog_; }

private:
    // The signal as it is once a file still read to its end has been read (found by its name
    // when the file gave it anew); null when it has gone.
    model::SignalPtr settled(const model::SignalPtr& sig) const;
    // Moves the cursor to `step` and into sight; the status bar tells `what`.
    void go_to(std::int64_t step, const QString& what);
    void tell(const QString& text);

    Form* form_;
    std::vector<std::pair<std::weak_ptr<model::AbstractSignal>, double>> levels_;
    QPointer<dialogs::FindDialog> find_dialog_;
};

} // namespace orv::app
