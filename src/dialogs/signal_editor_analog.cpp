/*
 * Builds the analog editor's pages and turns the input of the selected one into a single change of
 * the signal. Row numbers tie the parts together: list items, stacked pages, hide_time and
 * operation count them in the same order. When Make asks for an operation, the page's fields and
 * the span are read first; the returned lambda carries those values and looks the signal up again
 * only when it runs. The cursor buttons and the Current-span fields go the other way, from signal
 * to form.
 */
#include "dialogs/signal_editor_analog.h"

#include <utility>

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

#include "base/errors.h"
#include "base/num_text.h"
#include "base/prompt.h"
#include "dialogs/script_edit.h"
#include "dialogs/time_frame.h"
#include "model/asig.h"
#include "scripting/sniplets.h"
#include "view/sig_view.h"
#include "widgets/event_guard.h"

namespace orv::dialogs {

namespace {

// Checked downcast shared by the constructor, the cursor buttons and the operations. A null
// pointer ends in the same TypeError as a signal of another type, since dynamic_cast of null gives
// null. The reference does not own the signal.
model::Asig& analog(const model::SignalPtr& sig) {
    auto* a = dynamic_cast<model::Asig*>(sig.get());
    if (a == nullptr) {
        throw TypeError("the analog editor needs an analog signal");
    }
    return *a;
}

QString text_of(double value) {
    return QString::fromStdString(repr_double(value));
}

// Adds a grid of fields in the middle of the page's height, its rows kept together.
void add_centred(QHBoxLayout* row, QGridLayout* grid) {
    auto* column = new QVBoxLayout;
    column->addStretch();
    column->addLayout(grid);
    column->addStretch();
    // The column gets its parent here, as the grid did above: addLayout makes the inner layout a
    // child of the outer one, so neither needs deleting.
    row->addLayout(column);
}

// The width at which a line edit shows `text` whole: the text, the frame and Qt's margins.
int text_field_width(const QLineEdit* field, const QString& text) {
    const QMargins margins = field->textMargins();
    // The frame counts twice, once for each side, and the style is asked about this very field
    // because the width may depend on the widget.
    return field->fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() +
           2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) + 8;
}

} // namespace

// The steps build on each other: build_frame makes the list and the stack, setup_pages fills them,
// and finish_setup connects what then exists. The script texts go in before fit_default_size,
// which measures the pages with their texts.
SignalEditorAnalog::SignalEditorAnalog(QWidget* parent, const model::SignalPtr& sig,
                                       view::SigView* view, bool builtin_editor)
    : AbstractSignalEditor(parent, sig, view) {
    // Called only for its check: a signal of the wrong type throws here, before the frame and the
    // pages are built.
    analog(sig);
    setObjectName(QStringLiteral("Dialog"));
    resize(633, 138);
    setWindowTitle(QStringLiteral("Edit analog signal"));
    build_frame();
    setup_pages(builtin_editor);
    finish_setup();

    // Qt does not support exceptions leaving a slot, and value_at_cursor throws when the signal is
    // gone, so the cursor buttons run through widgets::guarded. The work is captured by value
    // because the returned lambda outlives this constructor.
    const auto guard = [](auto work) {
        return [work] { widgets::guarded("analog editor", work); };
    };
    connect(pushButton_constant_actual_value, &QPushButton::pressed, this,
            guard([this] { constant_value(); }));
    connect(pushButton_ramp_3, &QPushButton::pressed, this, guard([this] { ramp_start_value(); }));
    connect(pushButton_ramp_4, &QPushButton::pressed, this, guard([this] { ramp_end_value(); }));
    // Starts with the range of the whole signal; a later Rescale replaces it with the range of its
    // span.
    show_range(sig->get_min_and_max());
    python_scintilla->setText(QString::fromUtf8(scripting::sniplets::src_sinus));
    // The initial script fits the signal's length.
    script_scintilla->setText(QString::fromStdString(
        scripting::sniplets::script_analog(sig->nbsteps(), sig->period().period())));
    fit_default_size();
}

