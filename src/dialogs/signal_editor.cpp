/*
 * Provides the common frame of the non-modal editors that change one signal: a list of pages, a
 * time frame, and Make, Undo and Stop buttons. Make asks the current page for an `Operation`,
 * pushes a snapshot of the scope it names, runs it and repaints; Undo puts the last snapshot back.
 * The span to edit comes from the selector of the signal's graph cell, whose single callback open
 * editors hand over by registration number. Setup has an order: `build_frame()`, then the pages
 * and list entries, then `finish_setup()`, then `fit_default_size()`. Scripts run inside Make with
 * events still processed, so `script_running_` keeps Make and Undo from starting again meanwhile.
 */
#include "dialogs/signal_editor.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "base/errors.h"
#include "base/log.h"
#include "base/parse_number.h"
#include "base/prompt.h"
#include "dialogs/script_edit.h"
#include "dialogs/script_stop_scope.h"
#include "dialogs/time_frame.h"
#include "scripting/editor_scripts.h"
#include "scripting/script_stop.h"
#include "view/sig_view.h"
#include "view/wait_cursor.h"
#include "widgets/event_guard.h"
#include "widgets/my_selector.h"
#include "widgets/q_graph.h"

namespace orv::dialogs {

namespace {

// The open editors, for one editor per signal and for the ownership of a selector's callback.
std::vector<QPointer<AbstractSignalEditor>>& open_editors() {
    // Holds `QPointer`s, not owners: an entry turns null when its editor is destroyed, so users of
    // the list test each one.
    static std::vector<QPointer<AbstractSignalEditor>> editors;
    return editors;
}

// Starts at 1, which leaves 0 to mean "not registered". Numbers only grow, so of two registrations
// the larger is the later one.
std::uint64_t next_registration() {
    static std::uint64_t counter = 0;
    return ++counter;
}

// Read-only help whose size hint has room for its whole text, unwrapped.
class HelpView : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

    QSize sizeHint() const override {
        // Measured on a copy, because changing the text width of the shown document would lay it
        // out again. A width of -1 means no wrapping. Fractions are rounded up and one pixel is
        // added: 300.2 wide with a frame of 1 gives 301 + 2 + 1 = 304.
        const std::unique_ptr<QTextDocument> whole(document()->clone());
        whole->setTextWidth(-1);
        const QSizeF size = whole->size();
        const int frame = 2 * frameWidth();
        return {static_cast<int>(std::ceil(size.width())) + frame + 1,
                static_cast<int>(std::ceil(size.height())) + frame + 1};
    }
};

} // namespace

AbstractSignalEditor::AbstractSignalEditor(QWidget* parent, const model::SignalPtr& sig,
                                           view::SigView* view)
    : QDialog(parent)
    , guard_(new SignalGuard(this, view, {sig}, SignalGuard::Needs::Row)) {
    if (!sig) {
        throw ValueError("no signal to edit");
    }
    // A missing view, a missing row and a cell of another type all end up as null here, and so in
    // the same error.
    graph_ = dynamic_cast<widgets::QGraph*>(view != nullptr ? view->get_graphwidget(sig) : nullptr);
    if (graph_ == nullptr) {
        throw ValueError(sig->name() + " has no row in the table");
    }
    // Last, so a constructor that throws leaves no entry behind.
    open_editors().push_back(this);
}

AbstractSignalEditor::~AbstractSignalEditor() {
    // Also for an editor deleted without being closed.
    widgets::guarded("signal editor: release", [this] { release_selector(); });
    // The entry of this editor is not null yet, since Qt clears `QPointer`s in a base class
    // destructor that runs later. It is therefore found by address, and null entries are swept out
    // along with it.
    std::erase_if(open_editors(), [this](const QPointer<AbstractSignalEditor>& e) {
        return e.isNull() || e.data() == this;
    });
}

AbstractSignalEditor* AbstractSignalEditor::editor_of(const model::SignalPtr& sig) {
    for (const QPointer<AbstractSignalEditor>& e : open_editors()) {
        // The test of `sig` matters: a null argument would otherwise match an editor whose own
        // signal is gone.
        if (e && e->sigobj() == sig && sig) {
            return e.data();
        }
    }
    return nullptr;
}

model::SignalPtr AbstractSignalEditor::sigobj() const {
    return guard_->signal();
}

