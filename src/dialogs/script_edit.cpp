#include "dialogs/script_edit.h"

#include <QFont>
#include <QFontMetricsF>

#include "dialogs/python_highlighter.h"

#if defined(ORV_HAVE_QSCINTILLA)
#include "dialogs/qsci.h"
#endif

namespace orv::dialogs {

PlainScriptEdit::PlainScriptEdit(QWidget* parent)
    : QPlainTextEdit(parent) {
    new PythonHighlighter(document());
    QFont font(QStringLiteral("Consolas"), 9);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabStopDistance(4 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
}

QString PlainScriptEdit::text() const {
    return toPlainText();
}

void PlainScriptEdit::setText(const QString& text) {
    setPlainText(text);
}

#if defined(ORV_HAVE_QSCINTILLA)

namespace {

class QsciScriptEdit : public QsciScintilla, public ScriptEdit {
public:
    QsciScriptEdit(QWidget* parent, bool margins_font)
        : QsciScintilla(parent) {
        QFont font(QStringLiteral("Courier"), 10);
        font.setFixedPitch(true);
        auto* lexer = new QsciLexerPython(this);
        lexer->setDefaultFont(font);
        setLexer(lexer);
        setFont(font);
        SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, 0UL);
        if (margins_font) {
            setMarginsFont(font);
        }
    }

    QWidget* widget() override { return this; }
    QString text() const override { return QsciScintilla::text(); }
    void setText(const QString& text) override { QsciScintilla::setText(text); }
};

} // namespace

bool have_qscintilla() {
    return true;
}

ScriptEdit* make_script_edit(QWidget* parent, bool margins_font, bool builtin) {
    if (builtin) {
        return new PlainScriptEdit(parent);
    }
    return new QsciScriptEdit(parent, margins_font);
}

#else

bool have_qscintilla() {
    return false;
}

ScriptEdit* make_script_edit(QWidget* parent, bool /*margins_font*/, bool /*builtin*/) {
    return new PlainScriptEdit(parent);
}

#endif

} // namespace orv::dialogs
