#pragma once
// Syntax colouring of Python source for the signal editor's built-in script editor: keywords,
// operators, braces, `self`, one-line strings, the names after def and class, comments and
// numbers by regular-expression rules applied in order (a later rule's colour wins where two
// overlap), then strings in three single or three double quotes, which may run over several
// lines (the block state carries an open string to the next line).

#include <utility>
#include <vector>

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;

namespace orv::dialogs {

// The (start, length) of `group` in every match of `pattern` in `text`, each search going on
// from the end of the previous group and at least one character past the previous match's
// start, so that an empty match cannot hold the search in place.
std::vector<std::pair<int, int>> rule_matches(const QRegularExpression& pattern, int group,
                                              const QString& text);

class PythonHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    // Block states: outside a multi-line string, inside one opened by three single quotes,
    // inside one opened by three double quotes.
    enum State { Outside = 0, InSingle = 1, InDouble = 2 };

    explicit PythonHighlighter(QTextDocument* document);

    // The character format of a colour name (an SVG colour keyword) and a style text that may
    // contain "bold" and "italic".
    static QTextCharFormat fmt(const QString& color, const QString& style = {});

protected:
    void highlightBlock(const QString& text) override;

private:
    struct Rule {
        QRegularExpression pattern;
        int group;
        QTextCharFormat format;
    };
    // Colours the multi-line strings of `delimiter` in this block; true when the block ends
    // inside one (its state is then `state`).
    bool match_multiline(const QString& text, const QRegularExpression& delimiter, int state,
                         const QTextCharFormat& format);

    std::vector<Rule> rules;
    QRegularExpression tri_single;
    QRegularExpression tri_double;
    QTextCharFormat string2;
};

} // namespace orv::dialogs
