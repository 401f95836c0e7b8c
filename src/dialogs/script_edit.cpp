/*
 * Implements the script editor twice behind ScriptEdit: on Qt's plain-text widget, and on
 * QScintilla where the build has it. make_script_edit() picks one, and callers work through the
 * interface. Both versions size themselves alike: text_extent() turns the text into columns and
 * lines, sizeHint() converts these to pixels with the editor's own font metrics, and setText()
 * tells the layout that the hint has changed.
 */
#include "dialogs/script_edit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>

#include "dialogs/python_highlighter.h"

#if defined(ORV_HAVE_QSCINTILLA)
#include "dialogs/qsci.h"
#endif

namespace orv::dialogs {

// Blank lines at either end are not counted, and a tab counts as one column. "a = 1\nbb = 22\n"
// gives 7 columns and 2 lines; an empty text still gives 1 line, because splitting it yields one
// empty string.
QSize ScriptEdit::text_extent(const QString& text) {
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    int columns = 0;
    for (const QString& line : lines) {
        columns = std::max(columns, static_cast<int>(line.size()));
    }
    return {std::min(columns, 80), std::min(static_cast<int>(lines.size()), 24)};
}

PlainScriptEdit::PlainScriptEdit(QWidget* parent)
    : QPlainTextEdit(parent) {
    new PythonHighlighter(document());
    QFont font(QStringLiteral("Consolas"), 9);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Qt takes the tab distance in pixels, so it is derived from the width of a blank and has to
    // be computed again if the font changes.
    setTabStopDistance(4 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
}

QString PlainScriptEdit::text() const {
    return toPlainText();
}

void PlainScriptEdit::setText(const QString& text) {
    setPlainText(text);
    // The size hint depends on the text, so the layout has to be told to ask for it again.
    updateGeometry();
}

QSize PlainScriptEdit::sizeHint() const {
    const QSize extent = text_extent(toPlainText());
    const QFontMetricsF metrics(font());
    const double margins = 2 * document()->documentMargin() + 2 * frameWidth();
    // Rounded up, with room for the cursor behind the longest line, so that fractions of a pixel
    // do not cut off the last column or line.
    return {
        static_cast<int>(std::ceil(extent.width() * metrics.horizontalAdvance(QLatin1Char('x')) +
                                   margins + cursorWidth())),
        static_cast<int>(std::ceil(extent.height() * metrics.lineSpacing() + margins)) + 1};
}

int PlainScriptEdit::visible_lines() const {
    const double margin = document()->documentMargin();
    return static_cast<int>((viewport()->height() - 2 * margin) /
                            QFontMetricsF(font()).lineSpacing());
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
    void setText(const QString& text) override {
        QsciScintilla::setText(text);
        updateGeometry();
    }
    int visible_lines() const override {
        return static_cast<int>(SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
    }
    QSize sizeHint() const override {
        const QSize extent = text_extent(text());
        long margins = 0;
        // Adds up margins 0 to 4, since they take their width from the text area.
        for (unsigned long m = 0; m < 5; ++m) {
            margins += SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, m);
        }
        // Measures one column more than the text has, which leaves some room after the longest
        // line.
        const std::string columns(static_cast<std::size_t>(extent.width()) + 1, 'x');
        const long width = SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH,
                                         QsciScintillaBase::STYLE_DEFAULT, columns.c_str());
        const long line = SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL);
        return {static_cast<int>(width + margins + 2 * frameWidth()),
                static_cast<int>(extent.height() * line + 2 * frameWidth()) + 1};
    }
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

// Both options are ignored here: the built-in editor is the only one in this build.
ScriptEdit* make_script_edit(QWidget* parent, bool /*margins_font*/, bool /*builtin*/) {
    return new PlainScriptEdit(parent);
}

#endif

} // namespace orv::dialogs