// The pages must be added in the order of the list items, since a row number stands for both.
// "Rescale" is the fifth item, its page the fifth added, and operation handles it as case 4.
// Inserting a page in the middle shifts the later cases there and the limit in hide_time.
void SignalEditorAnalog::setup_pages(bool builtin_editor) {
    for (const char* name :
         {"Constant", "Ramp", "Offset", "Multiply", "Rescale", "Script", "Python"}) {
        listWidget->addItem(QString::fromLatin1(name));
    }

    // Constant
    auto* page = new QWidget(stackedWidget);
    auto* row = new QHBoxLayout(page);
    row->addWidget(picture(page, QStringLiteral(":/editor/editor/const.png")));
    row->addWidget(new QLabel(QStringLiteral("Constant:"), page));
    lineEdit_constant_value = value_field(page, "lineEdit_constant_value", QStringLiteral("0.00"));
    row->addWidget(lineEdit_constant_value);
    pushButton_constant_actual_value = cursor_button(page, "pushButton_constant_actual_value");
    row->addWidget(pushButton_constant_actual_value);
    stackedWidget->addWidget(page);

    // Ramp
    page = new QWidget(stackedWidget);
    row = new QHBoxLayout(page);
    row->addWidget(picture(page, QStringLiteral(":/editor/editor/ramp.png")));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Start value:"), page), 0, 0);
    lineEdit__ramp_start_value =
        value_field(page, "lineEdit__ramp_start_value", QStringLiteral("0.00"));
    grid->addWidget(lineEdit__ramp_start_value, 0, 1);
    pushButton_ramp_3 = cursor_button(page, "pushButton_ramp_3");
    grid->addWidget(pushButton_ramp_3, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("End value:"), page), 1, 0);
    lineEdit_ramp_end_value = value_field(page, "lineEdit_ramp_end_value", QStringLiteral("0.00"));
    grid->addWidget(lineEdit_ramp_end_value, 1, 1);
    pushButton_ramp_4 = cursor_button(page, "pushButton_ramp_4");
    grid->addWidget(pushButton_ramp_4, 1, 2);
    add_centred(row, grid);
    stackedWidget->addWidget(page);

    // Offset
    page = new QWidget(stackedWidget);
    row = new QHBoxLayout(page);
    row->addWidget(picture(page, QStringLiteral(":/editor/editor/Offset.png")));
    row->addWidget(new QLabel(QStringLiteral("Add Y offset:"), page));
    lineEdit_offset = value_field(page, "lineEdit_offset", QStringLiteral("0.00"));
    row->addWidget(lineEdit_offset);
    stackedWidget->addWidget(page);

    // Multiply
    page = new QWidget(stackedWidget);
    auto* column = new QVBoxLayout(page);
    row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Multiply values in signal:"), page));
    doubleSpinBox_multiply = new QDoubleSpinBox(page);
    doubleSpinBox_multiply->setObjectName(QStringLiteral("doubleSpinBox_multiply"));
    doubleSpinBox_multiply->setPrefix(QStringLiteral("Value:   "));
    doubleSpinBox_multiply->setSuffix(QStringLiteral("x"));
    // Set before the range and the value, which QDoubleSpinBox rounds to the decimals in force. A
    // factor is therefore a multiple of 0.001: 1.234 can be entered, 1.2345 cannot.
    doubleSpinBox_multiply->setDecimals(3);
    // Without this the spin box keeps Qt's default range of 0 to 99.99, which has no negative
    // factors.
    doubleSpinBox_multiply->setRange(-999999999.0, 999999999.99);
    // A factor of 1 is the neutral start: Make with the box untouched asks for no change of the
    // values.
    doubleSpinBox_multiply->setValue(1.0);
    doubleSpinBox_multiply->setButtonSymbols(QAbstractSpinBox::PlusMinus);
    doubleSpinBox_multiply->setAccelerated(false);
    doubleSpinBox_multiply->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    doubleSpinBox_multiply->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 205);"));
    row->addWidget(doubleSpinBox_multiply);
    column->addLayout(row);
    column->addWidget(picture(page, QStringLiteral(":/editor/editor/multiply.png")));
    stackedWidget->addWidget(page);

    // Rescale
    page = new QWidget(stackedWidget);
    row = new QHBoxLayout(page);
    row->addWidget(picture(page, QStringLiteral(":/editor/editor/rescale.png")));
    // Column 0 holds the row labels, column 1 the read-only current range and column 2 the wanted
    // one; max stands above min in both.
    grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Current span:"), page), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("New span:"), page), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("max"), page), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("min"), page), 2, 0);
    // Makes a display-only variant of a value field: it cannot be typed into, and grey instead of
    // yellow tells it from the New-span fields beside it.
    const auto current = [page](const char* name) {
        QLineEdit* field = value_field(page, name, QStringLiteral("0.00"));
        field->setReadOnly(true);
        field->setStyleSheet(QStringLiteral("background-color: rgb(120, 120, 120);"));
        // Wide enough for the longest shortest text of a number.
        field->setMinimumWidth(text_field_width(field, QStringLiteral("-2.2250738585072014e-308")));
        return field;
    };
    lineEdit_old_max = current("lineEdit_old_max");
    lineEdit_old_min = current("lineEdit_old_min");
    lineEdit_new_max = value_field(page, "lineEdit_new_max", QStringLiteral("100.00"));
    lineEdit_new_min = value_field(page, "lineEdit_new_min", QStringLiteral("0.00"));
    grid->addWidget(lineEdit_old_max, 1, 1);
    grid->addWidget(lineEdit_new_max, 1, 2);
    grid->addWidget(lineEdit_old_min, 2, 1);
    grid->addWidget(lineEdit_new_min, 2, 2);
    add_centred(row, grid);
    stackedWidget->addWidget(page);

    stackedWidget->addWidget(
        script_page(builtin_editor, scripting::sniplets::help_analog, &textEdit_help, 156));
    stackedWidget->addWidget(python_page(builtin_editor));
}

