#pragma once
// The source editor of the signal editor's Script and Python pages, behind one small interface:
// QScintilla's editor with its Python lexer in a build with QScintilla (the default), otherwise
// the built-in plain-text editor with PythonHighlighter. Both are widgets owned by their Qt
// parent.

#include <QPlainTextEdit>
#include <QString>

class QWidget;

namespace orv::dialogs {

class ScriptEdit {
public:
    virtual ~ScriptEdit() = default;
    // The editor widget itself.
    virtual QWidget* widget() = 0;
    // The whole text.
    virtual QString text() const = 0;
    // Replaces the whole text.
    virtual void setText(const QString& text) = 0;
    // How many whole lines the editor shows at its present size.
    virtual int visible_lines() const = 0;

protected:
    // The size hint's text: the lines and columns of the text, at most 24 by 80.
    static QSize text_extent(const QString& text);
};

// The built-in editor: plain text in "Consolas" 9 points, no line wrapping, tab stops four
// blanks wide, coloured by a PythonHighlighter that the document owns.
class PlainScriptEdit : public QPlainTextEdit, public ScriptEdit {
    Q_OBJECT

public:
    explicit PlainScriptEdit(QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    QString text() const override;
    void setText(const QString& text) override;
    int visible_lines() const override;
    // Room for the whole text (see text_extent), so a window sized to its hint shows it.
    QSize sizeHint() const override;
};

// Whether this build has QScintilla's editor.
bool have_qscintilla();

// The editor of this build, made under `parent`; its size hint has room for its text (at most
// 24 lines of 80 columns). With QScintilla: "Courier" 10 points fixed
// pitch for the editor and its Python lexer, no horizontal scroll bar, and with
// `margins_font` the same font for the margins. `builtin` asks for the built-in editor in any
// build.
ScriptEdit* make_script_edit(QWidget* parent, bool margins_font, bool builtin = false);

} // namespace orv::dialogs