widgets::QGraph* AbstractSignalEditor::graphwidget() const {
    // Looked up anew at each call, because the row can get another cell or disappear while the
    // editor is open. `graph_` in contrast is the cell last registered with, which
    // `release_selector()` needs.
    const model::SignalPtr sig = sigobj();
    if (!sig || view() == nullptr) {
        return nullptr;
    }
    return dynamic_cast<widgets::QGraph*>(view()->get_graphwidget(sig));
}

widgets::MySelector* AbstractSignalEditor::selector() {
    widgets::QGraph* cell = graphwidget();
    if (cell == nullptr || cell->selector() == nullptr) {
        return nullptr;
    }
    // Registers on first use, after a release, and when the row has a new cell; otherwise the
    // current registration stays. Each new one takes a fresh number, which makes this editor the
    // latest owner of the callback.
    if (cell != graph_.data() || registration_ == 0) {
        graph_ = cell;
        registration_ = next_registration();
        // The callback is stored in the selector and can outlive the time frame, so it holds a
        // `QPointer` and does nothing once the frame is gone.
        QPointer<TimeFrame> frame = timeframe;
        cell->selector()->register_([frame] {
            if (frame) {
                frame->selector_update();
            }
        });
    }
    return cell->selector();
}

std::optional<model::StepSpan> AbstractSignalEditor::span() {
    const model::SignalPtr sig = sigobj();
    widgets::MySelector* sel = selector();
    if (!sig || sel == nullptr) {
        return std::nullopt;
    }
    // The selector's ends are clamped to the signal, so the result does not depend on the selector
    // having followed a change of length.
    return model::clamp_span(*sig, sel->s0(), sel->s1());
}

model::StepSpan AbstractSignalEditor::require_span() {
    // For operations that cannot work without a span. Thrown while `make()` is collecting the
    // operation, the error leaves it before a snapshot is pushed.
    const std::optional<model::StepSpan> s = span();
    if (!s) {
        throw ValueError("the signal has no steps to edit");
    }
    return *s;
}

// Creates the widgets the other methods use without a null check. `script_page()` and
// `python_page()` take `stackedWidget` as parent, so this runs before them.
void AbstractSignalEditor::build_frame() {
    setSizeGripEnabled(true);
    setModal(false);
    main_layout = new QHBoxLayout(this);
    main_layout->setContentsMargins(2, 2, 2, 6);

    listWidget = new QListWidget(this);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    listWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    main_layout->addWidget(listWidget);

    timeframe = new TimeFrame(this);
    main_layout->addWidget(timeframe);

    auto* column = new QVBoxLayout;
    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    column->addWidget(stackedWidget);
    auto* buttons = new QHBoxLayout;
    label_status = new QLabel(this);
    label_status->setObjectName(QStringLiteral("label_status"));
    buttons->addWidget(label_status);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_stop = new QPushButton(QStringLiteral("Stop script"), this);
    pushButton_stop->setObjectName(QStringLiteral("pushButton_stop"));
    pushButton_stop->setToolTip(QStringLiteral("Escape"));
    // Buttons in a `QDialog` are auto-default unless told otherwise, and Return in a field could
    // then press one. The same holds for Undo and Make below.
    pushButton_stop->setAutoDefault(false);
    // Hidden until the poll set in `run_script()` shows it, so a short script does not make it
    // flash up.
    pushButton_stop->hide();
    buttons->addWidget(pushButton_stop);
    pushButton_undo = new QPushButton(QStringLiteral("Undo"), this);
    pushButton_undo->setObjectName(QStringLiteral("pushButton_undo"));
    pushButton_undo->setToolTip(QStringLiteral("F8"));
    pushButton_undo->setAutoDefault(false);
    buttons->addWidget(pushButton_undo);
    pushButton_make = new QPushButton(QStringLiteral("Make"), this);
    pushButton_make->setObjectName(QStringLiteral("pushButton_make"));
    pushButton_make->setToolTip(QStringLiteral("F9"));
    pushButton_make->setIcon(QIcon(QStringLiteral(":/icons/ikony/arrow-right.png")));
    pushButton_make->setAutoDefault(false);
    buttons->addWidget(pushButton_make);
    column->addLayout(buttons);
    main_layout->addLayout(column, 1);
}

