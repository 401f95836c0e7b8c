// Colours of the built-in script editor's Python highlighter, checked character by character.
#include "dialogs/python_highlighter.h"

#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "dialogs/script_edit.h"

#include <gtest/gtest.h>

namespace {

using orv::dialogs::PythonHighlighter;

// The format the highlighter gave to one character of one line.
QTextCharFormat format_at(const QTextDocument& doc, int line, int pos) {
    // The line must exist in the document: an invalid block has no layout, so the loop would go
    // through a null pointer.
    const QTextBlock block = doc.findBlockByNumber(line);
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (pos >= range.start && pos < range.start + range.length) {
            return range.format;
        }
    }
    // A character outside the ranges gets a default format, whose foreground brush reads as black.
    // A "black" expectation therefore proves nothing on its own; the bold or italic that goes with
    // it does.
    return {};
}

// A run of characters on one line that should share a look. Lines and columns count from 0.
struct Expect {
    int line;
    int start;
    int length;
    // Resolved by QColor from its text name, so "darkGray" and "darkGreen" are the SVG colours,
    // which differ from Qt::darkGray and Qt::darkGreen.
    const char* colour;
    // Compared with "bold" and "italic" in check, so one entry can ask for one of them but not for
    // both.
    const char* style = "";
};

// Tests the listed runs and nothing else: characters between them, such as the name "range" in the
// loop example, may have any format.
void check(const char* what, const QString& text, const std::vector<Expect>& expects) {
    QTextDocument doc;
    doc.setPlainText(text);
    PythonHighlighter highlighter(&doc);
    // Attaching a highlighter to a document leaves the first pass to the event loop, which does
    // not run here. The explicit call fills the layouts before they are read.
    highlighter.rehighlight();
    for (const Expect& e : expects) {
        for (int pos = e.start; pos < e.start + e.length; ++pos) {
            const QTextCharFormat f = format_at(doc, e.line, pos);
            EXPECT_EQ(f.foreground().color(), QColor(QString::fromLatin1(e.colour)))
                << what << ": line " << e.line << " char " << pos << " should be " << e.colour;
            // A std::string makes the comparisons below compare text; on the bare pointer they
            // would compare addresses.
            const std::string style = e.style;
            EXPECT_EQ(f.fontWeight() == QFont::Bold, style == "bold")
                << what << ": line " << e.line << " char " << pos;
            EXPECT_EQ(f.fontItalic(), style == "italic")
                << what << ": line " << e.line << " char " << pos;
        }
    }
}

TEST(PythonHighlighter, ColoursOfTheExamples) {
    check("loop", "for i in range(0, 10):",
          {{0, 0, 3, "blue"},
           {0, 6, 2, "blue"},
           {0, 14, 1, "darkGray"},
           {0, 15, 1, "brown"},
           {0, 18, 2, "brown"},
           {0, 20, 1, "darkGray"}});
    check("def", "def ramp(x):", {{0, 0, 3, "blue"}, {0, 4, 4, "black", "bold"}});
    check("class", "class Pulse:", {{0, 0, 5, "blue"}, {0, 6, 5, "black", "bold"}});
    check("self", "self.x = 0x1F",
          {{0, 0, 4, "black", "italic"}, {0, 7, 1, "red"}, {0, 9, 4, "brown"}});
    // A lone number keeps the number colour inside a comment: the 0 at column 17 is brown. The
    // word "for" and the 2 of "2s" stay in the comment's green.
    check("comment with a number", "delay(2) # keeps 0 for 2s",
          {{0, 6, 1, "brown"},
           {0, 9, 8, "darkGreen", "italic"},
           {0, 17, 1, "brown"},
           {0, 18, 7, "darkGreen", "italic"}});
    check("hash in a string", "x = 'a#b'",
          {{0, 2, 1, "red"}, {0, 4, 2, "magenta"}, {0, 6, 3, "darkGreen", "italic"}});
    // The escaped quote at column 7 must not end the string: it runs from column 4 to the quote at
    // column 9, six characters.
    check("escaped quote", R"(s = "a\"b" + 1.5e3)",
          {{0, 4, 6, "magenta"}, {0, 11, 1, "red"}, {0, 13, 5, "brown"}});
    check("triple double quotes over three lines", "a = \"\"\"start\nmiddle = 1\nend\"\"\"\nb = 2",
          {{0, 4, 8, "darkMagenta"},
           {1, 0, 10, "darkMagenta"},
           {2, 0, 6, "darkMagenta"},
           {3, 2, 1, "red"},
           {3, 4, 1, "brown"}});
    check("triple single quotes on one line", "x = '''doc''' + 2",
          {{0, 4, 9, "darkMagenta"}, {0, 14, 1, "red"}, {0, 16, 1, "brown"}});
}

TEST(PythonHighlighter, BlockStateCarriesAnOpenString) {
    QTextDocument doc;
    doc.setPlainText("'''open\nstill\nclosed'''\nafter");
    PythonHighlighter highlighter(&doc);
    highlighter.rehighlight();
    const std::vector<int> states = {PythonHighlighter::InSingle, PythonHighlighter::InSingle,
                                     PythonHighlighter::Outside, PythonHighlighter::Outside};
    for (int line = 0; line < 4; ++line) {
        EXPECT_EQ(doc.findBlockByNumber(line).userState(), states[static_cast<std::size_t>(line)])
            << "line " << line;
    }
}

TEST(PythonHighlighter, SearchAdvancesOnEmptyMatches) {
    using Found = std::vector<std::pair<int, int>>;
    struct Case {
        const char* pattern;
        int group;
        const char* text;
        Found want;
    };
    // Pairs are start and length of the chosen group. An empty match must move the search on by
    // one, or it would find the same place forever. In "aab" the first group is empty at 1, but
    // the search has to go on from 1, the end of the whole match, to find "ab".
    const Case cases[] = {
        {"x*", 0, "abx", {{0, 0}, {1, 0}, {2, 1}, {3, 0}}},
        {"\\b", 0, "ab cd", {{0, 0}, {2, 0}, {3, 0}, {5, 0}}},
        {"a(b?)", 1, "aab", {{1, 0}, {2, 1}}},
        {"\\bdef\\b\\s*(\\w+)", 1, "def f(): def g", {{4, 1}, {13, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orv::dialogs::rule_matches(QRegularExpression(QString::fromLatin1(c.pattern)),
                                             c.group, QString::fromLatin1(c.text)),
                  c.want)
            << c.pattern << " in " << c.text;
    }
}

TEST(PlainScriptEdit, EditorSetUp) {
    orv::dialogs::PlainScriptEdit edit;
    edit.setText("a\tb");
    EXPECT_EQ(edit.text(), "a\tb");
    EXPECT_EQ(edit.lineWrapMode(), QPlainTextEdit::NoWrap);
    // QFont::family gives the requested name, so this holds on machines without the font too.
    EXPECT_EQ(edit.font().family(), "Consolas");
    EXPECT_EQ(edit.font().pointSize(), 9);
    // Measured with the editor's own font, so a tab stays four spaces wide whichever font is
    // really used.
    EXPECT_DOUBLE_EQ(edit.tabStopDistance(),
                     4 * QFontMetricsF(edit.font()).horizontalAdvance(QLatin1Char(' ')));
    EXPECT_NE(edit.document()->findChild<PythonHighlighter*>(), nullptr);
}

} // namespace
