/*
 * Turns a line of Python text into coloured ranges. The constructor compiles the patterns into an
 * ordered list of rules; Qt then calls highlightBlock for a line, which sets the formats that
 * rule_matches finds and lays the triple-quoted strings over them. The block state is what one
 * line tells the next, and when it changes Qt highlights the following line again, so opening or
 * closing a long string recolours the text below it.
 */
#include "dialogs/python_highlighter.h"

#include <algorithm>

#include <QColor>
#include <QStringList>

namespace orv::dialogs {

// The style is searched for the two words, so "bold italic" sets both and an empty style sets
// neither.
QTextCharFormat PythonHighlighter::fmt(const QString& color, const QString& style) {
    QTextCharFormat format;
    format.setForeground(QColor(color));
    if (style.contains(QStringLiteral("bold"))) {
        format.setFontWeight(QFont::Bold);
    }
    if (style.contains(QStringLiteral("italic"))) {
        format.setFontItalic(true);
    }
    return format;
}

PythonHighlighter::PythonHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
    , tri_single(QStringLiteral("'''"))
    , tri_double(QStringLiteral("\"\"\""))
    , string2(fmt(QStringLiteral("darkMagenta"))) {
    const QTextCharFormat keyword = fmt(QStringLiteral("blue"));
    const QTextCharFormat op = fmt(QStringLiteral("red"));
    const QTextCharFormat brace = fmt(QStringLiteral("darkGray"));
    const QTextCharFormat defclass = fmt(QStringLiteral("black"), QStringLiteral("bold"));
    const QTextCharFormat string = fmt(QStringLiteral("magenta"));
    const QTextCharFormat comment = fmt(QStringLiteral("darkGreen"), QStringLiteral("italic"));
    const QTextCharFormat self = fmt(QStringLiteral("black"), QStringLiteral("italic"));
    const QTextCharFormat numbers = fmt(QStringLiteral("brown"));

    const QStringList keywords = {
        "and",    "assert", "break", "class",   "continue", "def",  "del",    "elif",
        "else",   "except", "exec",  "finally", "for",      "from", "global", "if",
        "import", "in",     "is",    "lambda",  "not",      "or",   "pass",   "print",
        "raise",  "return", "try",   "while",   "yield",    "None", "True",   "False"};
    const QStringList operators = {
        "=",  "==", "!=", "<",  "<=", ">",  ">=", "+", "-", "*", "/",  "//", "%",
        "**", "+=", "-=", "*=", "/=", "%=", "^",  "|", "&", "~", ">>", "<<"};
    const QStringList braces = {"{", "}", "(", ")", "[", "]"};

    const auto add = [this](const QString& pattern, int group, const QTextCharFormat& format) {
        QRegularExpression re(pattern);
        // Compiles the pattern now instead of during the first searches; the copy stored in the
        // rule shares the compiled form.
        re.optimize();
        rules.push_back({re, group, format});
    };
    // Each keyword, operator and brace is a rule of its own format. Rules of one format that
    // follow each other colour the union of their matches, so each group is searched as one
    // alternation: one pass per group instead of one per word, with the same colours.
    QStringList words;
    for (const QString& w : keywords) {
        words << QRegularExpression::escape(w);
    }
    // The group makes both word boundaries apply to all the words; without it they would bind to
    // the first and last one only. The boundaries keep "in" from matching inside "print".
    add(QStringLiteral("\\b(?:%1)\\b").arg(words.join(QLatin1Char('|'))), 0, keyword);
    QStringList ops;
    for (const QString& o : operators) {
        // Escaping is essential here: "*", "+", "^" and "|" would otherwise act as pattern syntax.
        ops << QRegularExpression::escape(o);
    }
    // Longer operators first, so a match covers the whole operator ("!=" before "=").
    std::stable_sort(ops.begin(), ops.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    add(ops.join(QLatin1Char('|')), 0, op);
    QStringList bs;
    for (const QString& b : braces) {
        bs << QRegularExpression::escape(b);
    }
    add(bs.join(QLatin1Char('|')), 0, brace);
    add(QStringLiteral("\\bself\\b"), 0, self);
    // A backslash is consumed together with the character after it, so in "a\"b" the inner quote
    // does not end the string.
    add(QStringLiteral("\"[^\"\\\\]*(\\\\.[^\"\\\\]*)*\""), 0, string);
    add(QStringLiteral("'[^'\\\\]*(\\\\.[^'\\\\]*)*'"), 0, string);
    // Group 1 limits the format to the name: in "def run(x)" it covers "run", and "def" keeps the
    // keyword colour.
    add(QStringLiteral("\\bdef\\b\\s*(\\w+)"), 1, defclass);
    add(QStringLiteral("\\bclass\\b\\s*(\\w+)"), 1, defclass);
    add(QStringLiteral("#[^\\n]*"), 0, comment);
    // The boundary stands before the sign, so "x-5" includes the minus while "= -5" matches just
    // the 5. Of 3.14e5 this rule finds only the 3; the last rule covers the whole number.
    add(QStringLiteral("\\b[+-]?[0-9]+[lL]?\\b"), 0, numbers);
    add(QStringLiteral("\\b[+-]?0[xX][0-9A-Fa-f]+[lL]?\\b"), 0, numbers);
    add(QStringLiteral("\\b[+-]?[0-9]+(?:\\.[0-9]+)?(?:[eE][+-]?[0-9]+)?\\b"), 0, numbers);
}

std::vector<std::pair<int, int>> rule_matches(const QRegularExpression& pattern, int group,
                                              const QString& text) {
    std::vector<std::pair<int, int>> found;
    QRegularExpressionMatch m = pattern.match(text);
    while (m.hasMatch()) {
        const int start = m.capturedStart(group);
        const int length = m.capturedLength(group);
        // The start is -1 when the group took no part in the match; nothing is recorded then, and
        // the search goes on from the end of the whole match.
        if (start >= 0) {
            found.emplace_back(start, length);
        }
        // Search on from the end of the group, but always past the match's start: an empty
        // match would otherwise be found again and again.
        const int next =
            std::max(start >= 0 ? start + length : m.capturedEnd(0), m.capturedStart(0) + 1);
        // A position equal to the text's length is still allowed, since a pattern may match empty
        // at the end.
        if (next > text.size()) {
            break;
        }
        // Searching the full text from an offset, rather than a cut-off rest, lets a word boundary
        // see the character before it.
        m = pattern.match(text, next);
    }
    return found;
}

void PythonHighlighter::highlightBlock(const QString& text) {
    for (const Rule& rule : rules) {
        for (const auto& [start, length] : rule_matches(rule.pattern, rule.group, text)) {
            setFormat(start, length, rule.format);
        }
    }
    // Clears the state left from an earlier pass over this line; match_multiline reads it at its
    // end and would otherwise report a string that is no longer there.
    setCurrentBlockState(Outside);
    // When the line ends inside a single-quoted block, the second pass is skipped, so it cannot
    // replace that state.
    if (!match_multiline(text, tri_single, InSingle, string2)) {
        match_multiline(text, tri_double, InDouble, string2);
    }
}

bool PythonHighlighter::match_multiline(const QString& text, const QRegularExpression& delimiter,
                                        int state, const QTextCharFormat& format) {
    int start = 0;
    int add = 0;
    // If the previous line ended inside this kind of string, start and add stay 0: the string runs
    // from the first column and its closing quotes may stand there.
    if (previousBlockState() != state) {
        const QRegularExpressionMatch open = delimiter.match(text);
        start = open.hasMatch() ? open.capturedStart() : -1;
        add = open.capturedLength();
    }
    while (start >= 0) {
        // Skips the opening quotes, so they are not taken for the closing ones. In "x = '''a'''"
        // start is 4, the search begins at 7 and the match ends at 11, giving a length of 7.
        const QRegularExpressionMatch close = delimiter.match(text, start + add);
        int length = 0;
        if (close.hasMatch()) {
            length = close.capturedEnd() - start;
            setCurrentBlockState(Outside);
        } else {
            // An empty line inside a string gets here with length 0 and still passes the state on.
            length = static_cast<int>(text.size()) - start;
            setCurrentBlockState(state);
        }
        setFormat(start, length, format);
        // Looks for another string on the same line. After an unclosed one the search begins at
        // the end of the text, finds nothing and ends the loop.
        const QRegularExpressionMatch next = delimiter.match(text, start + length);
        start = next.hasMatch() ? next.capturedStart() : -1;
        add = next.capturedLength();
    }
    return currentBlockState() == state;
}

} // namespace orv::dialogs
