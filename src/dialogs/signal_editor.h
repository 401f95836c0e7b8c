#pragma once
// The signal editor: a non-modal dialog that changes one signal's data in place over a span of
// steps (or, for scripts, over the whole signal). A list of operations with one page each, Make
// (F9) and Undo (F8) from anywhere in the dialog, and the span chooser TimeFrame. The signal's
// own graph cell is the preview: its range selector shows and sets the span, and it is
// repainted after every Make and Undo. SignalEditorAnalog and SignalEditorBinary supply the
// pages and operations.
//
// Undo keeps only what each Make may change (model::EditUndo): the span for the span
// operations, the whole data for scripts and Invert, within a memory cap. Make and Undo mark the
// window modified. A script that runs too long can be stopped: after a grace time a "Stop"
// button appears (Escape also stops it) while the rest of the window waits; a stopped script is
// told in the editor's status line, a script's own error in the message window. A value field
// that is not a number it takes is refused in a message box naming it, and Make changes nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include "dialogs/signal_guard.h"
#include "model/signal_edits.h"
#include "scripting/editor_scripts.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTextEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace orv::widgets {
class MySelector;
class QGraph;
} // namespace orv::widgets

namespace orv::dialogs {

class ScriptEdit;
class TimeFrame;

class AbstractSignalEditor : public QDialog {
    Q_OBJECT

public:
    // The logger of the editor (the Python page's text and errors).
    static constexpr const char* logger_name = "sig_editor";

    ~AbstractSignalEditor() override;

    // The open editor of a signal, if any (one editor per signal: the command layer raises it
    // instead of opening a second).
    static AbstractSignalEditor* editor_of(const model::SignalPtr& sig);

    // The edited signal and the view; null once they are gone (the dialog then closes).
    model::SignalPtr sigobj() const;
    view::SigView* view() const { return guard_->view(); }
    // The signal's graph cell, looked up on every use (the table may have rebuilt it).
    widgets::QGraph* graphwidget() const;
    // The range selector of the graph cell; the editor's callback is (re)registered when the
    // cell is new. Null when the signal has no row.
    widgets::MySelector* selector();
    // The span the operations use: the selector's edges limited to the signal's steps.
    std::optional<model::StepSpan> span();

    // Runs the operation of the current row (F9): unlock, snapshot, operation, repaint, mark.
    void make();
    // Restores the newest snapshot (F8), repaints, marks.
    void undo();
    // "undo (n)", enabled when n > 0.
    void update_undo_button();
    // Taints the signal and repaints its graph cell and row.
    void repaint_graph();
    // Closing: undo memory emptied, the span no longer painted, the callback unregistered
    // (only when it is still this editor's).
    void finish(int result);
    // The time frame's visibility for a row.
    virtual void hide_time(int row) = 0;

    // The number of snapshots and their bytes.
    const model::EditUndo& undo_memory() const { return _data_backup; }
    // Whether a script runs now (Make and Undo wait for it).
    bool script_running() const { return script_running_; }
    // How long a script runs before the Stop button appears, and how often it is polled then.
    void set_script_grace(std::chrono::milliseconds grace, std::chrono::milliseconds interval) {
        grace_ = grace;
        interval_ = interval;
    }

    // The form, under the designer object names.
    QListWidget* listWidget = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    TimeFrame* timeframe = nullptr;
    ScriptEdit* script_scintilla = nullptr;
    ScriptEdit* python_scintilla = nullptr;
    QPushButton* pushButton_undo = nullptr;
    QPushButton* pushButton_make = nullptr;
    // Shown while a script has run past the grace time; stops it.
    QPushButton* pushButton_stop = nullptr;
    // The status line beside the buttons: how the last script ended when the user stopped it.
    QLabel* label_status = nullptr;

protected:
    // What one Make does: the snapshot it needs and the change itself. A subclass reads and
    // checks every field while making it, so a bad field stops Make before anything is kept or
    // changed.
    struct Operation {
        model::SnapshotScope scope = model::SnapshotScope::Whole;
        model::StepSpan span;
        std::function<void()> run;
    };

    AbstractSignalEditor(QWidget* parent, const model::SignalPtr& sig, view::SigView* view);

    // Builds the common frame: list, time frame, page stack, buttons. The subclass adds its
    // items and pages; the list is made as wide as its items in finish_setup.
    void build_frame();
    // Grows the window to the largest size hint of its pages (each with the time frame or
    // without, as it shows), so that every page shows its controls and texts whole (the initial
    // scripts included); call once the pages have their texts.
    void fit_default_size();
    // Connects buttons, keys, the time frame and the view; call after the pages exist.
    void finish_setup();
    // The operation of a list row.
    virtual Operation operation(int row) = 0;

    // The common pages' operations.
    Operation _python();
    Operation _script();
    Operation _empty(model::SnapshotScope scope = model::SnapshotScope::Whole);
    // An operation on the span (clamped); an error when there is no span.
    model::StepSpan require_span();

    // What a value field takes.
    enum class Accepts { Finite, FiniteOrNan };
    // The number in a value field. Text that is not a number the field takes is noted under the
    // field's name (and 0 returned); Make then shows every note in one message box and keeps
    // and changes nothing.
    double field_value(const QLineEdit* field, const QString& name, Accepts accepts);

    void keyPressEvent(QKeyEvent* event) override;

    // Pieces of the pages.
    // A picture shown at a fixed size, its contents scaled.
    static QLabel* picture(QWidget* parent, const QString& path);
    // A value field: right-aligned, yellow, with the tool tip on number text.
    static QLineEdit* value_field(QWidget* parent, const char* name, const QString& text);
    // A small button that takes the value at the cursor.
    static QPushButton* cursor_button(QWidget* parent, const char* name);
    // The Script page: read-only help (rich text, at most `help_max_width` wide where its lines
    // fit) beside `script_scintilla`.
    QWidget* script_page(bool builtin_editor, const char* help, QTextEdit** help_widget,
                         int help_max_width);
    // The Python page: `python_scintilla` filling the page.
    QWidget* python_page(bool builtin_editor);

    QHBoxLayout* main_layout = nullptr;

private:
    // Runs a script with the stop poll installed and the window waiting. `work` runs it, asking
    // whether the user asked to stop; a script the user stopped is told in the status line.
    void run_script(const std::function<scripting::ScriptEnd(const scripting::StopAsked&)>& work);
    // After a modal question the main window, the question's parent, is active: the editor takes
    // the keys back.
    void take_back_focus();
    void on_view_changed();
    // The window's size hints follow the page shown, not the largest page.
    void size_to_page(int row);
    // Stops painting the span and unregisters the callback, unless a later editor of the same
    // graph cell registered its own since.
    void release_selector();

    SignalGuard* guard_;
    model::EditUndo _data_backup;
    QPointer<widgets::QGraph> graph_;
    // Order of registration with a selector: the newest editor on a cell owns its callback.
    std::uint64_t registration_ = 0;
    std::chrono::milliseconds grace_ = std::chrono::seconds(2);
    std::chrono::milliseconds interval_ = std::chrono::milliseconds(100);
    bool script_running_ = false;
    bool stop_requested_ = false;
    // The value fields refused while the current Make read them.
    QStringList field_problems_;
};

} // namespace orv::dialogs