void AbstractSignalEditor::fit_default_size() {
    // Hints count with the fonts and style sheets the widgets are shown with.
    ensurePolished();
    QSize fit = size();
    const int current = listWidget->currentRow();
    // Each row is selected in turn, since the layout's hint follows the current page through
    // `size_to_page()`; the connection for that is made in `finish_setup()`. The result only
    // grows: from 400x300, hints of 500x250 and 350x380 give 500x380.
    for (int row = 0; row < listWidget->count(); ++row) {
        listWidget->setCurrentRow(row);
        // A hidden window's nested layouts keep their old hints until activated.
        layout()->invalidate();
        layout()->activate();
        fit = fit.expandedTo(sizeHint());
    }
    // Back to the page that was current before the measuring.
    listWidget->setCurrentRow(current);
    resize(fit);
}

void AbstractSignalEditor::size_to_page(int row) {
    // The page stack's hints are those of its current page only.
    for (int i = 0; i < stackedWidget->count(); ++i) {
        // A stacked layout takes the largest hint of its pages but leaves out those with an
        // Ignored policy. Without this, a small page would get the room of the largest.
        const QSizePolicy::Policy policy = i == row ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        stackedWidget->widget(i)->setSizePolicy(policy, policy);
    }
    // The pages are hidden but the current one: their changes do not reach the layouts.
    stackedWidget->updateGeometry();
}

void AbstractSignalEditor::finish_setup() {
    // The signal must still exist, as its name is read below. The list must already have its
    // entries, since its width is measured from them.
    const model::SignalPtr sig = sigobj();
    // The list is as wide as its entries, whatever the pages beside it take.
    const int list_need = listWidget->sizeHintForColumn(0) + 2 * listWidget->frameWidth() +
                          listWidget->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    listWidget->setFixedWidth(list_need);
    setWindowTitle(QStringLiteral("Edit:%1").arg(QString::fromStdString(sig->name())));
    // Connected to `pressed`, so Make starts when the mouse button goes down, not on release.
    connect(pushButton_make, &QPushButton::pressed, this,
            [this] { widgets::guarded("signal editor: make", [this] { make(); }); });
    connect(pushButton_undo, &QPushButton::pressed, this,
            [this] { widgets::guarded("signal editor: undo", [this] { undo(); }); });
    // Only sets a flag. The running script learns of it through the poll or the stop check it was
    // given.
    connect(pushButton_stop, &QPushButton::clicked, this, [this] { stop_requested_ = true; });
    QIcon undo_icon = QIcon::fromTheme(QStringLiteral("edit-undo"));
    // Not every platform has an icon theme with this name, so a standard icon of the style stands
    // in.
    if (undo_icon.isNull()) {
        undo_icon = style()->standardIcon(QStyle::SP_ArrowLeft);
    }
    pushButton_undo->setIcon(undo_icon);

    // F9 and F8 from anywhere in the dialog, also while a script editor has the focus.
    auto* make_key = new QShortcut(QKeySequence(Qt::Key_F9), this);
    make_key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(make_key, &QShortcut::activated, this,
            [this] { widgets::guarded("signal editor: make", [this] { make(); }); });
    auto* undo_key = new QShortcut(QKeySequence(Qt::Key_F8), this);
    undo_key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(undo_key, &QShortcut::activated, this,
            [this] { widgets::guarded("signal editor: undo", [this] { undo(); }); });

    // Connected before the handler below: Qt calls slots in the order of connection, so the page
    // has been switched when its size is worked out.
    connect(listWidget, &QListWidget::currentRowChanged, stackedWidget,
            &QStackedWidget::setCurrentIndex);
    connect(listWidget, &QListWidget::currentRowChanged, this, [this](int row) {
        widgets::guarded("signal editor: page", [&] {
            hide_time(row);
            size_to_page(row);
        });
    });
    // After the connections, so the first page goes through the same steps as a later choice.
    listWidget->setCurrentRow(0);

    timeframe->setup(this, sig);
    connect(this, &QDialog::finished, this, [this](int result) {
        widgets::guarded("signal editor: close", [&] { finish(result); });
    });
    if (view() != nullptr) {
        connect(view(), &view::SigView::changed, this, [this] {
            widgets::guarded("signal editor: view changed", [this] { on_view_changed(); });
        });
    }
}

