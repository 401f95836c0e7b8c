#pragma once
// The main window's form: its central widgets, menus, actions, tool bar and status bar under
// the designer object names the rest of the code uses (actionOpen, tableWidget,
// horizontalScrollBar, ...). Building it connects nothing; the main window does that.

class QAction;
class QHBoxLayout;
class QMainWindow;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QVBoxLayout;
class QWidget;

namespace orv::widgets {
class Ctablewidget;
class HorizontalScrollBar;
} // namespace orv::widgets

namespace orv::app {

struct Ui_MainWindow {
    QAction* actionInfo = nullptr;
    QAction* actionNew = nullptr;
    QAction* actionOpen = nullptr;
    QAction* actionSave = nullptr;
    QAction* actionSave_as = nullptr;
    QAction* actionRefresh = nullptr;
    QAction* action_Print = nullptr;
    QAction* actionExit = nullptr;
    QAction* actionLock_Unlock_all = nullptr;
    QAction* actionEdit_signal = nullptr;
    QAction* actionAdd_signal = nullptr;
    QAction* actionRemove_signal = nullptr;
    QAction* actionWaveform_lenght = nullptr;
    QAction* actionSetperiod = nullptr;
    QAction* actionShift = nullptr;
    QAction* actionResample = nullptr;
    QAction* actionRun_plugin = nullptr;
    QAction* actionJump = nullptr;
    QAction* actionSave_view = nullptr;
    QAction* actionRestore_view = nullptr;
    QAction* actionLoad_file = nullptr;
    QAction* actionFullscreen = nullptr;
    QAction* actionTransparent = nullptr;
    QAction* actionShow_signal_table = nullptr;
    QAction* actionPreferences = nullptr;
    QAction* actionHelp = nullptr;
    QAction* actionAbout_Qt = nullptr;
    QAction* actionAbout = nullptr;

    QWidget* centralwidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    // Host of the ruler.
    QWidget* widget = nullptr;
    widgets::Ctablewidget* tableWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    widgets::HorizontalScrollBar* horizontalScrollBar = nullptr;

    QMenuBar* menubar = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menuRecent_files = nullptr;
    QMenu* menuEdit = nullptr;
    QMenu* menuView = nullptr;
    QMenu* menuCompare = nullptr;
    QMenu* menuWindow = nullptr;
    QMenu* menuHelp = nullptr;
    QToolBar* toolBar = nullptr;
    QStatusBar* statusBar = nullptr;

    void setupUi(QMainWindow* window);
};

} // namespace orv::app
