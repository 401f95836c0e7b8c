/*
 * Moves the time cursor to the next or previous place where a signal meets a condition or differs
 * from its compared signal. jump_event builds a condition from the signal's kind and passes it to
 * find, which settles the signal, searches from the cursor and hands a hit to go_to.
 * jump_difference searches one or several compared signals and takes the nearest hit. Results and
 * most refusals are reported through tell in the status bar. levels_ ties the dialogs to the
 * jumps: dlg_level stores a crossing level that jump_event later reads. form_->view may be null,
 * so it is checked before a search.
 */
#include "app/navigator.h"

#include <cmath>

#include <QApplication>
#include <QStatusBar>

#include "app/form.h"
#include "base/errors.h"
#include "base/num_text.h"
#include "base/parse_number.h"
#include "base/prompt.h"
#include "view/sig_view.h"
#include "widgets/ctablewidget.h"
#include "widgets/q_graph.h"

namespace orv::app {

namespace {

QString name_of(const model::SignalPtr& sig) {
    return QString::fromStdString(sig->name());
}

// Lower case suits the middle of a sentence, as in "No next edge of A"; for a hit the callers
// raise the first letter.
QString where(bool forward) {
    return forward ? QStringLiteral("next") : QStringLiteral("previous");
}

// "2.5 V" for a level of an analog signal.
QString level_text(const model::SignalPtr& sig, double level) {
    const QString unit = QString::fromStdString(sig->info().unit());
    const QString number = QString::fromStdString(repr_double(level));
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}

// Gives the middle part of a message: a crossing at 2.5 with unit V reads "crossing of 2.5 V".
// With no default case, compilers can warn when a new kind is not handled.
QString describe(const view::FindCondition& c, const model::SignalPtr& sig) {
    using Kind = view::FindCondition::Kind;
    switch (c.kind) {
    case Kind::Above:
        return QStringLiteral("above %1").arg(level_text(sig, c.level));
    case Kind::Below:
        return QStringLiteral("below %1").arg(level_text(sig, c.level));
    case Kind::Crossing:
        return QStringLiteral("crossing of %1").arg(level_text(sig, c.level));
    case Kind::Equal:
        return QStringLiteral("%1").arg(level_text(sig, c.level));
    case Kind::Edge:
        return c.edge == model::EdgeKind::Rising    ? QStringLiteral("rising edge")
               : c.edge == model::EdgeKind::Falling ? QStringLiteral("falling edge")
                                                    : QStringLiteral("edge");
    case Kind::PulseLonger:
        return QStringLiteral("pulse longer than %1 s")
            .arg(QString::fromStdString(repr_double(c.seconds)));
    case Kind::PulseShorter:
        return QStringLiteral("pulse shorter than %1 s")
            .arg(QString::fromStdString(repr_double(c.seconds)));
    }
    return {};
}

} // namespace

// The form is also the QObject parent, so it deletes the navigator and form_ needs no release
// here.
Navigator::Navigator(Form* form)
    : QObject(form)
    , form_(form) {}

// Tries the focused graph, then the name cell of the current row, then the first selected signal.
// Returns null when none applies, so callers must check.
model::SignalPtr Navigator::current_signal() const {
    widgets::Ctablewidget* table = form_->ui.tableWidget;
    // The cast gives null when nothing, or another kind of widget, has the focus. The table test
    // turns away graphs that belong to a different table.
    if (const auto* cell = dynamic_cast<const widgets::QGraph*>(QApplication::focusWidget());
        cell != nullptr && cell->table() == table && cell->sigobj()) {
        return cell->sigobj();
    }
    // Without a current row the index is -1, for which item() returns null, and the search falls
    // through to the selection.
    if (const auto* item = dynamic_cast<const widgets::SigNameTableWidgetItem*>(
            table->item(table->currentRow(), 0))) {
        return item->sig;
    }
    const std::vector<model::SignalPtr> selected = table->get_selected_signals();
    return selected.empty() ? nullptr : selected.front();
}

std::vector<model::SignalPtr> Navigator::shown_signals() const {
    return form_->ui.tableWidget->get_signallist();
}

// Entries are matched by object, not by name, so a signal object made anew starts from
// default_level again. That default is returned without being stored. The signal must not be null.
double Navigator::level_of(const model::SignalPtr& sig) {
    // The handles in levels_ do not keep signals alive; entries of signals that are gone are
    // dropped here.
    std::erase_if(levels_, [](const auto& entry) { return entry.first.expired(); });
    for (const auto& [held, level] : levels_) {
        if (held.lock() == sig) {
            return level;
        }
    }
    return view::default_level(*sig);
}

// Overwrites an existing entry, so a signal has at most one level.
void Navigator::set_level(const model::SignalPtr& sig, double level) {
    for (auto& [held, stored] : levels_) {
        if (held.lock() == sig) {
            stored = level;
            return;
        }
    }
    levels_.emplace_back(sig, level);
}

void Navigator::tell(const QString& text) {
    form_->statusBar()->showMessage(text, 10000);
}

// The view must not be null; the callers check it. The cursor is set first so that the following
// call works on the new step.
void Navigator::go_to(std::int64_t step, const QString& what) {
    view::SigView* view = form_->view;
    view->set_actualstep(step);
    view->keep_cursor_in_sight();
    tell(QStringLiteral("%1: step %2, t= %3 s")
             .arg(what)
             .arg(step)
             .arg(QString::fromStdString(repr_double(view->time_from_step(step)))));
}

// Returns the text it showed, or an empty string, with no message, when there is no view or no
// live signal to search.
QString Navigator::find(const model::SignalPtr& chosen, const view::FindCondition& condition,
                        bool forward) {
    if (form_->view == nullptr || !chosen || chosen->destroyed()) {
        return {};
    }
    // Settling may return a different object, so everything after this uses sig instead of chosen.
    const model::SignalPtr sig = settled(chosen);
    if (!sig || sig->isdigital() != chosen->isdigital()) {
        // Given anew by its file as the other kind: the condition was made for the old one.
        const QString text = QStringLiteral("The file's signals changed as it was read to its "
                                            "end: search again.");
        tell(text);
        return text;
    }
    const QString what =
        QStringLiteral("%1 %2 of %3").arg(where(forward), describe(condition, sig), name_of(sig));
    // The search starts at the cursor and a hit moves the cursor, so repeated calls walk from hit
    // to hit.
    const auto step = view::find_on(*sig, condition, form_->view->actualstep(), forward);
    if (!step) {
        const QString text = QStringLiteral("No %1").arg(what);
        tell(text);
        return text;
    }
    QString found = what;
    found[0] = found[0].toUpper();
    go_to(*step, found);
    // go_to has just put the full message there, so the caller gets the step and time as well.
    return form_->statusBar()->currentMessage();
}

model::SignalPtr Navigator::settled(const model::SignalPtr& sig) const {
    // A search reads the whole signal: a file still read to its end is read first.
    if (!sig || form_->view == nullptr) {
        return sig;
    }
    // An empty result means the signal did not survive the reading, which callers see as null.
    const auto now = form_->view->settle_signals(std::vector<model::SignalPtr>{sig});
    return now.empty() ? nullptr : now.front();
}

void Navigator::jump_event(bool forward) {
    if (form_->view == nullptr) {
        return;
    }
    // Settled before the condition is chosen, since the kind tested below must be that of the
    // signal actually searched.
    const model::SignalPtr sig = settled(current_signal());
    if (!sig) {
        tell(QStringLiteral("No signal chosen: click a graph first"));
        return;
    }
    view::FindCondition c;
    if (sig->isdigital()) {
        // The edge direction is left at FindCondition's own default.
        c.kind = view::FindCondition::Kind::Edge;
    } else {
        c.kind = view::FindCondition::Kind::Crossing;
        c.level = level_of(sig);
    }
    find(sig, c, forward);
}

void Navigator::jump_difference(bool forward) {
    view::SigView* view = form_->view;
    if (view == nullptr) {
        return;
    }
    std::vector<model::SignalPtr> candidates;
    const model::SignalPtr current = current_signal();
    // A current signal with a comparison is searched alone; otherwise the shown signals that have
    // one all take part.
    if (current && current->compare()) {
        candidates.push_back(current);
    } else {
        for (const model::SignalPtr& sig : shown_signals()) {
            if (sig->compare()) {
                candidates.push_back(sig);
            }
        }
    }
    if (candidates.empty()) {
        tell(QStringLiteral("No compared signal: Compare -> Load file first"));
        return;
    }
    std::optional<std::int64_t> best;
    model::SignalPtr best_sig;
    for (const model::SignalPtr& sig : candidates) {
        const auto step = view::find_difference(*sig, view->actualstep(), forward);
        // Keeps the hit nearest the cursor: from step 100, hits at 140 and 120 give 120 forward,
        // and hits at 60 and 80 give 80 backward. On a tie the earlier candidate stays.
        if (step && (!best || (forward ? *step < *best : *step > *best))) {
            best = step;
            best_sig = sig;
        }
    }
    const QString what =
        candidates.size() == 1
            ? QStringLiteral("%1 difference of %2").arg(where(forward), name_of(candidates.front()))
            : QStringLiteral("%1 difference").arg(where(forward));
    if (!best) {
        tell(QStringLiteral("No %1").arg(what));
        return;
    }
    // Names the signal that won, which matters when several were searched.
    QString found = QStringLiteral("%1 difference (%2)").arg(where(forward), name_of(best_sig));
    found[0] = found[0].toUpper();
    go_to(*best, found);
}

void Navigator::dlg_level() {
    const model::SignalPtr sig = current_signal();
    if (!sig || sig->isdigital()) {
        tell(QStringLiteral("Choose an analog signal first: click its graph"));
        return;
    }
    TextInputRequest request;
    request.parent = form_;
    request.title = QStringLiteral("Crossing level");
    request.label =
        QStringLiteral("Level of %1 for the next and previous crossing").arg(name_of(sig));
    request.text = QString::fromStdString(repr_double(level_of(sig)));
    const std::optional<QString> answer = prompt().text_input(request);
    if (!answer) {
        return;
    }
    // Stays empty when parsing fails, so bad text and a parsed infinity or NaN end in the same
    // warning and leave the old level in place.
    std::optional<double> level;
    try {
        level = parse_float(*answer);
    } catch (const ValueError&) {
    }
    if (!level || !std::isfinite(*level)) {
        prompt().warning(form_, QStringLiteral("Crossing level"),
                         QStringLiteral("Not a number: %1").arg(*answer));
        return;
    }
    set_level(sig, *level);
    tell(QStringLiteral("Crossing level of %1: %2").arg(name_of(sig), level_text(sig, *level)));
}

void Navigator::dlg_find() {
    if (form_->view == nullptr) {
        return;
    }
    // Made on first use and then kept, so later calls show the same dialog again.
    if (find_dialog_ == nullptr) {
        find_dialog_ = new dialogs::FindDialog(form_, form_->view, this);
    }
    find_dialog_->show();
    // show() does nothing for a dialog already open; these two calls bring it to the front and
    // give it the focus.
    find_dialog_->raise();
    find_dialog_->activateWindow();
}

} // namespace orv::app
