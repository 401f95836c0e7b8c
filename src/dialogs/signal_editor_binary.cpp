/*
 * Builds the binary editor's pages, maps its rows to operations and picks the editor class that
 * suits a signal. The row order differs from the analog editor's, with Script and Python at 1 and
 * 2, so row numbers mean something only within one editor. Constant reads its level and span first
 * and returns a lambda that changes the signal later; the script rows use the operations of the
 * base class.
 */
#include "dialogs/signal_editor_binary.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextEdit>

#include "base/errors.h"
#include "dialogs/script_edit.h"
#include "dialogs/signal_editor_analog.h"
#include "dialogs/time_frame.h"
#include "model/bsig.h"
#include "scripting/sniplets.h"

namespace orv::dialogs {

namespace {

// Throws instead of returning null, for a null pointer as well as for a signal of another type, so
// callers can use the reference without a test.
model::Bsig& binary(const model::SignalPtr& sig) {
    auto* b = dynamic_cast<model::Bsig*>(sig.get());
    if (b == nullptr) {
        throw TypeError("the binary editor needs a binary signal");
    }
    return *b;
}

} // namespace

SignalEditorBinary::SignalEditorBinary(QWidget* parent, const model::SignalPtr& sig,
                                       view::SigView* view, bool builtin_editor)
    : AbstractSignalEditor(parent, sig, view) {
    // The result is dropped; the call is there to throw on a signal of the wrong type before any
    // page is built.
    binary(sig);
    setObjectName(QStringLiteral("Dialog"));
    resize(656, 154);
    setWindowTitle(QStringLiteral("Edit signal"));
    build_frame();
    // The list exists only after build_frame, so its settings have to follow that call.
    listWidget->setIconSize(QSize(15, 15));
    listWidget->setFlow(QListView::TopToBottom);
    listWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setup_pages(builtin_editor);
    finish_setup();
    python_scintilla->setText(QString::fromUtf8(scripting::sniplets::src_pulses));
    // The initial script fits the signal's length.
    script_scintilla->setText(QString::fromStdString(
        scripting::sniplets::script_binary(sig->nbsteps(), sig->period().period())));
    fit_default_size();
}

// Items and pages are added in the same order, Constant, Script, Python, Invert, giving rows 0 to
// 3. hide_time and operation rely on these numbers.
void SignalEditorBinary::setup_pages(bool builtin_editor) {
    listWidget->addItem(QStringLiteral("Constant"));
    listWidget->addItem(QStringLiteral("Script"));
    listWidget->addItem(new QListWidgetItem(
        QIcon(QStringLiteral(":/icons/ikony/text-x-python.png")), QStringLiteral("Python")));
    listWidget->addItem(QStringLiteral("Invert"));

    // Constant
    auto* page = new QWidget(stackedWidget);
    auto* row = new QHBoxLayout(page);
    row->addItem(new QSpacerItem(50, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(new QLabel(QStringLiteral("Set values in span to:"), page));
    comboBox_constant = new QComboBox(page);
    comboBox_constant->setObjectName(QStringLiteral("comboBox_constant"));
    // The position in the box is the level: _const reads index 0 as 0 and index 1 as 1, so the
    // order of the texts matters.
    comboBox_constant->addItems({QStringLiteral("Log 0"), QStringLiteral("Log 1")});
    row->addWidget(comboBox_constant);
    row->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Items 0 and 3 are the two spacers. They share the spare width at about 5 to 1, which moves
    // the label and the box to the right.
    row->setStretch(0, 5);
    row->setStretch(3, 1);
    stackedWidget->addWidget(page);

    stackedWidget->addWidget(
        script_page(builtin_editor, scripting::sniplets::help_binary, &textEdit_help, 0));
    stackedWidget->addWidget(python_page(builtin_editor));

    // Invert
    page = new QWidget(stackedWidget);
    row = new QHBoxLayout(page);
    row->addWidget(new QLabel(QStringLiteral("Invert binary values in span:"), page));
    pushButton = new QPushButton(QStringLiteral("Invert"), page);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setEnabled(false);
    pushButton->setAutoDefault(false);
    row->addWidget(pushButton);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    stackedWidget->addWidget(page);
}

// A row of -1, meaning no current item, hides the frame too.
void SignalEditorBinary::hide_time(int row) {
    timeframe->setVisible(row == 0 || row == 3);
}

AbstractSignalEditor::Operation SignalEditorBinary::operation(int row) {
    switch (row) {
    case 0:
        return _const();
    case 1:
        return _script();
    case 2:
        return _python();
    default:
        // Invert: a page without an operation yet.
        return _empty();
    }
}

// Any index other than 1 gives level 0, including the -1 of a box without a selection. The level
// is copied into the lambda, so turning the box afterwards does not alter a prepared operation.
AbstractSignalEditor::Operation SignalEditorBinary::_const() {
    const model::Level level(comboBox_constant->currentIndex() == 1 ? 1 : 0);
    const model::StepSpan span = require_span();
    return {model::SnapshotScope::Span, span,
            [this, span, level] { model::binary_constant(binary(sigobj()), span, level); }};
}

// A signal that is not digital goes to the analog editor without a further test here; that
// constructor checks the type itself and throws a TypeError if it does not fit.
AbstractSignalEditor* make_signal_editor(QWidget* parent, const model::SignalPtr& sig,
                                         view::SigView* view, bool builtin_editor) {
    if (sig && sig->isdigital()) {
        return new SignalEditorBinary(parent, sig, view, builtin_editor);
    }
    return new SignalEditorAnalog(parent, sig, view, builtin_editor);
}

} // namespace orv::dialogs
