/*
 * Edits the threshold of one analog signal; the threshold lives on the signal, not in the dialog.
 * The constructor picks the signal, builds the widgets and fills them from the threshold. After
 * that a button press writes the form back through doit, switches the highlight off through
 * disable, or just closes. The dialog is non-modal and the signal may leave the view while it is
 * open, so the signal is asked from the SignalGuard again at each use. Nothing typed reaches the
 * threshold before OK or Apply.
 */
#include "dialogs/threshold_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "base/errors.h"
#include "base/log.h"
#include "base/num_text.h"
#include "base/parse_number.h"
#include "model/asig.h"
#include "render/threshold.h"
#include "widgets/event_guard.h"

namespace orv::dialogs {

namespace {

// Runs while the guard is being constructed, so a bad selection throws before any form widget is
// made, and the constructor body can use signals.front() without a test of its own. Only the first
// entry is looked at: an analog signal followed by a binary one is accepted, the reverse order is
// a ValueError.
model::SignalPtr first_analog(const std::vector<model::SignalPtr>& signals) {
    if (signals.empty() || !signals.front()) {
        throw ValueError("no signal for the threshold");
    }
    if (signals.front()->isdigital()) {
        throw ValueError("a threshold needs an analog signal; " + signals.front()->name() +
                         " is binary");
    }
    return signals.front();
}

} // namespace

ThresholdDialog::ThresholdDialog(QWidget* parent, const std::vector<model::SignalPtr>& signals,
                                 view::SigView* view)
    : QDialog(parent)
    , guard_(new SignalGuard(this, view, {first_analog(signals)})) {
    // Has to come first: the widget pointers are null until setup_ui has run, and the label, the
    // connection and loadvalues all use them.
    setup_ui();
    label->setText(QString::fromStdString(signals.front()->name()));
    connect(buttonBox, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        widgets::guarded("threshold", [&] { clicked(button); });
    });
    loadvalues();
}

void ThresholdDialog::setup_ui() {
    setObjectName(QStringLiteral("Dialog"));
    resize(375, 203);
    setSizeGripEnabled(true);
    setWindowTitle(QStringLiteral("Set Threshold"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(5, 5, 5, 5);

    label_3 = new QLabel(QStringLiteral("Set threshold"), this);
    label_3->setObjectName(QStringLiteral("label_3"));
    QFont title = label_3->font();
    title.setPointSize(14);
    label_3->setFont(title);
    label_3->setFrameShape(QFrame::Panel);
    label_3->setFrameShadow(QFrame::Sunken);
    label_3->setStyleSheet(
        QStringLiteral("background-color: rgba(255, 0, 255, 77);\nborder: 1px solid grey;"));
    layout->addWidget(label_3);

    label = new QLabel(QStringLiteral("Signal"), this);
    label->setObjectName(QStringLiteral("label"));
    layout->addWidget(label);

    auto* grid = new QGridLayout;
    label_2 = new QLabel(QStringLiteral("Threshold:"), this);
    label_2->setObjectName(QStringLiteral("label_2"));
    grid->addWidget(label_2, 0, 0);
    lineEdit_treshold = new QLineEdit(QStringLiteral("0"), this);
    lineEdit_treshold->setObjectName(QStringLiteral("lineEdit_treshold"));
    lineEdit_treshold->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    grid->addWidget(lineEdit_treshold, 0, 1);
    comboBox_onoff = new QComboBox(this);
    comboBox_onoff->setObjectName(QStringLiteral("comboBox_onoff"));
    // The order of the items is data: doit stores the index as the polarity and loadvalues selects
    // by it, so "+ Higher ON" is 0 and "- Higher OFF" is 1. Swapping them would invert existing
    // thresholds.
    comboBox_onoff->addItems({QStringLiteral("+ Higher ON"), QStringLiteral("- Higher OFF")});
    grid->addWidget(comboBox_onoff, 0, 2);
    layout->addLayout(grid);

    line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* checks = new QGridLayout;
    checkBox_hightlight = new QCheckBox(QStringLiteral("Magneta higlight"), this);
    checkBox_hightlight->setObjectName(QStringLiteral("checkBox_hightlight"));
    checkBox_hightlight->setToolTip(QStringLiteral("Show filled signal background when ON"));
    // The three check boxes are disabled for the user but still carry values: loadvalues sets them
    // from the threshold and doit writes them back, so the options pass through an Apply
    // unchanged.
    checkBox_hightlight->setEnabled(false);
    checks->addWidget(checkBox_hightlight, 0, 0);
    checkBox_mark_horiz = new QCheckBox(QStringLiteral("show horizontal markers"), this);
    checkBox_mark_horiz->setObjectName(QStringLiteral("checkBox_mark_horiz"));
    checkBox_mark_horiz->setEnabled(false);
    checkBox_mark_horiz->setChecked(true);
    checks->addWidget(checkBox_mark_horiz, 0, 1);
    checkBox_mark_verti = new QCheckBox(QStringLiteral("show vertical markers"), this);
    checkBox_mark_verti->setObjectName(QStringLiteral("checkBox_mark_verti"));
    checkBox_mark_verti->setEnabled(false);
    checks->addWidget(checkBox_mark_verti, 1, 1);
    checks->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    layout->addLayout(checks);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    line_2 = new QFrame(this);
    line_2->setObjectName(QStringLiteral("line_2"));
    line_2->setFrameShape(QFrame::HLine);
    line_2->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line_2);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::Discard | QDialogButtonBox::Ok,
                                     Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);
}

