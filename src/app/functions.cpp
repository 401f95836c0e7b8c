/*
 * Turns the window's menu and dialog commands into file reads, file writes and edits on the view.
 * Opening runs from the question about unsaved changes to a read, and only a successful read
 * replaces the view's signals, its file name and the watched path. Saving looks up a writer by
 * file name, settles the signals, and pauses the watch on the target during the write. A change on
 * disk comes back through on_file_changed to a box whose answer reopens or compares the file. The
 * view's file name ties these paths together: it decides what is saved, what is watched and which
 * notices count.
 */
#include "app/functions.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QTimer>

#include "app/form.h"
#include "app/plugin_commands.h"
#include "base/error_report.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/prompt.h"
#include "dialogs/add_signal_dialog.h"
#include "dialogs/data_view_dialog.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/info_dialog.h"
#include "dialogs/jump_dialog.h"
#include "dialogs/print_dialog.h"
#include "dialogs/screenshot.h"
#include "dialogs/script_stop_scope.h"
#include "dialogs/set_period_dlg.h"
#include "dialogs/shift_dialog.h"
#include "dialogs/signal_editor_binary.h"
#include "dialogs/signal_list_dialog.h"
#include "dialogs/signal_options_dialog.h"
#include "dialogs/threshold_dialog.h"
#include "dialogs/view_widget.h"
#include "dialogs/view_widget_spectrum.h"
#include "dialogs/xy_view_widget.h"
#include "formats/file_manager.h"
#include "formats/plugin_action_manager.h"
#include "view/sig_view.h"
#include "view/wait_cursor.h"

namespace orv::app {

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return log::root();
}

// Equal text settles the common case without asking the disk, also for a file that has just been
// deleted. The QFileInfo comparison catches one file spelled two ways, such as a relative and an
// absolute path.
bool same_file(const QString& a, const QString& b) {
    return a == b || QFileInfo(a) == QFileInfo(b);
}

// A length or period change the signals cannot take (too few steps, too many for the memory):
// nothing has changed, and the user is told why.
void refuse_change(QWidget* parent, const ValueError& e) {
    logger()->info("change refused: {}", e.what());
    prompt().warning(parent, QStringLiteral("orvalis"), QString::fromStdString(e.what()));
}

} // namespace

Functions::Functions(Form* form, view::SigView* view)
    : QObject(form)
    , form_(form)
    , view_(view)
    , opened_file_(form, form)
    , watch_(new QFileSystemWatcher(form))
    , run_dialog_([](QDialog& dialog) { return dialog.exec(); })
    , recheck_(new QTimer(this)) {
    connect(watch_, &QFileSystemWatcher::fileChanged, this, &Functions::on_file_changed);
    // An editor may replace a file by deleting and writing it again: look again a little later,
    // without holding up the window.
    recheck_->setSingleShot(true);
    // Starting a running timer begins the 500 ms again, so several deletion notices in a row lead
    // to one check, half a second after the last of them.
    recheck_->setInterval(500);
    connect(recheck_, &QTimer::timeout, this, &Functions::recheck_deleted);
    // The registry (with the built-in writers) exists from the first command on.
    (void)formats::FileManager::instance();
    view_->load_allsig(dialogs::make_dummy());
}

Functions::~Functions() = default;

// Reading (opened_file_) and writing (registry()) must know the same formats, so both get the
// pointer. It is not owned here and must stay valid as long as it is set; an add-signal dialog
// takes it when it is made, so one already open keeps the earlier registry.
void Functions::set_registry(const formats::FileManager* registry) {
    registry_ = registry;
    opened_file_.set_registry(registry);
}

const formats::FileManager& Functions::registry() const {
    return registry_ != nullptr ? *registry_ : formats::FileManager::instance();
}

// --- Opening ---------------------------------------------------------------------------------

void Functions::dlg_file_open(const QString& directory) {
    const FileAnswer answer = dialogs::dialog_fileopen(form_, directory, registry());
    // No path and an empty path both count as no choice, and the view stays as it is.
    if (answer.path && !answer.path->isEmpty()) {
        file_open(*answer.path);
    }
}

