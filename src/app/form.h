#pragma once
// The main window: owns the window's view, command layer, ruler, signal table, scroll bar,
// status readouts, tool bar with the time-difference button, the recent-files menu and the
// progress dialog of file loading. It binds the menu actions to the command layer or to its
// own handlers and handles the main-window keys, file drops and the close request.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include "app/main_window_form.h"
#include "dialogs/cfile.h"
#include "view/view_ports.h"

class QLabel;
class QProgressBar;
class QProgressDialog;
class QToolButton;

namespace orv::view {
class BackgroundLoad;
class SigView;
} // namespace orv::view
namespace orv::widgets {
class MeasurePanel;
class RulerWidget;
class TimediffButton;
} // namespace orv::widgets

namespace orv::app {

class Functions;
class Navigator;

class Form : public QMainWindow, public view::FormPort, public dialogs::ProgressHost {
    Q_OBJECT

public:
    static constexpr int MAX_RECENT = 20;

    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    // The window's view; null after the window has closed.
    view::SigView* view = nullptr;
    // The window's command layer.
    Functions* fun = nullptr;
    Ui_MainWindow ui;
    widgets::RulerWidget* ruler = nullptr;
    QLabel* label_step = nullptr;
    QLabel* label_period = nullptr;
    QLabel* label_time = nullptr;
    QLabel* label_timehms = nullptr;
    QLabel* label_mod = nullptr;
    widgets::TimediffButton* tdiffbutton = nullptr;
    QLabel* tdiff_label = nullptr;
    // The "Measurements" dock (Window menu), hidden until asked for; the window state keeps
    // whether it is shown and where.
    widgets::MeasurePanel* measure_panel = nullptr;
    // The jumps to edges, crossings and differences and the Find dialog (View menu).
    Navigator* navigator = nullptr;
    // Reads the samples still to come from their files while the window is used; its progress
    // and a Stop button show in the status bar while it works.
    view::BackgroundLoad* background_load = nullptr;
    QProgressBar* load_progress = nullptr;
    QToolButton* load_stop = nullptr;
    // "partly read" while some signal waits for samples and nothing reads them.
    QLabel* load_state = nullptr;
    // The recent-file entries, MAX_RECENT of them, hidden until first used.
    std::vector<QAction*> recent_actions;

    // Puts a path first in the stored recent-file list and refreshes the menu.
    void add_to_recent(const QString& filename);
    // Fills the recent-file entries from the stored list.
    void update_recent_files();

    // The progress dialog of file loading, made on first request.
    QProgressDialog* pdialog() override;

    // The status readouts for a cursor step.
    void update_time(std::int64_t actualstep) override;
    view::ScrollBarPort* horizontal_scroll_bar() override;
    void set_window_title(const QString& title) override { setWindowTitle(title); }
    void set_window_file_path(const QString& path) override { setWindowFilePath(path); }
    void set_window_modified(bool modified) override { setWindowModified(modified); }
    QWidget* widget() override { return this; }

    // Handlers of actions.
    void on_actionNew_triggered();
    void on_actionLock_Unlock_all_triggered();
    void on_actionSetperiod_triggered();
    void on_actionResample_triggered();
    void on_actionSave_view_triggered();
    void on_actionRestore_view_triggered();
    void on_actionTransparent_triggered(bool checked);
    // Switches between full screen and normal, following the window's present state.
    void on_actionFullscreen_toggled();
    // Opens "manual.pdf" from the program's folder.
    void help();
    // An update record handed in (by a plug-in): the update dialog shows itself when the record
    // names a newer version than the running one.
    void sw_update(const QString& text);

    // Whether a login name may print (the build's developer login set).
    static bool developer_login(const std::string& login);
    // The manual's path: "manual.pdf" in the program's folder.
    static QString manual_path();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connect_actions();
    // Run plugin, Preferences and About (form_services.cpp).
    void connect_service_actions();
    void build_status_bar();
    void build_background_load();
    // Shows or hides "partly read" after a change of the signals or of the reading.
    void update_load_state();
    void build_tool_bar();
    void make_recent_actions();
    void build_measure_panel();
    void build_navigation();
    void restore_window_layout();

    QProgressDialog* pdialog_ = nullptr;
};

// The process-wide list of main windows: every main window made by the program is appended
// and kept (the list is never pruned while the program runs).
Form* open_main_window();
const std::vector<std::unique_ptr<Form>>& main_windows();
// Deletes every listed window; the program calls it after its event loop.
void release_main_windows();

} // namespace orv::app
