/*
 * Shows the properties of one signal of the view and writes the edited ones back. set_sig_index()
 * is the way in: it checks the index, hands the signal to the guard and lets set_sig() fill the
 * form, both on opening and when stepping with the arrow buttons. Edits stay in the widgets until
 * make() runs for Apply or OK; it validates first, then writes to the signal and its info and has
 * the view redrawn. View and signal are fetched through the guard on each use, since the dialog
 * stays open while the view changes.
 */
#include "dialogs/signal_options_dialog.h"

#include <cmath>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/errors.h"
#include "base/num_text.h"
#include "base/parse_number.h"
#include "base/prompt.h"
#include "model/asig.h"
#include "widgets/event_guard.h"

namespace orv::dialogs {

namespace {

// Both texts go into one arg() call, which replaces the two markers in a single pass, so a percent
// sign in the first text is not taken for a marker.
QString rich_tip(const char* bold, const char* rest) {
    return QStringLiteral("<html><head/><body><p><span style=\" font-weight:600;\">%1</span>%2"
                          "</p></body></html>")
        .arg(QString::fromLatin1(bold), QString::fromLatin1(rest));
}

// The position of a signal in the view's container, or none.
std::optional<std::int64_t> position(const view::SigView& view, const model::SignalPtr& sig) {
    // Compares pointers, so another signal with the same name is not a match. The search is linear
    // and its result holds only until the container changes, which is why next() and prev() ask
    // again each time.
    const auto& all = view.signals();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == sig) {
            return static_cast<std::int64_t>(i);
        }
    }
    return std::nullopt;
}

// A Max or Min field as a finite number; the problem as text otherwise.
std::optional<double> range_field(const QString& label, const QString& text, QString& problem) {
    // `problem` is written only on failure, and the label leads the message. A number that parses
    // but is infinite or NaN is turned down too: "inf", if read as infinity, gives "Max: inf is
    // not a finite number."
    try {
        const double v = parse_float(text);
        if (std::isfinite(v)) {
            return v;
        }
        problem = QStringLiteral("%1 %2 is not a finite number.").arg(label, text.trimmed());
    } catch (const ValueError& e) {
        problem = QStringLiteral("%1 %2").arg(label, QString::fromStdString(e.what()));
    }
    return std::nullopt;
}

} // namespace

SignalOptionsDialog::SignalOptionsDialog(QWidget* parent, view::SigView* view,
                                         const model::SignalPtr& signal)
    : QDialog(parent)
    , guard_(new SignalGuard(this, view, {signal})) {
    // The connections below and set_sig_index() at the end use the widgets made here, so this has
    // to come first.
    setup_ui();
    // Builds a slot that runs a member function under the guard. The returned lambda copies `what`
    // and `work`, so it outlives `run`; `what` has to be a string that lives as long as the
    // dialog, as the literals here do.
    const auto run = [this](const char* what, auto work) {
        return [what, work, this] { widgets::guarded(what, [&] { (this->*work)(); }); };
    };
    connect(pushButton_auto, &QPushButton::clicked, this,
            run("signal options auto", &SignalOptionsDialog::min_max_auto));
    connect(pushButton_forward, &QPushButton::pressed, this,
            run("signal options next", &SignalOptionsDialog::next));
    connect(pushButton_backward, &QPushButton::pressed, this,
            run("signal options prev", &SignalOptionsDialog::prev));
    connect(buttonBox, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        widgets::guarded("signal options", [&] { clicked(button); });
    });
    // A null view counts as "not found". The constructor then throws instead of opening an empty
    // form, so the caller has to be ready for a ValueError.
    const std::optional<std::int64_t> at = view != nullptr ? position(*view, signal) : std::nullopt;
    if (!at) {
        throw ValueError("signal " + (signal ? signal->name() : std::string("(none)")) +
                         " is not in the view");
    }
    set_sig_index(*at);
}

