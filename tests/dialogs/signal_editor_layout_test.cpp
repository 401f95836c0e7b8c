// The signal editor's pages at the window's default size: every control shows its whole text,
// the script pages their whole initial scripts, the current span its whole numbers.
#include <memory>
#include <string>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QTextEdit>

#include "dialogs/script_edit.h"
#include "dialogs/signal_editor_analog.h"
#include "dialogs/signal_editor_binary.h"

#include "signal_editor_fixture.h"

namespace {

using orv::dialogs::AbstractSignalEditor;
using orv::dialogs::SignalEditorAnalog;
using orv::dialogs::SignalEditorBinary;
using orv::dialogs::test::settle;
using orv::dialogs::test::SignalEditorTest;

// The width a line edit gives its text, as Qt lays it out when it paints.
int text_room(const QLineEdit* field) {
    QStyleOptionFrame option;
    // A style measures from the option it is handed and not from the widget, so state, rectangle
    // and frame width are filled in first. A field without a frame gets a width of 0 and so more
    // room for its text.
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth,
                                                                       &option, field)
                                         : 0;
    const QRect contents = field->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                               .marginsRemoved(field->textMargins());
    return contents.width() - 2 * 2; // Qt's own margin left and right of the text
}

// Measures the text in the field's own font; text exactly as wide as the room still counts as
// whole. The answer holds for the present geometry only, so the page must be laid out before the
// call.
bool shows_whole(const QLineEdit* field) {
    return field->fontMetrics().horizontalAdvance(field->text()) <= text_room(field);
}

TEST_F(SignalEditorTest, CurrentSpanShowsWholeNumbers) {
    load({0.1, 9.999999999999998, -2.2250738585072014e-308, 0.3});
    auto* e = open<SignalEditorAnalog>("a");
    e->show();
    // Row 4 is the Rescale page. The events are processed so that the layout is done before any
    // width is measured.
    e->listWidget->setCurrentRow(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(e->lineEdit_old_max->text(), "9.999999999999998");
    EXPECT_EQ(e->lineEdit_old_min->text(), "-2.2250738585072014e-308");
    EXPECT_TRUE(shows_whole(e->lineEdit_old_max)) << e->lineEdit_old_max->width();
    EXPECT_TRUE(shows_whole(e->lineEdit_old_min)) << e->lineEdit_old_min->width();
    // After a Rescale the fields show the span's range before and then after, also whole.
    span(e, 0, 1);
    // Steps 0 and 1 hold 0.1 and 9.999999999999998, so the Rescale maps them to 0.1 and
    // 1.2345678901234567: the new maximum again has 17 significant digits to fit.
    e->lineEdit_new_min->setText("0.1");
    e->lineEdit_new_max->setText("1.2345678901234567");
    e->make();
    EXPECT_EQ(e->lineEdit_old_max->text(), "1.2345678901234567");
    EXPECT_TRUE(shows_whole(e->lineEdit_old_max));
    // A line edit scrolls to keep its cursor in view; with the cursor at 0 the leading digits are
    // the ones that show.
    EXPECT_EQ(e->lineEdit_old_max->cursorPosition(), 0);
}

// Whether a widget shows its whole text at its present size; `why` says what does not fit.
bool shows_text(QWidget* w, std::string& why) {
    // Lets a branch fill `why` and return false in one statement. `why` stays as it was when the
    // widget passes.
    const auto fail = [&](const QString& what) {
        why = w->objectName().toStdString() + " (" + w->metaObject()->className() +
              "): " + what.toStdString();
        return false;
    };
    // A widget is judged by the first kind below that it matches; one of no such kind, such as a
    // plain container, passes.
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        // The viewport is what is left for the entries after the frame and a scroll bar, so the
        // widest entry is compared with it and not with the list.
        if (list->sizeHintForColumn(0) > list->viewport()->width()) {
            return fail(QStringLiteral("entries %1 wide in %2")
                            .arg(list->sizeHintForColumn(0))
                            .arg(list->viewport()->width()));
        }
        if (list->verticalScrollBar()->isVisible()) {
            return fail(QStringLiteral("entries scroll"));
        }
    } else if (auto* box = qobject_cast<QAbstractSpinBox*>(w)) {
        // A spin box shows its text, with prefix and suffix, in an inner line edit, so that
        // field's room decides.
        auto* field = box->findChild<QLineEdit*>();
        if (field->fontMetrics().horizontalAdvance(box->text()) > text_room(field)) {
            return fail(box->text() + " cut");
        }
    } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
        // The inner line edit of a spin box also turns up in the search over all child widgets; it
        // is left to the branch above.
        if (qobject_cast<QAbstractSpinBox*>(field->parentWidget()) == nullptr &&
            !shows_whole(field)) {
            return fail(field->text() + " cut");
        }
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width()) {
            return fail(label->text() + " cut");
        }
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        // A button without text has nothing to cut and may be smaller than its hint.
        if (!button->text().isEmpty() && button->width() < button->sizeHint().width()) {
            return fail(button->text() + " squeezed");
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->width() < combo->sizeHint().width()) {
            return fail(combo->currentText() + " squeezed");
        }
    } else if (auto* help = qobject_cast<QTextEdit*>(w)) {
        // The copy is laid out without wrapping to get the text's natural size, which leaves the
        // document on screen untouched. The clone has no parent, so the unique_ptr must delete it.
        // Both width and height have to fit, so neither wrapping nor scrolling is needed.
        std::unique_ptr<QTextDocument> whole(help->document()->clone());
        whole->setTextWidth(-1);
        if (whole->size().width() > help->viewport()->width() ||
            whole->size().height() > help->viewport()->height()) {
            return fail(QStringLiteral("help %1 x %2 in %3 x %4")
                            .arg(whole->size().width())
                            .arg(whole->size().height())
                            .arg(help->viewport()->width())
                            .arg(help->viewport()->height()));
        }
    }
    return true;
}

