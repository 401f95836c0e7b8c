/*
 * Asks for a sampling period as a whole number and a unit. The constructor builds the form, then
 * fills it from the view's current period if whole_period() can express that within the spin box's
 * range; otherwise it starts at the minimum and shows a note that explains why. The view is read
 * only during construction, and the result is taken from the fields through period().
 */
#include "dialogs/set_period_dlg.h"

#include <optional>
#include <string>
#include <string_view>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include "dialogs/time_unit_items.h"
#include "view/sig_view.h"

namespace orv::dialogs {

namespace {

constexpr int min_value = 1;
constexpr int max_value = 1000;

// The unit is a view of text held elsewhere, so it must not outlive that text; the constructor
// copies it into a string.
struct WholePeriod {
    int value;
    std::string_view unit;
};

// The period as a whole number of one unit within the spin box's range, as its text form reads
// it: in its own unit when that fits, otherwise in the coarsest unit that does.
std::optional<WholePeriod> whole_period(const model::SamplePeriod& period) {
    const model::Decimal seconds = period.text_period();
    const auto value_in = [&](std::string_view unit) -> std::optional<int> {
        // Hours are divided out because 1/3600 has no exact decimal form, and a rounded factor
        // could make a whole number of hours look fractional. 7200 seconds give exactly 2.
        const model::Decimal v =
            unit == "h" ? seconds / model::Decimal::from_int(3600)
                        : seconds * model::Decimal::from_double(model::time_unit_multiplier(unit));
        // The range is tested first, so only values from 1 to 1000 are converted to an integer.
        // 5400 seconds are 1.5 hours: the value is in range but differs from its whole part, so
        // hours are refused.
        if (v < model::Decimal::from_int(min_value) || v > model::Decimal::from_int(max_value) ||
            v != model::Decimal::from_int(v.to_int())) {
            return std::nullopt;
        }
        return static_cast<int>(v.to_int());
    };
    // The period's own unit is tried first, so a period entered as 1000 of some unit is shown that
    // way and not as 1 of a coarser one.
    if (const auto v = value_in(period.unit())) {
        return WholePeriod{*v, period.unit()};
    }
    // The first unit that fits wins, so the result depends on the order of this table.
    for (const model::TimeUnit& unit : model::TIME_UNITS) {
        if (const auto v = value_in(unit.key)) {
            return WholePeriod{*v, unit.key};
        }
    }
    return std::nullopt;
}

} // namespace

SetPeriodDlg::SetPeriodDlg(QWidget* parent, const view::SigView* view)
    : QDialog(parent) {
    setup_ui();
    setWindowTitle(QStringLiteral("Set Period"));
    // Below what the layout needs: the dialog keeps the smallest size its layout allows.
    setMaximumSize(1, 1);
    label_sr->hide();
    spinBox->setRange(min_value, max_value);
    // The view must not be null here.
    const model::SamplePeriod& current = view->period();
    const std::optional<WholePeriod> shown = whole_period(current);
    spinBox->setValue(shown ? shown->value : min_value);
    const std::string unit_key(shown ? shown->unit : std::string_view(current.unit()));
    const int unit = comboBox->findText(QString::fromStdString(unit_key));
    // A unit that the list does not contain leaves the combo box on its present entry.
    if (unit >= 0) {
        comboBox->setCurrentIndex(unit);
    }
    if (!shown) {
        label_note->setText(QStringLiteral("The current period, %1, is not a whole number from "
                                           "%2 to %3 in any unit: enter the new period.")
                                .arg(QString::fromStdString(current.repr()))
                                .arg(min_value)
                                .arg(max_value));
        label_note->show();
    }
}

void SetPeriodDlg::setup_ui() {
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    auto* grid = new QGridLayout(this);
    label = new QLabel(QStringLiteral("set sampling period"), this);
    label->setObjectName(QStringLiteral("label"));
    grid->addWidget(label, 0, 0, 1, 2);
    spinBox = new QSpinBox(this);
    spinBox->setObjectName(QStringLiteral("spinBox"));
    grid->addWidget(spinBox, 1, 0);
    comboBox = new QComboBox(this);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    // The entries have to read exactly like the unit keys: the constructor looks the key up by its
    // text, and period() passes the chosen text on as the unit.
    comboBox->addItems(time_unit_items());
    grid->addWidget(comboBox, 1, 1);
    label_sr = new QLabel(QStringLiteral("Sample rate [Hz]"), this);
    label_sr->setObjectName(QStringLiteral("label_sr"));
    grid->addWidget(label_sr, 2, 0);
    // Shares row 2 of the grid with label_sr, which the constructor hides, so the two do not
    // overlap. The note stays hidden unless the current period cannot be shown.
    label_note = new QLabel(this);
    label_note->setObjectName(QStringLiteral("label_note"));
    label_note->setWordWrap(true);
    label_note->hide();
    grid->addWidget(label_note, 2, 0, 1, 2);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttonBox, 3, 0, 1, 2);
    grid->setColumnStretch(0, 8);
    grid->setColumnStretch(1, 2);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &SetPeriodDlg::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &SetPeriodDlg::reject);
}

// Reads the fields as they stand, whether or not the dialog was accepted, so the caller has to
// check the dialog's result first.
model::SamplePeriod SetPeriodDlg::period() const {
    return model::SamplePeriod(spinBox->value(), comboBox->currentText().toStdString());
}

} // namespace orv::dialogs