void AbstractSignalEditor::on_view_changed() {
    const model::SignalPtr sig = sigobj();
    if (!sig || timeframe == nullptr) {
        return;
    }
    // Snapshots belong to the signal's shape. When they have been dropped, the count on the Undo
    // button has to follow.
    if (_data_backup.drop_if_reshaped(*sig)) {
        update_undo_button();
    }
    timeframe->update_maximum();
}

void AbstractSignalEditor::make() {
    // A running script processes events, so F9 or the button can lead back here before the first
    // Make has ended.
    if (script_running_ || !guard_->check()) {
        return;
    }
    view::SigView* v = view();
    if (v->locked()) {
        v->dlg_unlock();
        take_back_focus();
        // Asked again after the dialog: if the view is still locked, Make ends without a change.
        if (v->locked()) {
            return;
        }
    }
    const model::SignalPtr sig = sigobj();
    label_status->clear();
    // Typed times are taken over first, then the limits are refreshed, so `operation()` reads a
    // current span.
    timeframe->commit_typed();
    timeframe->update_maximum();
    // Fields are read and checked here: a bad one stops Make before anything is kept.
    field_problems_.clear();
    std::optional<Operation> op;
    {
        // The wait cursor ends with this block, before a message box may open.
        view::WaitCursor wait;
        op = operation(listWidget->currentRow());
    }
    if (!field_problems_.isEmpty()) {
        MessageRequest request;
        request.parent = this;
        request.icon = MessageIcon::Warning;
        request.title = windowTitle();
        request.text =
            field_problems_.join(QLatin1Char('\n')) + QStringLiteral("\nNothing was changed.");
        // The text quotes what the user typed, which must not be read as markup.
        request.plain_text = true;
        field_problems_.clear();
        prompt().message(request);
        return;
    }
    view::WaitCursor wait;
    // Has to come before the run, which changes the signal in place; afterwards there would be no
    // old values left to keep.
    _data_backup.push(*sig, op->scope, op->span);
    update_undo_button();
    // An operation may have no `run`, as `_empty()` returns it; then only the snapshot and the
    // repaint happen.
    if (op->run) {
        op->run();
    }
    repaint_graph();
    v->mark_modified();
}