TEST_F(SignalEditorTest, EveryPageIsReadableAtTheDefaultSize) {
    for (const bool builtin : {true, false}) {
        if (!builtin && !orv::dialogs::have_qscintilla()) {
            continue;
        }
        for (const char* name : {"a", "b"}) {
            // The two branches give pointers to different classes; the cast of one to the base
            // gives the conditional a common type.
            AbstractSignalEditor* e =
                name == std::string("a")
                    ? static_cast<AbstractSignalEditor*>(open<SignalEditorAnalog>(name, builtin))
                    : open<SignalEditorBinary>(name, builtin);
            e->show();
            for (int row = 0; row < e->listWidget->count(); ++row) {
                e->listWidget->setCurrentRow(row);
                QCoreApplication::processEvents();
                const std::string where = std::string(name) + " row " + std::to_string(row) +
                                          (builtin ? ", built-in editor" : ", QScintilla");
                for (QWidget* w : e->findChildren<QWidget*>()) {
                    std::string why;
                    // Pages that are not current are hidden within the editor and are skipped;
                    // each gets its turn when its row is chosen.
                    if (w->isVisibleTo(e)) {
                        EXPECT_TRUE(shows_text(w, why)) << where << ": " << why;
                    }
                }
                // The script pages show their whole initial text.
                for (orv::dialogs::ScriptEdit* script :
                     {e->script_scintilla, e->python_scintilla}) {
                    if (script->widget()->isVisibleTo(e)) {
                        // The lines are the newlines of the trimmed text plus one: "a\nb\n"
                        // trimmed holds one newline and counts as two lines.
                        EXPECT_GE(script->visible_lines(), script->text().trimmed().count('\n') + 1)
                            << where;
                    }
                }
            }
            // The editor deletes itself on close, so `e` must not be used after this; the next
            // round opens its own.
            e->close();
            settle();
        }
    }
}

} // namespace