// Also shows the frame, despite the name. Rows 5 and 6 hide it because scripts work on the whole
// signal, and so does -1, which QListWidget gives when no row is current.
void SignalEditorAnalog::hide_time(int row) {
    timeframe->setVisible(row >= 0 && row <= 4);
}

// Reads the signal at the view's current step. The local pointer keeps the signal alive during the
// read. When the signal or the view is gone the throw comes before any setText, so the calling
// button leaves its field as it was.
QString SignalEditorAnalog::value_at_cursor() const {
    const model::SignalPtr sig = sigobj();
    if (!sig || view() == nullptr) {
        throw ValueError("the signal has left the view");
    }
    return text_of(analog(sig).get(view()->actualstep()));
}

void SignalEditorAnalog::constant_value() {
    lineEdit_constant_value->setText(value_at_cursor());
}

void SignalEditorAnalog::ramp_start_value() {
    lineEdit__ramp_start_value->setText(value_at_cursor());
}

void SignalEditorAnalog::ramp_end_value() {
    lineEdit_ramp_end_value->setText(value_at_cursor());
}

void SignalEditorAnalog::show_range(const model::MinMax& range) {
    for (const auto& [field, value] :
         {std::pair{lineEdit_old_max, range.max}, std::pair{lineEdit_old_min, range.min}}) {
        field->setText(text_of(value));
        // The number's start is what reads: a text too wide is cut at its end, not its start.
        field->setCursorPosition(0);
        // The tool tip repeats the whole number for the case that the field shows only its start.
        field->setToolTip(field->text());
    }
}