void AbstractSignalEditor::take_back_focus() {
    // A hidden editor is left hidden; only a visible one is brought back to the front after the
    // unlock dialog.
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

double AbstractSignalEditor::field_value(const QLineEdit* field, const QString& name,
                                         Accepts accepts) {
    const QString text = field->text().trimmed();
    const QString takes = accepts == Accepts::FiniteOrNan
                              ? QStringLiteral("a number such as 1.5, -2 or 1e-3, or nan for "
                                               "no value")
                              : QStringLiteral("a number such as 1.5, -2 or 1e-3");
    QString problem;
    if (text.isEmpty()) {
        problem = QStringLiteral("%1 is empty: it takes %2.").arg(name, takes);
    } else {
        // The typed text, shortened where it is long.
        const QString shown = text.size() > 40 ? text.left(40) + QChar(0x2026) : text;
        try {
            const double v = parse_float(text);
            // NaN passes only where the field accepts "no value"; an infinity is refused in both
            // cases.
            if (std::isfinite(v) || (std::isnan(v) && accepts == Accepts::FiniteOrNan)) {
                return v;
            }
            // `arg()` with several strings replaces them in one pass, so a typed "%3" stays as
            // typed.
            problem = QStringLiteral("%1: \"%2\" is not a finite number; it takes %3.")
                          .arg(name, shown, takes);
        } catch (const ValueError&) {
            problem =
                QStringLiteral("%1: \"%2\" is not a number; it takes %3.").arg(name, shown, takes);
        }
    }
    // The problem is noted rather than thrown, so one Make reports all the bad fields that were
    // read. The 0.0 is only a filler: `make()` drops the operation when the list is not empty.
    field_problems_ << problem;
    return 0.0;
}

void AbstractSignalEditor::undo() {
    if (script_running_ || !guard_->check()) {
        return;
    }
    const model::SignalPtr sig = sigobj();
    const bool restored = _data_backup.undo(*sig);
    // The restored signal may have another length, so the time frame's limits are refreshed before
    // the repaint.
    timeframe->update_maximum();
    repaint_graph();
    update_undo_button();
    if (restored) {
        view()->mark_modified();
    }
}

void AbstractSignalEditor::update_undo_button() {
    pushButton_undo->setText(QStringLiteral("undo (%1)").arg(_data_backup.size()));
    pushButton_undo->setEnabled(!_data_backup.empty());
}

void AbstractSignalEditor::repaint_graph() {
    const model::SignalPtr sig = sigobj();
    if (!sig) {
        return;
    }
    // Tainted first, so the two repaints below do not draw from stale cached values.
    sig->taint();
    if (widgets::QGraph* cell = graphwidget()) {
        cell->repaint();
    }
    if (view() != nullptr) {
        view()->repaint(sig);
    }
}

void AbstractSignalEditor::finish(int /*result*/) {
    // Closing ends the undo history. The selector is given back here too; the destructor's later
    // call then finds no registration and returns.
    _data_backup.clear();
    update_undo_button();
    release_selector();
}

void AbstractSignalEditor::release_selector() {
    if (graph_ == nullptr || registration_ == 0) {
        return;
    }
    const std::uint64_t mine = registration_;
    // Cleared at once, so a second call does nothing and a later `selector()` registers anew. The
    // old number is kept for the comparison below: an editor with 3 leaves the callback alone when
    // another on the same cell has 5.
    registration_ = 0;
    // A later editor of the same cell owns the callback now: leave it alone.
    for (const QPointer<AbstractSignalEditor>& e : open_editors()) {
        if (e && e.data() != this && e->graph_ == graph_ && e->registration_ > mine) {
            return;
        }
    }
    // A row that is going keeps its cell a little longer, but without its selector.
    if (widgets::MySelector* sel = graph_->selector()) {
        sel->enable(false);
        // An empty function takes the callback out, so the selector no longer calls into this
        // editor's time frame.
        sel->register_({});
    }
}

void AbstractSignalEditor::keyPressEvent(QKeyEvent* event) {
    // `QDialog`'s own handler is not called, as it is the one that closes on Escape. While a
    // script runs, `make()` and `undo()` return early, and the key is accepted without effect.
    widgets::guarded("signal editor: key", [&] {
        switch (event->key()) {
        case Qt::Key_F9:
            make();
            event->accept();
            break;
        case Qt::Key_F8:
            undo();
            event->accept();
            break;
        default:
            // No handling of its own: Escape does not close the editor, Return presses nothing.
            event->ignore();
            break;
        }
    });
}

QLabel* AbstractSignalEditor::picture(QWidget* parent, const QString& path) {
    auto* label = new QLabel(parent);
    label->setPixmap(QPixmap(path));
    // The picture is stretched to the fixed 64x64 square, whatever its own proportions.
    label->setScaledContents(true);
    label->setFixedSize(64, 64);
    return label;
}

QLineEdit* AbstractSignalEditor::value_field(QWidget* parent, const char* name,
                                             const QString& text) {
    // The field has no validator and takes any text; it is checked when Make reads it through
    // `field_value()`.
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    field->setStyleSheet(QStringLiteral("background-color: rgb(255, 251, 167);"));
    field->setToolTip(QStringLiteral(
        "<html><head/><body><p>this string will be converted into python value,with function "
        "float() ,use standard python convection like:</p><p style=\"white-space:pre\">1.1001   "
        "or   1.005e-06</p></body></html>"));
    return field;
}

QPushButton* AbstractSignalEditor::cursor_button(QWidget* parent, const char* name) {
    // Returned without a connection: the page that asks for it has to connect it.
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(QStringLiteral(":/icons/ikony/package_development_tools.png")));
    button->setMaximumWidth(25);
    button->setToolTip(QStringLiteral("Set actual value on cursor"));
    button->setAutoDefault(false);
    return button;
}