void Functions::file_open(const QString& filename) {
    if (form_->view == nullptr) {
        return;
    }
    if (!filename.isEmpty()) {
        // With a.csv in the window, opening a.csv again asks "before reloading a.csv?", while
        // b.csv asks "before opening b.csv?". An empty name skips the question, since there is no
        // file to name in it.
        const QString doing =
            is_views_file(filename) ? QStringLiteral("reloading %1") : QStringLiteral("opening %1");
        if (!unsaved_changes_resolved(doing.arg(QFileInfo(filename).fileName()))) {
            return;
        }
    }
    replace_with_file(filename);
}

// Asks nothing, so a caller must have dealt with unsaved changes first: file_open does it with its
// question, show_changed_box with the text of its box. Everything up to the successful read leaves
// the view and its watch alone.
void Functions::replace_with_file(const QString& filename) {
    if (form_->view == nullptr) {
        return;
    }
    if (!filename.isEmpty()) {
        // Listed before the read, so a file that then fails to read is in the recent list too.
        form_->add_to_recent(filename);
    }
    const std::optional<formats::SignalFile> file = opened_file_.fileopen(filename);
    if (!file) {
        return;
    }
    // The old watch ends only now, after the read has succeeded; a failed read returns above and
    // the old file stays watched.
    stop_watching();
    view_->load_allsig(*file->all_sig);
    // A reference into the view: the name and size written here land in the view's own record, so
    // it is taken after the new signals are loaded.
    model::Cinfo& info = view_->fileinfo();
    info.filename = filename.toStdString();
    info.filesize = file->filesize;
    view_->setfilename(filename, false);
    // The readouts still show the old file's cursor and period: refresh them.
    form_->update_time(view_->actualstep());
    // Comes after setfilename, because on_file_changed compares a path with the view's name and
    // drops the watch on one that does not match.
    watch_file(filename);
}

void Functions::file_open_append(const QString& filename) {
    if (form_->view == nullptr) {
        return;
    }
    std::optional<formats::SignalFile> file = opened_file_.fileopen(filename);
    if (!file) {
        return;
    }
    // Both sides must be final before the dialog gets them, the view's signals here and the new
    // file's on the next line.
    view_->settle_signals();
    file->all_sig->finish_loading();
    // The user picks the signals to append in the selection dialog.
    selectdlg_ = new dialogs::SignalSelectDialog(form_, view_, file->all_sig, {this, this, this});
    // Closing deletes the dialog, and selectdlg_ is a QPointer, so it turns null by itself and
    // select_dialog() does not hand out a dead pointer.
    selectdlg_->setAttribute(Qt::WA_DeleteOnClose);
}

void Functions::dlg_openfiletocompare() {
    const FileAnswer answer = dialogs::dialog_fileopen(form_, {}, registry());
    if (answer.path && !answer.path->isEmpty()) {
        openfiletocompare(*answer.path);
    }
}

// Adds to the view instead of replacing it, so there is no question about unsaved changes, and the
// window's watch is left on its own file.
void Functions::openfiletocompare(const QString& filename) {
    if (form_->view == nullptr) {
        return;
    }
    const std::optional<formats::SignalFile> file = opened_file_.fileopen(filename);
    if (file) {
        // Signals are paired by name and kind: both files' signals must be final.
        view_->settle_signals();
        file->all_sig->finish_loading();
        view_->add_to_compare(*file->all_sig);
        // The compare may have resampled the view.
        form_->update_time(view_->actualstep());
    }
}

// Does nothing in a window without a file name. Going through file_open means that a modified
// window asks before its changes are replaced.
void Functions::reload_openedfile() {
    if (view_->filename()) {
        // A copy: saving the changes under another name first changes the window's file name,
        // and the file to reload is the one shown now.
        const QString filename = *view_->filename();
        file_open(filename);
    }
}