void SignalOptionsDialog::setup_ui() {
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(484, 416);
    setMaximumHeight(1000);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    layout->setContentsMargins(2, 2, 2, 2);

    auto* header = new QHBoxLayout;
    label_3 = new QLabel(QStringLiteral("Signal properties"), this);
    label_3->setObjectName(QStringLiteral("label_3"));
    QFont title(QStringLiteral("Sans Serif"));
    title.setPointSize(14);
    label_3->setFont(title);
    label_3->setStyleSheet(
        QStringLiteral("background-color: rgb(255, 255, 214);\nborder: 1px solid grey;"));
    label_3->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    header->addWidget(label_3);
    pushButton_backward = new QPushButton(QStringLiteral("<"), this);
    pushButton_backward->setObjectName(QStringLiteral("pushButton_backward"));
    pushButton_backward->setToolTip(rich_tip("prev ", "signal"));
    pushButton_backward->setMaximumWidth(20);
    header->addWidget(pushButton_backward);
    pushButton_forward = new QPushButton(QStringLiteral(">"), this);
    pushButton_forward->setObjectName(QStringLiteral("pushButton_forward"));
    pushButton_forward->setToolTip(rich_tip("next ", "signal"));
    pushButton_forward->setMaximumWidth(20);
    header->addWidget(pushButton_forward);
    layout->addLayout(header);

    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("Name:"), this), 0, 0);
    name = new QLineEdit(this);
    name->setObjectName(QStringLiteral("name"));
    QFont bold(QStringLiteral("Arial"));
    bold.setPointSize(12);
    bold.setBold(true);
    name->setFont(bold);
    name->setMaximumHeight(35);
    grid->addWidget(name, 0, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Note:"), this), 1, 0);
    note = new QLineEdit(this);
    note->setObjectName(QStringLiteral("note"));
    grid->addWidget(note, 1, 1, 1, 3);
    unit = new QComboBox(this);
    unit->setObjectName(QStringLiteral("unit"));
    // Has to be editable: set_sig() enters the unit with setCurrentText(), which a fixed list
    // ignores for a text it does not hold. The form would then show another unit, and make() would
    // store it.
    unit->setEditable(true);
    unit->setDuplicatesEnabled(true);
    unit->setMaximumWidth(81);
    unit->addItems({QString(), QStringLiteral("m"), QStringLiteral("m/s"), QStringLiteral("Pa"),
                    QStringLiteral("Bar"), QStringLiteral("Volt"), QStringLiteral("Amp"),
                    QStringLiteral("°C"), QStringLiteral("new")});
    grid->addWidget(unit, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("dtype:"), this), 2, 0);
    label_dtype = new QLabel(this);
    label_dtype->setObjectName(QStringLiteral("label_dtype"));
    grid->addWidget(label_dtype, 2, 1, 1, 4);
    layout->addLayout(grid);

    plainTextEdit = new QPlainTextEdit(this);
    plainTextEdit->setObjectName(QStringLiteral("plainTextEdit"));
    plainTextEdit->setReadOnly(true);
    plainTextEdit->setStyleSheet(QStringLiteral("background-color: rgb(241, 255, 244);"));
    layout->addWidget(plainTextEdit, 1);

    auto* groups = new QHBoxLayout;
    groupBox_6 = new QGroupBox(QStringLiteral("Parameters"), this);
    groupBox_6->setObjectName(QStringLiteral("groupBox_6"));
    auto* parameters = new QFormLayout(groupBox_6);
    spinBox_height = new QSpinBox(groupBox_6);
    spinBox_height->setObjectName(QStringLiteral("spinBox_height"));
    // A spin box clamps what it is given, so make() reads a height from 1 to 10 and a line width
    // from 1 to 5.
    spinBox_height->setRange(1, 10);
    // The user can't change the height here; make() writes back the value shown.
    spinBox_height->setEnabled(false);
    parameters->addRow(QStringLiteral("Height"), spinBox_height);
    spinBox_line_width = new QSpinBox(groupBox_6);
    spinBox_line_width->setObjectName(QStringLiteral("spinBox_line_width"));
    spinBox_line_width->setRange(1, 5);
    spinBox_line_width->setValue(2);
    parameters->addRow(QStringLiteral("lineWidth"), spinBox_line_width);
    checkBox_edges = new QCheckBox(QStringLiteral("Straight edges"), groupBox_6);
    checkBox_edges->setObjectName(QStringLiteral("checkBox_edges"));
    parameters->addRow(checkBox_edges);
    checkBox_lock = new QCheckBox(QStringLiteral("Locked"), groupBox_6);
    checkBox_lock->setObjectName(QStringLiteral("checkBox_lock"));
    checkBox_lock->setEnabled(false);
    parameters->addRow(checkBox_lock);
    checkBox_hidden = new QCheckBox(QStringLiteral("Hidden"), groupBox_6);
    checkBox_hidden->setObjectName(QStringLiteral("checkBox_hidden"));
    checkBox_hidden->setEnabled(false);
    parameters->addRow(checkBox_hidden);
    comboBox = new QComboBox(groupBox_6);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    comboBox->addItems({QStringLiteral("linear"), QStringLiteral("log")});
    comboBox->setEnabled(false);
    parameters->addRow(comboBox);
    groups->addWidget(groupBox_6);

    groupBox = new QGroupBox(QStringLiteral("Range"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* range = new QFormLayout(groupBox);
    lineEdit_max = new QLineEdit(groupBox);
    lineEdit_max->setObjectName(QStringLiteral("lineEdit_max"));
    lineEdit_max->setPlaceholderText(QStringLiteral("max"));
    lineEdit_max->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    lineEdit_max->setMinimumWidth(100);
    range->addRow(QStringLiteral("Max:"), lineEdit_max);
    lineEdit_min = new QLineEdit(groupBox);
    lineEdit_min->setObjectName(QStringLiteral("lineEdit_min"));
    lineEdit_min->setPlaceholderText(QStringLiteral("min"));
    lineEdit_min->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    range->addRow(QStringLiteral("Min:"), lineEdit_min);
    pushButton_auto = new QPushButton(QStringLiteral("Auto"), groupBox);
    pushButton_auto->setObjectName(QStringLiteral("pushButton_auto"));
    // Push buttons in a dialog are auto-default, so Enter could set this one off. Switched off, it
    // needs a deliberate click.
    pushButton_auto->setAutoDefault(false);
    pushButton_auto->setToolTip(rich_tip("", "recalculate minimum and maximum value "));
    range->addRow(pushButton_auto);
    groups->addWidget(groupBox);
    groups->addStretch(1);
    layout->addLayout(groups);

    buttonBox = new QDialogButtonBox(
        QDialogButtonBox::Apply | QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);
}

// An index outside the view is ignored and the form stays as it is. This is what stops the arrows
// at both ends: with 5 signals, going on from index 4 asks for 5, and going back from 0 asks for
// -1.
void SignalOptionsDialog::set_sig_index(std::int64_t index) {
    view::SigView* view = guard_->view();
    if (view == nullptr || index < 0 || index >= static_cast<std::int64_t>(view->size())) {
        return;
    }
    const model::SignalPtr s = view->at(index);
    sig_index_ = index;
    // The guard gets the new signal before the form is filled, so the two do not part company when
    // the dialog steps on.
    guard_->set_signals({s});
    set_sig(s);
}

// Needs a non-null signal. Every field is overwritten, so edits not yet applied are lost when the
// dialog moves to another signal.
void SignalOptionsDialog::set_sig(const model::SignalPtr& signal) {
    model::MetaInfo& info = signal->info();
    name->setText(QString::fromStdString(info.name()));
    note->setText(QString::fromStdString(info.note()));
    // A digital signal has no range to edit. The hidden fields may still hold the numbers of the
    // signal shown before, which does no harm because make() skips them for a digital signal.
    if (signal->isdigital()) {
        groupBox->hide();
    } else {
        groupBox->show();
        const model::MinMax range = signal->get_min_and_max(true);
        // These texts are parsed again by make(), so the range fields are written back on Apply
        // even if nobody touched them.
        lineEdit_max->setText(QString::fromStdString(repr_double(range.max)));
        lineEdit_min->setText(QString::fromStdString(repr_double(range.min)));
    }
    checkBox_edges->setChecked(info.straight_edges);
    spinBox_height->setValue(info.height);
    spinBox_line_width->setValue(info.line_thick);
    checkBox_hidden->setChecked(signal->hidden());
    checkBox_lock->setChecked(false);
    unit->setCurrentText(QString::fromStdString(info.unit()));
    label_dtype->setText(signal->isdigital() ? QStringLiteral("list of transitions")
                                             : QStringLiteral("array of float64"));
    const auto sim = info.sim_info();
    // A signal without this info shows the word "None".
    plainTextEdit->setPlainText(sim ? QString::fromStdString(sim->pretty_text())
                                    : QStringLiteral("None"));
}

// Example: the signal was at index 3 and two signals before it were deleted. It is found at 1, so
// the next one is 2, not 4. The stored index serves only when the signal is no longer found in the
// view.
void SignalOptionsDialog::next() {
    view::SigView* view = guard_->view();
    const model::SignalPtr shown = sig();
    if (view == nullptr || !shown) {
        return;
    }
    // From where the signal is now: others may have been added or deleted meanwhile.
    set_sig_index(position(*view, shown).value_or(sig_index_) + 1);
    // Also runs when the end was reached and the form did not move; the view then goes to the
    // signal already shown.
    view->twnavigateto(sig());
}

// The mirror of next(): from index 0 it asks for -1, which set_sig_index() ignores.
void SignalOptionsDialog::prev() {
    view::SigView* view = guard_->view();
    const model::SignalPtr shown = sig();
    if (view == nullptr || !shown) {
        return;
    }
    set_sig_index(position(*view, shown).value_or(sig_index_) - 1);
    view->twnavigateto(sig());
}

void SignalOptionsDialog::clicked(QAbstractButton* button) {
    switch (buttonBox->buttonRole(button)) {
    case QDialogButtonBox::ApplyRole:
        make();
        break;
    case QDialogButtonBox::AcceptRole:
        // A failed make() leaves the dialog open, so the entries can be corrected. Cancel merely
        // closes: nothing here takes back an earlier Apply.
        if (make()) {
            close();
        }
        break;
    case QDialogButtonBox::RejectRole:
        close();
        break;
    default:
        break;
    }
}

// Fills in the two text fields and no more. The signal itself gets the range when make() runs.
void SignalOptionsDialog::min_max_auto() {
    const model::SignalPtr s = sig();
    if (!s || s->isdigital()) {
        return;
    }
    const model::MinMax range = s->get_min_and_max(true);
    lineEdit_max->setText(QString::fromStdString(repr_double(range.max)));
    lineEdit_min->setText(QString::fromStdString(repr_double(range.min)));
}

// Returns true only after everything has been written. On false, neither the signal nor the view
// has been changed here, and clicked() relies on that for OK.
bool SignalOptionsDialog::make() {
    // Has to come first: the code below uses the signal and the view without a null test of its
    // own.
    if (!guard_->check()) {
        return false;
    }
    const model::SignalPtr s = sig();
    view::SigView* view = guard_->view();

    // Every field first: nothing is written unless all are valid.
    std::optional<double> maxi;
    std::optional<double> mini;
    // For a digital signal both optionals stay empty, which also skips the range override further
    // down.
    if (!s->isdigital()) {
        QString max_problem;
        QString min_problem;
        // Both fields are read before either result is tested, so one warning can name both
        // problems, Max above Min.
        maxi = range_field(QStringLiteral("Max:"), lineEdit_max->text(), max_problem);
        mini = range_field(QStringLiteral("Min:"), lineEdit_min->text(), min_problem);
        if (!maxi || !mini) {
            QStringList problems;
            for (const QString& p : {max_problem, min_problem}) {
                if (!p.isEmpty()) {
                    problems << p;
                }
            }
            prompt().warning(this, QStringLiteral("orvalis"),
                             problems.join(QLatin1Char('\n')) +
                                 QStringLiteral("\nNothing was changed."));
            return false;
        }
    }
    // toStdString() gives UTF-8 and set_sig() reads it back with fromStdString(), so a unit such
    // as °C survives the round trip.
    const std::string new_name = name->text().toStdString();
    const std::string new_note = note->text().toStdString();
    const std::string new_unit = unit->currentText().toStdString();

    model::MetaInfo& info = s->info();
    // Compared first, so Apply with the name untouched does not mark the view as modified.
    if (new_name != info.name()) {
        info.set_name(new_name);
        // Names are saved with the samples.
        view->mark_modified();
    }
    info.set_note(new_note);
    // Both are set only for a signal that is not digital. The cast is unchecked and takes each
    // such signal to be an Asig.
    if (maxi && mini) {
        auto& analog = static_cast<model::Asig&>(*s);
        // A pending range update would drop the display range at the next paint.
        analog.get_min_and_max(true);
        // Takes the minimum first, the reverse of the order in the form.
        analog.minmax_override(*mini, *maxi);
    }
    info.straight_edges = checkBox_edges->isChecked();
    s->set_hidden(checkBox_hidden->isChecked());
    info.height = spinBox_height->value();
    info.line_thick = spinBox_line_width->value();
    view->refresh_names();
    info.set_unit(new_unit);
    // Update and repaint come after the last write, so the redraw sees the new range, line
    // settings and unit together.
    s->update();
    view->repaint(s);
    return true;
}

} // namespace orv::dialogs