// Const for the dialog only: a signal without a render::Threshold gets a new one attached here. As
// loadvalues calls this, opening the dialog is enough to attach one, and Cancel does not take it
// off again. An existing threshold is returned itself, not a copy, so writes to it act on the
// signal directly.
std::shared_ptr<render::Threshold> ThresholdDialog::threshold(const model::SignalPtr& sig) const {
    auto existing = std::dynamic_pointer_cast<render::Threshold>(sig->threshold());
    if (existing) {
        return existing;
    }
    auto made = std::make_shared<render::Threshold>(sig);
    sig->set_threshold(made);
    return made;
}

void ThresholdDialog::loadvalues() {
    const model::SignalPtr sig = guard_->signal();
    if (!sig) {
        return;
    }
    const std::shared_ptr<render::Threshold> t = threshold(sig);
    lineEdit_treshold->setText(QString::fromStdString(repr_double(t->threshold)));
    comboBox_onoff->setCurrentIndex(t->polarity);
    checkBox_hightlight->setChecked(t->hightlight);
    checkBox_mark_horiz->setChecked(t->mark_horiz);
    checkBox_mark_verti->setChecked(t->mark_verti);
}

void ThresholdDialog::clicked(QAbstractButton* button) {
    switch (buttonBox->buttonRole(button)) {
    case QDialogButtonBox::RejectRole:
        close();
        break;
    case QDialogButtonBox::DestructiveRole:
        disable();
        close();
        break;
    case QDialogButtonBox::AcceptRole:
        // A level that cannot be read keeps the dialog open with the typed text still in it, ready
        // to be corrected.
        if (doit()) {
            close();
        }
        break;
    case QDialogButtonBox::ApplyRole:
        doit();
        break;
    default:
        break;
    }
}

void ThresholdDialog::disable() {
    if (!guard_->check()) {
        return;
    }
    // The check above must stay in front: the signal is dereferenced below without a null test.
    const model::SignalPtr sig = guard_->signal();
    // Does not go through threshold(), which would attach a new threshold only to disable it. A
    // signal that has none is just repainted.
    if (auto t = std::dynamic_pointer_cast<render::Threshold>(sig->threshold())) {
        t->set_enabled(false);
    }
    guard_->view()->repaint(sig);
}

bool ThresholdDialog::doit() {
    if (!guard_->check()) {
        return false;
    }
    const model::SignalPtr sig = guard_->signal();
    double level = 0.0;
    try {
        // Parsed before threshold() is called and before any field is written, so a bad level
        // leaves the old level, polarity and options all in place.
        level = parse_float(lineEdit_treshold->text());
    } catch (const ValueError& e) {
        log::exception(log::get("dialogs"), log::Level::Error,
                       "Threshold of " + sig->name() + " not set", e, /*brief=*/true);
        return false;
    }
    const std::shared_ptr<render::Threshold> t = threshold(sig);
    t->threshold = level;
    t->polarity = comboBox_onoff->currentIndex();
    t->hightlight = checkBox_hightlight->isChecked();
    t->mark_horiz = checkBox_mark_horiz->isChecked();
    t->mark_verti = checkBox_mark_verti->isChecked();
    // Comes after the assignments because it is given only the data and has to take the level from
    // the object. The cast needs no check here: the constructor has already refused binary
    // signals.
    t->mktreshold(static_cast<const model::Asig&>(*sig).get_data());
    sig->update();
    guard_->view()->update();
    return true;
}

} // namespace orv::dialogs