QWidget* AbstractSignalEditor::script_page(bool builtin_editor, const char* help,
                                           QTextEdit** help_widget, int help_max_width) {
    // The page is a child of the stack but not yet one of its pages; the caller adds it and the
    // matching list entry.
    auto* page = new QWidget(stackedWidget);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(1);
    auto* text = new HelpView(page);
    text->setObjectName(QStringLiteral("textEdit_help"));
    text->setReadOnly(true);
    text->setStyleSheet(QStringLiteral("background-color: rgb(235, 232, 214);"));
    text->setFont(QFont(QStringLiteral("Courier"), 9));
    text->setHtml(QString::fromUtf8(help));
    if (help_max_width > 0) {
        // Never narrower than its lines.
        text->setMaximumWidth(std::max(help_max_width, text->sizeHint().width()));
    }
    row->addWidget(text);
    // `_script()` reads its text from this member, so the page must exist before that operation is
    // asked for.
    script_scintilla = make_script_edit(page, true, builtin_editor);
    script_scintilla->widget()->setObjectName(QStringLiteral("script_scintilla"));
    row->addWidget(script_scintilla->widget(), 1);
    *help_widget = text;
    return page;
}

QWidget* AbstractSignalEditor::python_page(bool builtin_editor) {
    auto* page = new QWidget(stackedWidget);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    // Kept in its own member, apart from the one of `script_page()`, so an editor can have both
    // pages.
    python_scintilla = make_script_edit(page, false, builtin_editor);
    python_scintilla->widget()->setObjectName(QStringLiteral("python_scintilla"));
    row->addWidget(python_scintilla->widget());
    return page;
}

AbstractSignalEditor::Operation AbstractSignalEditor::_empty(model::SnapshotScope scope) {
    Operation op;
    op.scope = scope;
    // Only the Span scope needs a selection, so only there can the missing span throw. The caller
    // sets `run` if the operation is to change anything.
    if (scope == model::SnapshotScope::Span) {
        op.span = require_span();
    }
    return op;
}

void AbstractSignalEditor::run_script(
    const std::function<scripting::ScriptEnd(const scripting::StopAsked&)>& work) {
    // Reset for each run, or a stop asked for in the last one would end this script at once.
    stop_requested_ = false;
    script_running_ = true;
    ScriptRunFilter filter(pushButton_stop, &stop_requested_);
    // Events handled during the run can delete the editor; the poll then answers true, which asks
    // the script to stop.
    QPointer<AbstractSignalEditor> self = this;
    scripting::ScriptStop::set_poll(
        [self] {
            if (!self) {
                return true;
            }
            // Past the grace time: the Stop button appears and stays usable.
            if (!self->pushButton_stop->isVisible()) {
                self->pushButton_stop->show();
            }
            // Lets the Stop button react while the script holds the main thread, for at most about
            // 50 ms per poll.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            return self->stop_requested_;
        },
        grace_, interval_);
    // A destructor does the cleanup, so it also happens when the script throws. Declared after
    // `filter`, it runs first, and the poll is gone before the filter is.
    struct Done {
        AbstractSignalEditor* editor;
        ~Done() {
            scripting::ScriptStop::set_poll({});
            editor->script_running_ = false;
            editor->pushButton_stop->hide();
        }
    } done{this};
    // The script gets the flag as a direct check as well, beside the poll. The status text stays
    // until the next Make clears it.
    if (work([this] { return stop_requested_; }) == scripting::ScriptEnd::Stopped) {
        label_status->setText(QStringLiteral("Script stopped"));
    }
}

AbstractSignalEditor::Operation AbstractSignalEditor::_script() {
    Operation op;
    op.scope = model::SnapshotScope::Whole;
    // The text is copied when the operation is built, while the script runs later, after the
    // snapshot. The scope is the whole signal, so Undo covers changes outside the selected span.
    op.run = [this, text = script_scintilla->text().toStdString()] {
        const model::SignalPtr sig = sigobj();
        run_script([&](const scripting::StopAsked& stop_asked) {
            return scripting::run_waveform_script(sig, text, stop_asked);
        });
    };
    return op;
}

AbstractSignalEditor::Operation AbstractSignalEditor::_python() {
    Operation op;
    op.scope = model::SnapshotScope::Whole;
    op.run = [this] {
        const model::SignalPtr sig = sigobj();
        // A local copy that the run may rewrite. If the run throws, the line that writes it back
        // is skipped and the page keeps the text as typed.
        std::string text = python_scintilla->text().toStdString();
        run_script([&](const scripting::StopAsked& stop_asked) {
            return scripting::run_python_page(text, sig, logger_name, stop_asked);
        });
        // The page shows the text as it ran, tabs made blanks.
        python_scintilla->setText(QString::fromStdString(text));
    };
    return op;
}

} // namespace orv::dialogs
