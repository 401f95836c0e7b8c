/*
 * Reads a signal and a condition from its fields, checks them and passes them to
 * FindCommands::find, whose answer text it shows. Choices flow downwards: a change of the shown
 * signals rebuilds the signal list, the signal decides which conditions are offered, and the
 * condition decides which number field is enabled. The first two steps end by calling the next one
 * themselves, because the combo boxes are silenced while they are refilled. Searches and refills
 * started by Qt signals run inside widgets::guarded.
 */
#include "dialogs/find_dialog.h"

#include <cmath>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/errors.h"
#include "base/num_text.h"
#include "base/parse_number.h"
#include "view/sig_view.h"
#include "widgets/event_guard.h"

namespace orv::dialogs {

namespace {

using Kind = view::FindCondition::Kind;

// One entry of the condition list: the text offered, and the kind and edge that condition() copies
// into the FindCondition. The edge matters to the Edge entries; the others carry Any.
struct Choice {
    const char* text;
    Kind kind;
    model::EdgeKind edge;
};

// The index into this table travels as the item data of condition_box, since the box holds only
// the entries that apply to the signal and its row numbers differ from the table's. If the four
// level entries are left out, "an edge" stands in row 0 but carries 4.
const Choice kChoices[] = {
    {"crossing the level", Kind::Crossing, model::EdgeKind::Any},
    {"above the level", Kind::Above, model::EdgeKind::Any},
    {"below the level", Kind::Below, model::EdgeKind::Any},
    {"equal to the level", Kind::Equal, model::EdgeKind::Any},
    {"an edge", Kind::Edge, model::EdgeKind::Any},
    {"a rising edge", Kind::Edge, model::EdgeKind::Rising},
    {"a falling edge", Kind::Edge, model::EdgeKind::Falling},
    {"a pulse longer than", Kind::PulseLonger, model::EdgeKind::Any},
    {"a pulse shorter than", Kind::PulseShorter, model::EdgeKind::Any},
};

} // namespace

namespace {

// A finite number typed in a field, or none.
std::optional<double> finite_number(const QString& text) {
    try {
        const double v = parse_float(text);
        // An infinity or a NaN counts as no number, so condition() refuses it just like text that
        // does not parse.
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    } catch (const ValueError&) {
        return std::nullopt;
    }
}

} // namespace

FindDialog::FindDialog(QWidget* parent, view::SigView* view, FindCommands* commands)
    : QDialog(parent)
    , commands_(commands)
    , guard_(new SignalGuard(this, view)) {
    setWindowTitle(QStringLiteral("Find"));
    // Closing deletes the dialog, so it has to be created with new and not touched after it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout;
    signal_box = new QComboBox(this);
    condition_box = new QComboBox(this);
    level_edit = new QLineEdit(this);
    time_edit = new QLineEdit(this);
    time_edit->setText(QStringLiteral("0.001"));
    form->addRow(QStringLiteral("Signal"), signal_box);
    form->addRow(QStringLiteral("Condition"), condition_box);
    form->addRow(QStringLiteral("Level"), level_edit);
    form->addRow(QStringLiteral("Time [s]"), time_edit);
    result = new QLabel(this);
    result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(this);
    previous_button = buttons->addButton(QStringLiteral("Previous"), QDialogButtonBox::ActionRole);
    next_button = buttons->addButton(QStringLiteral("Next"), QDialogButtonBox::ActionRole);
    next_button->setDefault(true);
    buttons->addButton(QDialogButtonBox::Close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(result);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(next_button, &QPushButton::clicked, this,
            [this] { widgets::guarded("find: next", [&] { search(true); }); });
    connect(previous_button, &QPushButton::clicked, this,
            [this] { widgets::guarded("find: previous", [&] { search(false); }); });
    connect(signal_box, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { widgets::guarded("find: signal", [&] { signal_chosen(); }); });
    connect(condition_box, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { widgets::guarded("find: condition", [&] { condition_chosen(); }); });
    connect(view, &view::SigView::changed, this,
            [this] { widgets::guarded("find: signals", [&] { reload_signals(); }); });
    reload_signals();
    if (const model::SignalPtr current = commands_->current_signal()) {
        for (std::size_t i = 0; i < signals_.size(); ++i) {
            if (signals_[i].lock() == current) {
                // Selecting a row other than the current one emits currentIndexChanged, which
                // refills the conditions. For row 0 nothing is emitted, and nothing is needed:
                // reload_signals has already set up that signal.
                signal_box->setCurrentIndex(static_cast<int>(i));
            }
        }
    }
}

void FindDialog::reload_signals() {
    // The choice is read before anything is cleared, because signal() needs both the box's index
    // and the matching entry of signals_.
    const model::SignalPtr chosen = signal();
    // While the box and signals_ are refilled their rows do not match, so no handler may run in
    // between. The blocker also swallows the final setCurrentIndex, which is why signal_chosen is
    // called by hand at the end.
    const QSignalBlocker block(signal_box);
    signal_box->clear();
    signals_.clear();
    int keep = 0;
    for (const model::SignalPtr& sig : commands_->shown_signals()) {
        if (sig == chosen) {
            keep = static_cast<int>(signals_.size());
        }
        signals_.push_back(sig);
        signal_box->addItem(QString::fromStdString(sig->name()));
    }
    // When the earlier choice is no longer shown, `keep` is still 0 and the first signal is taken;
    // an empty list has no current row.
    signal_box->setCurrentIndex(signals_.empty() ? -1 : keep);
    signal_chosen();
}

// Rows of signal_box and entries of signals_ correspond one to one. The entries are weak pointers,
// so the dialog does not keep a signal alive, and one that others still hold but that is marked
// destroyed counts as gone too.
model::SignalPtr FindDialog::signal() const {
    const int i = signal_box->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= signals_.size()) {
        return nullptr;
    }
    model::SignalPtr sig = signals_[static_cast<std::size_t>(i)].lock();
    return sig && !sig->destroyed() ? sig : nullptr;
}

void FindDialog::signal_chosen() {
    const model::SignalPtr sig = signal();
    // Clearing the box and adding its first item both change the current row; without the blocker
    // condition_chosen would run on a half-filled list. It runs once at the end instead.
    const QSignalBlocker block(condition_box);
    condition_box->clear();
    if (sig) {
        for (std::size_t i = 0; i < std::size(kChoices); ++i) {
            if (view::applies(kChoices[i].kind, sig->isdigital())) {
                condition_box->addItem(QString::fromLatin1(kChoices[i].text), static_cast<int>(i));
            }
        }
        if (!sig->isdigital()) {
            level_edit->setText(QString::fromStdString(repr_double(commands_->level_of(sig))));
        }
    }
    next_button->setEnabled(sig != nullptr);
    previous_button->setEnabled(sig != nullptr);
    condition_chosen();
}

void FindDialog::condition_chosen() {
    // With no condition to choose, `choice` is -1 and Edge stands in as a kind that needs no
    // number, so both fields end up disabled.
    const int choice =
        condition_box->currentData().isValid() ? condition_box->currentData().toInt() : -1;
    const Kind kind = choice >= 0 ? kChoices[choice].kind : Kind::Edge;
    level_edit->setEnabled(choice >= 0 && (kind == Kind::Above || kind == Kind::Below ||
                                           kind == Kind::Crossing || kind == Kind::Equal));
    time_edit->setEnabled(kind == Kind::PulseLonger || kind == Kind::PulseShorter);
}

// The enabled state set by condition_chosen tells which field to read; the number of a disabled
// field is neither checked nor copied. For "a pulse longer than" with 0.001 typed, the result has
// kind PulseLonger and seconds 0.001, and its level keeps the default. An empty condition list
// gives none without a message.
std::optional<view::FindCondition> FindDialog::condition() {
    const QVariant data = condition_box->currentData();
    if (!data.isValid()) {
        return std::nullopt;
    }
    const Choice& choice = kChoices[data.toInt()];
    view::FindCondition c;
    c.kind = choice.kind;
    c.edge = choice.edge;
    if (level_edit->isEnabled()) {
        const auto level = finite_number(level_edit->text());
        if (!level) {
            result->setText(
                QStringLiteral("The level is not a number: %1").arg(level_edit->text()));
            return std::nullopt;
        }
        c.level = *level;
    }
    if (time_edit->isEnabled()) {
        const auto seconds = finite_number(time_edit->text());
        // Zero is accepted as a time; only negative values and non-numbers are refused.
        if (!seconds || *seconds < 0) {
            result->setText(
                QStringLiteral("The time is not a number of seconds: %1").arg(time_edit->text()));
            return std::nullopt;
        }
        c.seconds = *seconds;
    }
    return c;
}

void FindDialog::search(bool forward) {
    if (!guard_->check()) {
        return;
    }
    model::SignalPtr sig = signal();
    if (!sig) {
        result->setText(QStringLiteral("The signal is no longer shown."));
        reload_signals();
        return;
    }
    // A search reads the whole signal: a file still read to its end is read first. A signal it
    // gives anew may be of the other kind, with other conditions to choose from.
    if (view::SigView* view = guard_->view(); view != nullptr && view->allsig().loading_file()) {
        const bool digital = sig->isdigital();
        view->settle_signals();
        reload_signals();
        sig = signal();
        if (!sig || sig->isdigital() != digital) {
            result->setText(QStringLiteral("The file's signals changed as it was read to its "
                                           "end: choose the signal and the condition again."));
            return;
        }
    }
    // On none, condition() has already put the reason for a bad number in the result line, so the
    // search just ends.
    const auto c = condition();
    if (!c) {
        return;
    }
    result->setText(commands_->find(sig, *c, forward));
}

} // namespace orv::dialogs