// The caller may replace the signals only on true. A cancelled Save As or a failed write gives
// false just as Cancel does, so the changes stay in the window.
bool Functions::unsaved_changes_resolved(const QString& doing, SaveTo save) {
    if (form_->view == nullptr || !view_->modified()) {
        return true;
    }
    MessageRequest request;
    request.parent = form_;
    request.icon = MessageIcon::Warning;
    request.title = QStringLiteral("Document Modified");
    const bool other_file = save == SaveTo::OtherFile;
    // The three texts go in with one arg() call, which fills the places in a single pass, so a
    // "%1" inside a file name is not taken for a place. For "opening b.csv" the text reads "save
    // them before opening b.csv?"; with OtherFile and "reopening a.csv" it reads "save them in
    // another file before reopening a.csv?" and adds the sentence about saving over the file.
    request.text = QStringLiteral("The signals in this window have unsaved changes.\nDo you want "
                                  "to save them%1 before %2?%3\nDiscard loses all your changes.")
                       .arg(other_file ? QStringLiteral(" in another file") : QString(), doing,
                            other_file ? QStringLiteral(" Saving over the changed file would "
                                                        "lose its new contents.")
                                       : QString());
    request.buttons = {other_file ? ButtonDef(Button::Save, QStringLiteral("Save As..."))
                                  : ButtonDef(Button::Save),
                       Button::Discard, Button::Cancel};
    request.default_button = Button::Save;
    const Button answer = prompt().message(request);
    if (answer == Button::Discard) {
        return true;
    }
    // Save alone reaches save_changes; Cancel ends here with false and nothing is written.
    return answer == Button::Save && save_changes(save);
}

bool Functions::save_changes(SaveTo save) {
    const std::optional<QString> name = view_->filename();
    // A window without a name also goes to savefile, which turns to Save As itself. Testing the
    // name first keeps the writer lookup from reading an empty optional.
    if (save == SaveTo::WindowsFile && (!name || registry().f2save(name->toStdString()))) {
        return savefile();
    }
    // WindowsFile gets here only with a name whose format has no writer, so reading the name is
    // valid. OtherFile goes to Save As without this message.
    if (save == SaveTo::WindowsFile) {
        logger()->info("{} cannot be written in its format: saving with Save As",
                       name->toStdString());
    }
    return dlg_savefileas();
}

// --- Saving ----------------------------------------------------------------------------------

bool Functions::write_file(const QString& filename, const model::SignalContainer& container) {
    const std::string name = filename.toStdString();
    const std::optional<formats::Writer> writer = registry().f2save(name);
    if (!writer) {
        logger()->error("Cannot save to this fileformat: {}", name);
        return false;
    }
    // Our own write must not look like another program's change of the watched file.
    QStringList paused;
    // The watcher must be given its own spelling of the path, which may differ from the name being
    // written, so the matching entries are collected instead of using filename.
    for (const QString& watched : watch_->files()) {
        if (same_file(watched, filename)) {
            paused << watched;
        }
    }
    if (!paused.isEmpty()) {
        watch_->removePaths(paused);
    }
    // A failed write is noted and not returned at once, so that the paused watch is put back below
    // in either case.
    bool ok = true;
    try {
        (*writer)(container, name);
    } catch (...) {
        log::exception(logger(), log::Level::Error, "Cannot save " + name,
                       std::current_exception());
        ok = false;
    }
    if (!paused.isEmpty()) {
        // A replaced file is a new file: watch it afresh.
        watch_->addPaths(paused);
    }
    return ok;
}

bool Functions::savefile() {
    if (!view_->filename()) {
        return dlg_savefileas();
    }
    const QString filename = *view_->filename();
    const view::WaitCursor wait;
    // Save does not turn to Save As by itself here. save_changes makes the same lookup beforehand,
    // so the question about unsaved changes takes the Save As route instead of ending on this
    // return.
    if (!registry().f2save(filename.toStdString())) {
        logger()->warn("Cannot save to this fileformat. Use SaveAs.");
        return false;
    }
    // Settled before the signals are unloaded, so that the writer gets the final ones.
    view_->settle_signals();
    if (!write_file(filename, view_->unload_allsig())) {
        return false;
    }
    // Watched from now on also when the watch was lost (another program deleted the file).
    watch_file(filename);
    logger()->info("save  {}", filename.toStdString());
    view_->setfilename(std::nullopt, false);
    form_->add_to_recent(filename);
    return true;
}

