/*
 * Watches a view and some of its signals for a dialog and closes the dialog once they are gone.
 * present() is the one test behind everything: the view's change signal runs it, check() runs it
 * before an action, and signals() hands out pointers only when it holds.
 */
#include "dialogs/signal_guard.h"

#include <QWidget>

#include "base/log.h"
#include "base/prompt.h"
#include "view/sig_view.h"

namespace orv::dialogs {

SignalGuard::SignalGuard(QWidget* dialog, view::SigView* view,
                         std::vector<model::SignalPtr> signals, Needs needs)
    : QObject(dialog)
    , dialog_(dialog)
    , view_(view)
    , needs_(needs) {
    set_signals(std::move(signals));
    if (view_ != nullptr) {
        connect(view_, &view::SigView::changed, this, &SignalGuard::on_view_changed);
        // A view deleted with its window: the dialog has nothing left to work on.
        connect(view_, &QObject::destroyed, this, &SignalGuard::close_dialog);
    }
}

// The names are copied now because a weak pointer may have nothing left to ask when the message is
// written. A null or destroyed signal keeps its place with an empty name, and present() then
// fails.
void SignalGuard::set_signals(std::vector<model::SignalPtr> signals) {
    signals_.clear();
    names_.clear();
    for (const model::SignalPtr& s : signals) {
        signals_.push_back(s);
        names_.push_back(s && !s->destroyed() ? s->name() : std::string());
    }
}

// All or nothing: with one of three signals gone the list is empty, so a caller never meets a null
// entry.
std::vector<model::SignalPtr> SignalGuard::signals() const {
    if (!present()) {
        return {};
    }
    std::vector<model::SignalPtr> out;
    for (const auto& weak : signals_) {
        out.push_back(weak.lock());
    }
    return out;
}

model::SignalPtr SignalGuard::signal() const {
    const std::vector<model::SignalPtr> all = signals();
    return all.empty() ? nullptr : all.front();
}

bool SignalGuard::present() const {
    if (view_ == nullptr) {
        return false;
    }
    for (const auto& weak : signals_) {
        const model::SignalPtr s = weak.lock();
        // Being alive is not enough: another owner may still hold a signal that was destroyed or
        // taken out of the view.
        if (!s || s->destroyed() || !view_->contains(*s)) {
            return false;
        }
        if (needs_ == Needs::Row && view_->get_graphwidget(s) == nullptr) {
            return false;
        }
    }
    return true;
}

bool SignalGuard::check() {
    if (present()) {
        return true;
    }
    QString which;
    for (const std::string& name : names_) {
        which += (which.isEmpty() ? QString() : QStringLiteral(", ")) +
                 QStringLiteral("\"%1\"").arg(QString::fromStdString(name));
    }
    // One arg call fills all four places in a single pass, so a "%2" inside a signal's name stays
    // text. Two hidden signals a and b give: Signals "a", "b" are no longer in the view (reloaded,
    // deleted or hidden).
    const QString text =
        view_ == nullptr
            ? QStringLiteral("The window of this dialog has closed.")
            : QStringLiteral("%1 %2 %3 no longer in the view (reloaded, deleted%4).")
                  .arg(names_.size() == 1 ? QStringLiteral("Signal") : QStringLiteral("Signals"),
                       which, names_.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                       needs_ == Needs::Row ? QStringLiteral(" or hidden") : QString());
    log::get("dialogs")->info("refused: {}", text.toStdString());
    prompt().warning(dialog_, QStringLiteral("orvalis"), text);
    // Closed only after the message, whose parent the dialog is.
    close_dialog();
    return false;
}

void SignalGuard::on_view_changed() {
    if (!present()) {
        close_dialog();
    }
}

void SignalGuard::close_dialog() {
    if (dialog_ != nullptr) {
        dialog_->close();
    }
}

} // namespace orv::dialogs