// The case numbers are the positions of the items in setup_pages. Fields are read when this is
// called, not as the user types, so an operation uses what the form shows at that moment. No
// current row (-1) falls to the empty operation.
AbstractSignalEditor::Operation SignalEditorAnalog::operation(int row) {
    switch (row) {
    case 0:
        return _const();
    case 1:
        return _ramp();
    case 2:
        return _offset();
    case 3:
        return _multiply();
    case 4:
        return _rescale();
    case 5:
        return _script();
    case 6:
        return _python();
    default:
        return _empty();
    }
}

// The one field here that accepts NaN, so a span can be filled with it. For text that is no number
// field_value notes the problem and returns 0; that 0 never reaches the signal, because Make drops
// the operation when there are notes.
AbstractSignalEditor::Operation SignalEditorAnalog::_const() {
    const double value =
        field_value(lineEdit_constant_value, QStringLiteral("Constant"), Accepts::FiniteOrNan);
    const model::StepSpan span = require_span();
    // The span and the value are copied into the lambda, while the signal is fetched when it runs.
    // The pointer from sigobj() is a temporary that lives until the call ends and so holds the
    // signal during the change.
    return {model::SnapshotScope::Span, span,
            [this, span, value] { model::fill_span(analog(sigobj()), span, value); }};
}

// Both fields are read before anything else can stop the method, so two bad entries give two notes
// and Make can name both in one message box.
AbstractSignalEditor::Operation SignalEditorAnalog::_ramp() {
    const double start =
        field_value(lineEdit__ramp_start_value, QStringLiteral("Start value"), Accepts::Finite);
    const double end =
        field_value(lineEdit_ramp_end_value, QStringLiteral("End value"), Accepts::Finite);
    const model::StepSpan span = require_span();
    return {model::SnapshotScope::Span, span,
            [this, span, start, end] { model::ramp_span(analog(sigobj()), span, start, end); }};
}

// NaN is refused here because adding it to a number gives NaN, which would wipe out the span
// instead of shifting it.
AbstractSignalEditor::Operation SignalEditorAnalog::_offset() {
    const double offset = field_value(lineEdit_offset, QStringLiteral("Offset"), Accepts::Finite);
    const model::StepSpan span = require_span();
    return {model::SnapshotScope::Span, span,
            [this, span, offset] { model::offset_span(analog(sigobj()), span, offset); }};
}

// The spin box always holds a number within its range, so there is nothing for field_value to
// check. A factor of 0 is allowed; dividing could not bring the old values back, which is why Undo
// relies on the snapshot of the span.
AbstractSignalEditor::Operation SignalEditorAnalog::_multiply() {
    const double factor = doubleSpinBox_multiply->value();
    const model::StepSpan span = require_span();
    return {model::SnapshotScope::Span, span,
            [this, span, factor] { model::multiply_span(analog(sigobj()), span, factor); }};
}

// Only the wanted limits are fixed while Make prepares; the current range is measured inside the
// lambda, from the data as it is just before the change.
AbstractSignalEditor::Operation SignalEditorAnalog::_rescale() {
    const double new_max =
        field_value(lineEdit_new_max, QStringLiteral("New span max"), Accepts::Finite);
    const double new_min =
        field_value(lineEdit_new_min, QStringLiteral("New span min"), Accepts::Finite);
    const model::StepSpan span = require_span();
    return {model::SnapshotScope::Span, span, [this, span, new_min, new_max] {
                model::Asig& sig = analog(sigobj());
                // Shown before the attempt, so that after a refusal the fields hold the range that
                // could not be rescaled.
                show_range(model::span_min_max(sig, span));
                if (!model::rescale_span(sig, span, new_min, new_max)) {
                    MessageRequest request;
                    request.parent = this;
                    request.text = QStringLiteral("error, cannot rescale");
                    prompt().message(request);
                    // Leaves the fields with the range from before, as the second show_range is
                    // skipped.
                    return;
                }
                // Measured again from the data instead of copied from new_min and new_max, so the
                // fields show what the signal now holds.
                show_range(model::span_min_max(sig, span));
            }};
}

} // namespace orv::dialogs