bool Functions::dlg_savefileas() {
    // The dialog starts beside the current file: "/data/run.csv" gives "/data". Without a name the
    // directory is left empty.
    const QString directory = view_->filename() ? QFileInfo(*view_->filename()).path() : QString();
    const FileAnswer answer =
        dialogs::dialog_saveas(form_, directory, dialogs::save_filters(registry()));
    if (!answer.path || answer.path->isEmpty()) {
        return false;
    }
    const QString filename = *answer.path;
    // Made after the dialog has closed, so the wait cursor covers the settling and the write, and
    // it ends on each return below.
    const view::WaitCursor wait;
    view_->settle_signals();
    const model::SignalContainer all = view_->unload_allsig();
    // Looked up for the log line alone. write_file makes its own lookup and reports a format that
    // cannot be written.
    const std::optional<formats::WriterExt> writer = registry().writer_ext(filename.toStdString());
    if (writer) {
        logger()->info("save_as {}({})", writer->repr(), filename.toStdString());
    }
    if (!write_file(filename, all)) {
        return false;
    }
    // The window takes the new name only once the write has succeeded; after a failure it keeps
    // its old name and the watch on the old file.
    view_->setfilename(filename, false);
    // The old file is no longer the window's: only the new one is watched.
    watch_file(filename);
    form_->add_to_recent(filename);
    return true;
}

// "/data/run.1.csv" has its last slash at 5 and its last dot at 11, so the cut leaves
// "/data/run.1" and the result is "/data/run.1_export". Only the last extension goes; the
// directory stays, so the suggestion lies beside the original.
QString Functions::export_name(const QString& filename) {
    const int slash = static_cast<int>(filename.lastIndexOf('/'));
    int dot = static_cast<int>(filename.lastIndexOf('.'));
    // Dots that begin the file name do not start an extension (".hidden").
    int first = slash + 1;
    while (first < filename.size() && filename[first] == '.') {
        ++first;
    }
    // A last dot before the name proper is no extension, so the whole text is kept. In
    // "/my.dir/run" the dot is at 3 and the name starts at 8; in ".hidden" the dot is at 0 and
    // first has moved to 1; without a dot the index is -1.
    if (dot < first) {
        dot = static_cast<int>(filename.size());
    }
    return filename.left(dot) + QStringLiteral("_export");
}

void Functions::export_selected(const std::vector<model::SignalPtr>& chosen) {
    if (chosen.empty()) {
        return;
    }
    // The settled list replaces the chosen one from here on, so the export writes the file's final
    // signals.
    const std::vector<model::SignalPtr> selected = view_->settle_signals(chosen);
    const QString suggestion = view_->filename() ? export_name(*view_->filename()) : QString();
    const FileAnswer answer = dialogs::dialog_saveas(
        form_, suggestion, dialogs::save_filters(registry()), QStringLiteral("Export as"));
    if (!answer.path || answer.path->isEmpty()) {
        return;
    }
    const QString filename = *answer.path;
    const view::WaitCursor wait;
    logger()->info("export to {}", filename.toStdString());
    // A container of its own holds just the chosen signals, and it is given the view's period so
    // that the export has the same time base.
    model::SignalContainer container;
    container.set_period(view_->period());
    for (const model::SignalPtr& sig : selected) {
        container.add_signal(sig);
    }
    // The result is not needed: write_file has logged a failure itself, and an export changes
    // neither the window's file name nor the recent list.
    write_file(filename, container);
}

// --- Dialogs and edits -----------------------------------------------------------------------

void Functions::dlg_project_info() {
    auto* dialog = new dialogs::InfoDialog(form_, view_->get_sim_info(), view_->filename());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
}

