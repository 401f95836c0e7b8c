#pragma once
// The command layer of one main window: opening, reloading, comparing, appending, saving and
// exporting files, the length and period commands, jump, view files and file information. It
// also watches the open file on disk and offers to reopen or compare when another program
// changes it. It holds no signal data: the data lives in the view's container.

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "dialogs/add_signal_dialog.h"
#include "dialogs/cfile.h"
#include "formats/signal_file.h"
#include "model/abstract_signal.h"
#include "widgets/cell_commands.h"
#include "widgets/plot_commands.h"
#include "widgets/signal_commands.h"

class QDialog;
class QFileSystemWatcher;
class QTimer;

namespace orv::formats {
class FileManager;
}
namespace orv::view {
class SigView;
}

namespace orv::app {

class Form;

class Functions : public QObject,
                  public widgets::CellCommands,
                  public widgets::PlotCommands,
                  public widgets::SignalCommands {
    Q_OBJECT

public:
    // Loads the dummy signals into the view, so a new window is never empty.
    Functions(Form* form, view::SigView* view);
    ~Functions() override;

    // Where the question about unsaved changes saves them: the window's file (Save As when the
    // window has none or its format cannot be written), or always a file the user names.
    enum class SaveTo { WindowsFile, OtherFile };

    // Files.
    void dlg_file_open(const QString& directory = {});
    // Opens a file as the view's new contents; a failed read leaves the view as it was. A
    // modified window asks first (`unsaved_changes_resolved`), before the file is read.
    void file_open(const QString& filename);
    // Reads a file and offers its signals for appending in the selection dialog (the Shift
    // drop).
    void file_open_append(const QString& filename);
    void dlg_openfiletocompare();
    void openfiletocompare(const QString& filename);
    void reload_openedfile();
    // Save and Save As: true when the signals were written.
    bool savefile();
    bool dlg_savefileas();
    // Before the view's signals are replaced or the window closes: a modified window asks
    // whether to save its changes first (Save / Discard / Cancel); `doing` ends the question
    // ("... before reloading a.csv?"). True when it may go on: nothing was modified, Discard, or
    // Save and the save succeeded.
    bool unsaved_changes_resolved(const QString& doing, SaveTo save = SaveTo::WindowsFile);
    void export_selected(const std::vector<model::SignalPtr>& selected) override;

    // Dialogs and edits.
    void dlg_project_info();
    void dlg_set_lenght();
    void dlg_jump_to() override;
    // An empty list means the table selection.
    void dlg_signal_editor(const std::vector<model::SignalPtr>& selected) override;
    // Exactly one signal: its options dialog; several: a box saying so.
    void dlg_sig_properties(const std::vector<model::SignalPtr>& selected) override;
    // The threshold dialog of the first signal, refused for a binary one.
    void dlg_threshold(const std::vector<model::SignalPtr>& selected) override;
    // The shift dialog; an empty list shifts every signal of the view.
    void dlg_shift(const std::vector<model::SignalPtr>& selected) override;
    // The data view of the first signal.
    void dlg_data_view(const std::vector<model::SignalPtr>& selected) override;
    // The signal list over the view's signals.
    void dlg_signal_list();
    // The add-signal dialog, kept in `addsdlg` while it is open.
    void dlg_add_signal();
    dialogs::AddSignalDialog* addsdlg() const { return addsdlg_; }
    // The context-menu entries plug-ins registered, for these signals.
    std::vector<widgets::PluginEntry>
    plugin_entries(const std::vector<model::SignalPtr>& selected) override;
    void set_period_dlg();
    void resample_dlg();
    // Runs the plug-in package's plugin_main with the view (plugin_commands.cpp).
    void run_plugin();

    // Pictures and printing.
    void dlg_screenshot(const std::vector<model::SignalPtr>& selected) override;
    // The print dialog, then the view's signals on paper or in a file; failures are reported.
    void dlg_print_me();
    // Plot windows of the given signals (nothing for an empty list): the time plot with the
    // view's file markers and its file name as title, the X-Y plot and the spectrum.
    void dlg_show_pyplot(const std::vector<model::SignalPtr>& selected) override;
    void dlg_show_pyplotxy(const std::vector<model::SignalPtr>& selected) override;
    void dlg_show_pyplotspectrum(const std::vector<model::SignalPtr>& selected) override;

    // The view file: the signal file's path with ".ini" appended.
    void save_view();
    void restore_view();

    // The file watcher: it watches only the view's file. A box about a changed file names it
    // and its answer acts on that same file.
    void on_file_changed(const QString& path);
    bool file_changed_box_open() const { return changed_box_open_; }
    QStringList watched_files() const;
    void stop_watching();

    // The selection dialog of the last Shift drop, while it is open.
    dialogs::SignalSelectDialog* select_dialog() const { return selectdlg_; }

    dialogs::Cfile& opened_file() { return opened_file_; }
    // For tests: how modal dialogs of the commands are run (default: exec()).
    void set_dialog_runner(std::function<int(QDialog&)> runner) { run_dialog_ = std::move(runner); }
    // For tests: what opens a printed file (default: the desktop's default application).
    void set_file_opener(std::function<void(const QString&)> opener) {
        file_opener_ = std::move(opener);
    }
    // For tests: another registry than the program's.
    void set_registry(const formats::FileManager* registry);
    const formats::FileManager& registry() const;

    // "run.csv" -> "run.csv.ini"; empty without a file name.
    QString view_file() const;
    // The export suggestion: the file name without its extension, then "_export".
    static QString export_name(const QString& filename);

private:
    // Reads a file and makes it the view's contents, without asking.
    void replace_with_file(const QString& filename);
    // The save of the question about unsaved changes; true when the signals were written.
    bool save_changes(SaveTo save);
    // Writes the view's signals (or `container`) with the registry's writer for `filename`;
    // false when the write failed (reported in the message window).
    bool write_file(const QString& filename, const model::SignalContainer& container);
    // Makes `path` the one watched file.
    void watch_file(const QString& path);
    bool is_watched(const QString& path) const;
    // Whether `path` names the view's file.
    bool is_views_file(const QString& path) const;
    // A deleted file, looked for again: watched again when it is back and still the view's.
    void recheck_deleted();
    void show_changed_box(const QString& path);
    // The set-period dialog, then the new period for the same steps, or (resampling) for the
    // same duration.
    void change_period(bool resample);
    // Makes a plot window under a wait cursor and shows it; a failure is logged with its trace.
    void show_plot(const char* what, const std::function<QWidget*()>& make);

    Form* form_;
    view::SigView* view_;
    dialogs::Cfile opened_file_;
    QFileSystemWatcher* watch_;
    bool changed_box_open_ = false;
    QPointer<dialogs::SignalSelectDialog> selectdlg_;
    QPointer<dialogs::AddSignalDialog> addsdlg_;
    std::function<int(QDialog&)> run_dialog_;
    QTimer* recheck_;
    QString recheck_path_;
    std::function<void(const QString&)> file_opener_;
    const formats::FileManager* registry_ = nullptr;
};

} // namespace orv::app
