#pragma once
// What a non-modal dialog keeps of the view and of the signals it works on. A reload, Set
// length, a hidden row or a closed window removes or destroys signals while the dialog stays
// open, so the dialog holds neither directly: the view through a QPointer, the signals weakly.
// Whenever the view announces a change the guard looks whether the signals are still in the
// view (and still have a row, for dialogs that need one) and closes the dialog when they are
// not; before each action the dialog calls check(), which refuses with a message instead.

#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "model/abstract_signal.h"
#include "view/sig_view.h"

class QWidget;

namespace orv::dialogs {

class SignalGuard : public QObject {
    Q_OBJECT

public:
    // What the dialog needs of each signal: to be in the view's container, or also to have a
    // row in the table (dialogs that work on the signal's graph cell).
    enum class Needs { Signal, Row };

    // Watches for `dialog` (which it is a child of). No signals: the dialog works on the view as
    // it is at each action and closes only when the view goes.
    SignalGuard(QWidget* dialog, view::SigView* view, std::vector<model::SignalPtr> signals = {},
                Needs needs = Needs::Signal);

    // The view, or null once it is gone.
    view::SigView* view() const { return view_; }
    // The watched signals, in order; empty when any of them has left the view.
    std::vector<model::SignalPtr> signals() const;
    // The first watched signal, or null (also when it has left the view).
    model::SignalPtr signal() const;
    // Watches other signals from now on (a dialog that steps through the container).
    void set_signals(std::vector<model::SignalPtr> signals);

    // Whether the view and every watched signal are still there.
    bool present() const;
    // Before an action: true when present(); otherwise a warning box says that the signal has
    // left the view, the dialog closes and the answer is false.
    bool check();

private:
    void on_view_changed();
    void close_dialog();

    QPointer<QWidget> dialog_;
    QPointer<view::SigView> view_;
    std::vector<std::weak_ptr<model::AbstractSignal>> signals_;
    // The names as they were when watched, for the message.
    std::vector<std::string> names_;
    Needs needs_;
};

} // namespace orv::dialogs