void Functions::dlg_jump_to() {
    if (form_->view == nullptr) {
        return;
    }
    auto* dialog = new dialogs::JumpDialog(form_, view_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void Functions::dlg_set_lenght() {
    DoubleInputRequest request;
    request.parent = form_;
    request.title = QStringLiteral("set new waveform lenght");
    request.label = QStringLiteral("seconds");
    request.value = view_->get_lenght();
    request.minimum = 0;
    request.decimals = 1;
    const std::optional<double> seconds = prompt().double_input(request);
    if (!seconds) {
        return;
    }
    // Asked for only after a length was entered, so a cancelled input leaves the lock alone. What
    // counts is locked() afterwards: a view still locked ends the command without a change.
    view_->dlg_unlock();
    if (view_->locked()) {
        return;
    }
    try {
        view_->set_lenght(std::nullopt, *seconds);
    } catch (const ValueError& e) {
        refuse_change(form_, e);
        return;
    }
    // A shorter length may have moved the cursor back to the start.
    form_->update_time(view_->actualstep());
}

void Functions::dlg_signal_editor(const std::vector<model::SignalPtr>& selected) {
    // All checks below use the settled list, since the row and the open editor must be looked up
    // for the very signal the new editor would get. The checks for several and for none must come
    // before signals[0] is read.
    const std::vector<model::SignalPtr> signals =
        view_->settle_signals(selected.empty() ? view_->twselected() : selected);
    if (signals.size() > 1) {
        prompt().warning(form_, QStringLiteral("orvalis"),
                         QStringLiteral("cannot edit more than one signal !"));
        return;
    }
    if (signals.empty()) {
        prompt().warning(form_, QStringLiteral("orvalis"),
                         QStringLiteral("no signal names selected"));
        return;
    }
    // The editor works on the signal's row (its graph cell shows the span).
    if (view_->get_graphwidget(signals[0]) == nullptr) {
        prompt().warning(form_, QStringLiteral("orvalis"),
                         QStringLiteral("%1 has no row in the table (it is hidden): show it to "
                                        "edit it.")
                             .arg(QString::fromStdString(signals[0]->name())));
        return;
    }
    // One editor per signal: a second request brings the open one forward.
    if (dialogs::AbstractSignalEditor* open =
            dialogs::AbstractSignalEditor::editor_of(signals[0])) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    QDialog* editor = dialogs::make_signal_editor(form_, signals[0], view_);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->show();
}

namespace {

// A non-modal dialog made per use: deleted when closed, shown at once.
void show_dialog(QDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

} // namespace

void Functions::dlg_sig_properties(const std::vector<model::SignalPtr>& chosen) {
    // A rename must reach the file's final signal.
    const std::vector<model::SignalPtr> selected =
        chosen.size() == 1 ? view_->settle_signals(chosen) : chosen;
    // An empty list passes this test and fails the next, so nothing opens and no box comes up.
    if (selected.size() > 1) {
        prompt().information(form_, QStringLiteral("orvalis"),
                             QStringLiteral("multiple signals selected!\nThis is not implemented"));
        return;
    }
    if (selected.size() == 1 && form_->view != nullptr) {
        show_dialog(new dialogs::SignalOptionsDialog(form_, view_, selected[0]));
    }
}

void Functions::dlg_threshold(const std::vector<model::SignalPtr>& chosen) {
    const std::vector<model::SignalPtr> selected = view_->settle_signals(chosen);
    // Must stand before selected[0] is read. The test for a binary signal looks at that first
    // signal, while the dialog is given the whole list.
    if (selected.empty() || form_->view == nullptr) {
        return;
    }
    if (selected[0]->isdigital()) {
        prompt().warning(form_, QStringLiteral("orvalis"),
                         QStringLiteral("A threshold needs an analog signal: %1 is binary.")
                             .arg(QString::fromStdString(selected[0]->name())));
        return;
    }
    show_dialog(new dialogs::ThresholdDialog(form_, selected, view_));
}

void Functions::dlg_shift(const std::vector<model::SignalPtr>& chosen) {
    const std::vector<model::SignalPtr> selected = view_->settle_signals(chosen);
    // An empty list is not turned away here, unlike in dlg_threshold and dlg_data_view, because
    // the shift dialog takes it as every signal.
    if (form_->view == nullptr) {
        return;
    }
    show_dialog(new dialogs::ShiftDialog(form_, selected, view_));
}

void Functions::dlg_data_view(const std::vector<model::SignalPtr>& chosen) {
    const std::vector<model::SignalPtr> selected = view_->settle_signals(chosen);
    if (selected.empty() || form_->view == nullptr) {
        return;
    }
    show_dialog(new dialogs::DataViewDialog(form_, view_, selected[0]));
}

void Functions::dlg_signal_list() {
    if (form_->view != nullptr) {
        show_dialog(new dialogs::SignalListDialog(form_, view_, {this, this, this}));
    }
}

void Functions::dlg_add_signal() {
    if (form_->view == nullptr) {
        return;
    }
    view_->settle_signals();
    // A second call while a dialog is open makes another one, and addsdlg_ then points at the
    // newer. As a QPointer it turns null when that dialog is deleted on closing.
    addsdlg_ = new dialogs::AddSignalDialog(form_, view_, {this, this, this});
    addsdlg_->set_registry(registry_);
    show_dialog(addsdlg_);
}

std::vector<widgets::PluginEntry>
Functions::plugin_entries(const std::vector<model::SignalPtr>& selected) {
    std::vector<widgets::PluginEntry> entries;
    // Sets the context once while the menu is built, before the entries are listed; an entry run
    // during loading sets it again.
    plugin::set_menu_context(view_, window_hooks(form_), selected);
    for (const auto& action : formats::PluginActionManager::instance().actions()) {
        // A menu entry that never returns can be stopped from the window.
        auto run = [this, window = QPointer<Form>(form_), trigger = action->trigger, selected] {
            // Signals may have been replaced since the menu was built only while a file is
            // loading. Otherwise the context is left alone and the entry runs with the last one
            // set.
            if (window != nullptr && view_->allsig().loading_file()) {
                // The entry sees the file's final signals.
                plugin::set_menu_context(view_, window_hooks(form_),
                                         view_->settle_signals(selected));
            }
            // A named object, so that it lasts until trigger() has returned or thrown; a temporary
            // would be gone before the entry starts.
            const dialogs::ScriptStopScope stop(window, QStringLiteral("The plug-in's entry"));
            trigger();
        };
        entries.push_back({QString::fromStdString(action->text),
                           QString::fromStdString(action->icon), std::move(run)});
    }
    return entries;
}

void Functions::set_period_dlg() {
    change_period(false);
}

void Functions::resample_dlg() {
    change_period(true);
}

// Both period commands end here and differ in the label and in the call on the view. The dialog is
// a local object, so its period can still be read after it has closed.
void Functions::change_period(bool resample) {
    dialogs::SetPeriodDlg dialog(form_, view_);
    if (resample) {
        dialog.label->setText(QStringLiteral("set new period and resample"));
    }
    if (run_dialog_(dialog) != QDialog::Accepted) {
        return;
    }
    view_->dlg_unlock();
    if (view_->locked()) {
        return;
    }
    try {
        // Its scope is the try block: when the view refuses the period, the wait cursor is gone
        // before refuse_change shows its box.
        const view::WaitCursor wait;
        if (resample) {
            view_->resample(dialog.period());
        } else {
            view_->set_period(dialog.period());
        }
    } catch (const ValueError& e) {
        refuse_change(form_, e);
        return;
    }
    // Resampling to fewer steps may leave the cursor past the end: keep it on the last step.
    if (view_->actualstep() >= view_->nbsteps()) {
        view_->set_actualstep(view_->nbsteps() - 1);
    }
    view_->set_zoom();
    form_->update_time(view_->actualstep());
}

// --- Pictures and printing -------------------------------------------------------------------

void Functions::dlg_screenshot(const std::vector<model::SignalPtr>& chosen) {
    const std::vector<model::SignalPtr> selected = view_->settle_signals(chosen);
    if (form_->view == nullptr) {
        return;
    }
    auto* dialog = new dialogs::Screenshot(form_, view_, selected);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void Functions::dlg_print_me() {
    if (form_->view == nullptr) {
        return;
    }
    // The try block covers the settling, the making of the dialog and its whole modal run, so an
    // exception from printing is logged and does not reach the event loop.
    try {
        view_->settle_signals();
        dialogs::PrintDialog dialog(form_, view_, view_->filename().value_or(QString()),
                                    file_opener_);
        dialog.exec();
    } catch (...) {
        log::exception(logger(), log::Level::Error, "Cannot print", std::current_exception());
    }
}

// --- Plot windows ----------------------------------------------------------------------------

void Functions::show_plot(const char* what, const std::function<QWidget*()>& make) {
    // The window is made inside the try block, which is why callers pass a function and not a
    // finished widget: an exception from its constructor is caught here too. The function runs
    // before this call returns, so callers may capture their locals by reference. The text in what
    // ends the log line, as in "Cannot open the X-Y plot".
    try {
        const view::WaitCursor wait;
        QWidget* window = make();
        window->show();
    } catch (...) {
        log::exception(logger(), log::Level::Error, std::string("Cannot open the ") + what,
                       std::current_exception());
    }
}

void Functions::dlg_show_pyplot(const std::vector<model::SignalPtr>& chosen) {
    const std::vector<model::SignalPtr> selected = view_->settle_signals(chosen);
    if (selected.empty()) {
        return;
    }
    show_plot("time plot", [&] {
        return new dialogs::ViewWidget(form_, selected, view_->get_stepsmarkers(),
                                       view_->filename().value_or(QString()));
    });
}

void Functions::dlg_show_pyplotxy(const std::vector<model::SignalPtr>& chosen) {
    const std::vector<model::SignalPtr> selected = view_->settle_signals(chosen);
    if (selected.empty()) {
        return;
    }
    show_plot("X-Y plot", [&] { return new dialogs::XYViewWidget(form_, selected); });
}

void Functions::dlg_show_pyplotspectrum(const std::vector<model::SignalPtr>& chosen) {
    const std::vector<model::SignalPtr> selected = view_->settle_signals(chosen);
    if (selected.empty()) {
        return;
    }
    show_plot("spectrum", [&] { return new dialogs::ViewWidget_spectrum(form_, selected); });
}

// --- View files ------------------------------------------------------------------------------

QString Functions::view_file() const {
    return view_->filename() ? *view_->filename() + QStringLiteral(".ini") : QString();
}

void Functions::save_view() {
    const QString path = view_file();
    if (path.isEmpty()) {
        logger()->warn("Save the signals to a file first: the view is stored beside it.");
        return;
    }
    try {
        view_->save_view(path);
    } catch (...) {
        log::exception(logger(), log::Level::Error, "Cannot save the view " + path.toStdString(),
                       std::current_exception());
    }
}

void Functions::restore_view() {
    const QString path = view_file();
    if (path.isEmpty()) {
        logger()->warn("No file is open: there is no stored view to restore.");
        return;
    }
    // Tested beforehand so that a missing view file gets a box naming it; other failures to
    // restore go to the log.
    if (!QFileInfo::exists(path)) {
        prompt().warning(form_, QStringLiteral("Upps.."),
                         QStringLiteral("%1\nFile with stored view is missing.").arg(path),
                         {Button::Close});
        return;
    }
    try {
        view_->restore_view(path);
    } catch (...) {
        log::exception(logger(), log::Level::Error, "Cannot restore the view " + path.toStdString(),
                       std::current_exception());
    }
}

// --- The file watcher ------------------------------------------------------------------------

QStringList Functions::watched_files() const {
    return watch_->files();
}

bool Functions::is_watched(const QString& path) const {
    const QStringList files = watch_->files();
    return std::any_of(files.begin(), files.end(),
                       [&path](const QString& watched) { return same_file(watched, path); });
}

bool Functions::is_views_file(const QString& path) const {
    // A window without a file name matches no path, so notices and rechecks end early there.
    return view_->filename() && same_file(path, *view_->filename());
}

void Functions::stop_watching() {
    const QStringList files = watch_->files();
    // Qt prints a warning when removePaths gets an empty list.
    if (!files.isEmpty()) {
        watch_->removePaths(files);
    }
}

void Functions::watch_file(const QString& path) {
    const QStringList files = watch_->files();
    // The right watch is kept as it is. Qt drops a deleted file from its list, so after a deletion
    // the list is empty, the test fails and the path is added again.
    if (files.size() == 1 && same_file(files.front(), path)) {
        return;
    }
    stop_watching();
    watch_->addPath(path);
}

// Sorts a notice into three cases: a path that is not the view's loses its watch, a missing file
// is looked for again later, and a file that is there gets its watch renewed and then perhaps the
// box.
void Functions::on_file_changed(const QString& path) {
    if (!is_views_file(path)) {
        // Left over from a file the window no longer shows.
        if (watch_->files().contains(path)) {
            watch_->removePath(path);
        }
        return;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        if (!changed_box_open_) {
            // The timer's signal carries no argument, so the path waits in this member. A later
            // deletion overwrites it and restarts the wait.
            recheck_path_ = path;
            recheck_->start();
        }
        return;
    }
    // A file replaced by renaming another over it is no longer watched: watch it again, so
    // that its next change is noticed too. Only watched paths are notified.
    if (!watch_->files().contains(path)) {
        watch_->addPath(path);
    }
    // One box at a time. An empty file is often a write that has just begun; its contents bring
    // another notice, which arrives because the watch was renewed above.
    if (changed_box_open_ || info.size() == 0) {
        return;
    }
    show_changed_box(path);
}

void Functions::recheck_deleted() {
    const QString path = recheck_path_;
    // The window may have opened or saved another file during the wait, and that file's watch must
    // not be replaced by this older path.
    if (!is_views_file(path)) {
        return;
    }
    if (QFileInfo::exists(path)) {
        watch_file(path);
    } else {
        logger()->debug("File does not exists: {}", path.toStdString());
    }
}

void Functions::show_changed_box(const QString& path) {
    // Set before the box is shown and cleared when it is answered. The box does not block, so
    // further notices arrive meanwhile, and this flag keeps them from opening a second one.
    changed_box_open_ = true;
    MessageRequest request;
    request.parent = form_;
    request.icon = MessageIcon::Question;
    request.title = QStringLiteral("Reload?");
    const QString name = QFileInfo(path).fileName();
    request.text = QStringLiteral("%1 has been changed.").arg(name);
    // On a modified window this box is also the question about its changes, so that one question
    // is asked: it says that Reopen discards them, and Reopen then goes ahead. It offers no Save:
    // saving over the file would lose the contents that are to be reopened.
    const bool warned = view_->modified();
    if (warned) {
        request.text += QStringLiteral("\nReopening it discards the unsaved changes in this "
                                       "window; diff (compare) keeps them.");
    }
    request.buttons = {
        ButtonDef(Button::Custom1, QStringLiteral("diff (compare)"), ButtonRole::Accept),
        ButtonDef(Button::Cancel), ButtonDef(Button::Open, QStringLiteral("Reopen"))};
    // When Reopen would discard changes, pressing Enter must not do it, so Cancel is the default
    // then.
    request.default_button = warned ? Button::Cancel : Button::Open;
    // The answer acts on the file the box names, also when the window has been saved under
    // another name since the box came up.
    prompt().message_async(request, [this, path, name, warned](Button button) {
        changed_box_open_ = false;
        if (button == Button::Open) {
            // Changes made while the box was open have not been asked about yet.
            if (warned || unsaved_changes_resolved(QStringLiteral("reopening %1").arg(name),
                                                   SaveTo::OtherFile)) {
                // Not file_open, which would ask about the same changes a second time.
                replace_with_file(path);
            }
        } else if (button == Button::Custom1) {
            openfiletocompare(path);
        }
    });
}

} // namespace orv::app
