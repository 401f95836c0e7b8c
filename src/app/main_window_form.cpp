/*
 * Builds the main window's widgets and keeps pointers to them in Ui_MainWindow. setupUi runs from
 * top to bottom: window properties, actions, the central area, the menu, tool and status bars, and
 * last the filling of the menus, which needs both the actions and the menus to exist. Two helpers
 * turn short definitions into QAction and QMenu objects. Qt parents own what is made here, so the
 * stored pointers are borrowed and end with the window. Call setupUi once per window: a second
 * call would build another set and overwrite the pointers.
 */
#include "app/main_window_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSpacerItem>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/product.h"
#include "widgets/ctablewidget.h"
#include "widgets/horizontal_scroll_bar.h"

namespace orv::app {

namespace {

// Fields are filled by position, so a later one can be given only after those before it:
// actionInfo passes nullptr as its shortcut to reach the icon. Fields left off the end stay
// nullptr, and make_action skips them.
struct ActionDef {
    const char* name;
    const char* text;
    const char* status_tip = nullptr; // nullptr: none set
    const char* shortcut = nullptr;
    const char* icon = nullptr; // file name under :/icons/ikony/
};

// The window becomes the action's parent and deletes it. The texts go through fromLatin1, so they
// must stay within Latin-1: a character stored as several UTF-8 bytes would come out as several
// wrong ones.
QAction* make_action(QMainWindow* window, const ActionDef& def) {
    auto* action = new QAction(window);
    action->setObjectName(QString::fromLatin1(def.name));
    action->setText(QString::fromLatin1(def.text));
    if (def.status_tip != nullptr) {
        action->setStatusTip(QString::fromLatin1(def.status_tip));
    }
    if (def.shortcut != nullptr) {
        action->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut)));
    }
    if (def.icon != nullptr) {
        // QIcon reports no error for a resource path that does not exist, so a misspelt file name
        // shows up only as a missing picture.
        action->setIcon(QIcon(QStringLiteral(":/icons/ikony/") + QString::fromLatin1(def.icon)));
    }
    return action;
}

// The parent only settles ownership. The user can reach a menu once its menuAction() is added to
// the menu bar or to another menu, which setupUi does near its end.
QMenu* make_menu(QWidget* parent, const char* name, const char* title) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QString::fromLatin1(name));
    menu->setTitle(QString::fromLatin1(title));
    return menu;
}

} // namespace

void Ui_MainWindow::setupUi(QMainWindow* window) {
    window->setObjectName(QStringLiteral("MainWindow"));
    window->setWindowModality(Qt::NonModal);
    window->resize(1017, 323);
    window->setMinimumSize(500, 180);
    // Qt shows a mark in place of [*] while the window's windowModified property is true and hides
    // it otherwise. A title set later needs the same placeholder to keep this working.
    window->setWindowTitle(QStringLiteral("%1 [*]").arg(product::application_name));
    // Child widgets inherit this locale unless they set their own, so numbers they format through
    // it get a decimal point whatever the system's language.
    window->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Default for tool bars without a size of their own; toolBar below sets 24 by 24 and is not
    // affected.
    window->setIconSize(QSize(36, 36));
    // This replaces Qt's whole default set. As AllowNestedDocks is left out, a dock area holds a
    // single row or column of docks, though docks can still be stacked as tabs.
    window->setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks |
                           QMainWindow::VerticalTabs);
    window->setCursor(Qt::ArrowCursor);

    actionInfo = make_action(window, {"actionInfo", "&Info", "Information about this file", nullptr,
                                      "dialog-information.png"});
    actionNew = make_action(
        window, {"actionNew", "&New", "Create a new waveform file", "Ctrl+N", "document-new.png"});
    actionOpen = make_action(
        window, {"actionOpen", "&Open", "Open signal File ", "Ctrl+O", "document-open-folder.png"});
    actionSave = make_action(window, {"actionSave", "&Save", "", "Ctrl+S", "document-save.png"});
    actionSave_as = make_action(
        window, {"actionSave_as", "Save &As", nullptr, "Ctrl+Shift+S", "document-save-as.png"});
    actionRefresh = make_action(
        window, {"actionRefresh", "R&eload", "reload file", "F5", "task-recurring.png"});
    action_Print =
        make_action(window, {"action_Print", "&Print", nullptr, "Ctrl+P", "agt_print.png"});
    actionExit =
        make_action(window, {"actionExit", "E&xit", "Exit", "Ctrl+Q", "application-exit.png"});
    actionExit->setIconText(QStringLiteral("Exit"));
    actionExit->setToolTip(QStringLiteral("Exit"));
    actionLock_Unlock_all = make_action(
        window, {"actionLock_Unlock_all", "&Unlock edit", "Unlock signals for editing"});
    // Qt derives the icon text and tool tip from the action's text only while they are unset. Once
    // set here, a later setText() leaves them as they are, so code that relabels this action must
    // change all three.
    actionLock_Unlock_all->setIconText(QStringLiteral("Unlock edit"));
    actionLock_Unlock_all->setToolTip(QStringLiteral("Unlock edit"));
    actionLock_Unlock_all->setCheckable(false);
    actionEdit_signal = make_action(
        window, {"actionEdit_signal", "&Edit signal", nullptr, "F4", "applications-utilities.png"});
    actionAdd_signal = make_action(
        window, {"actionAdd_signal", "Add s&ignal", "Add a new signal", "Ctrl+I", "edit_add.png"});
    actionRemove_signal = make_action(window, {"actionRemove_signal", "Remove &signal",
                                               "Remove signal", nullptr, "edit_remove.png"});
    // Disabled until code outside setupUi enables it; until then the menu entry cannot be
    // triggered.
    actionRemove_signal->setEnabled(false);
    actionWaveform_lenght =
        make_action(window, {"actionWaveform_lenght", "Set &length", "Adjust lenght (resize)"});
    actionSetperiod = make_action(
        window, {"actionSetperiod", "Set &period",
                 "Change signal period to new value. Lenght then will be shorter or longer, but "
                 "with same number of data-points"});
    actionShift = make_action(window, {"actionShift", "Shift"});
    actionResample = make_action(
        window, {"actionResample", "&Resample",
                 "change period to new value. Signal lenght will be same as before, but there "
                 "will be more or less datapoints. Uses linear interpolation."});
    actionRun_plugin =
        make_action(window, {"actionRun_plugin", "Ru&n plugin",
                             "Run the code of the plug-in package on the loaded signals", nullptr,
                             "text-x-python.png"});
    // The shortcut is a bare letter. Qt lets a focused text field claim such a key first, so
    // typing a J there does not trigger the action.
    actionJump =
        make_action(window, {"actionJump", "&Jump", "Move time cursor to exact value", "J"});
    actionSave_view = make_action(window, {"actionSave_view", "&Save view"});
    actionRestore_view = make_action(window, {"actionRestore_view", "&Restore view"});
    actionLoad_file = make_action(window, {"actionLoad_file", "&Load file", "Load file for compare",
                                           nullptr, "edit-copy.png"});
    actionFullscreen = make_action(
        window, {"actionFullscreen", "&Fullscreen", nullptr, "F11", "view-fullscreen.png"});
    // Being checkable, the action flips its state on each trigger, by menu or F11, before
    // triggered(bool) reports the new state.
    actionFullscreen->setCheckable(true);
    actionTransparent = make_action(
        window, {"actionTransparent", "&Transparent", nullptr, nullptr, "draw-triangle3.png"});
    actionTransparent->setCheckable(true);
    actionShow_signal_table = make_action(window, {"actionShow_signal_table", "&Signal table",
                                                   "Show table of all signals and hide/unhide them",
                                                   "Ctrl+F", "format-list-unordered.png"});
    actionPreferences = make_action(
        window, {"actionPreferences", "&Preferences", nullptr, nullptr, "configure.png"});
    // On macOS the role moves the entry into the application menu, as do the two About roles
    // below. Other platforms leave it in the menu that setupUi adds it to.
    actionPreferences->setMenuRole(QAction::PreferencesRole);
    actionHelp =
        make_action(window, {"actionHelp", "&Pdf manual", "Show help", "F1", "help-contents.png"});
    actionAbout_Qt = make_action(window, {"actionAbout_Qt", "&About Qt", "About used Qt4 liblary",
                                          nullptr, "qtcreator_logo_24.png"});
    actionAbout_Qt->setMenuRole(QAction::AboutQtRole);
    actionAbout = make_action(
        window, {"actionAbout", "A&bout sw", "About this software", nullptr, "signal.png"});
    actionAbout->setMenuRole(QAction::AboutRole);

    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    // Passing centralwidget installs this as its layout. The order of the additions below fixes
    // the rows from top to bottom: ruler host, table, scroll bar row. With no spacing or margins
    // they touch each other.
    verticalLayout = new QVBoxLayout(centralwidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    widget = new QWidget(centralwidget);
    widget->setObjectName(QStringLiteral("widget"));
    verticalLayout->addWidget(widget);

    tableWidget = new widgets::Ctablewidget(centralwidget);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    // The column count must come before the header items, because QTableWidget ignores a header
    // item for a column that does not exist yet.
    tableWidget->setColumnCount(2);
    tableWidget->setRowCount(0);
    // A column without a header item shows its number, and horizontalHeaderItem() returns null for
    // it. Setting items avoids both, and the table owns them.
    tableWidget->setHorizontalHeaderItem(0, new QTableWidgetItem(QString()));
    tableWidget->setHorizontalHeaderItem(1, new QTableWidgetItem(QString()));
    tableWidget->setAutoFillBackground(true);
    tableWidget->setStyleSheet(QStringLiteral("gridline-color: rgb(180,180, 180)"));
    tableWidget->setFrameShape(QFrame::NoFrame);
    tableWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Clicks and keys do not open a cell editor; code has to start any editing itself.
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->setTabKeyNavigation(false);
    tableWidget->setDropIndicatorShown(false);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectItems);
    tableWidget->setTextElideMode(Qt::ElideRight);
    tableWidget->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableWidget->setShowGrid(true);
    tableWidget->setGridStyle(Qt::SolidLine);
    tableWidget->setWordWrap(true);
    tableWidget->setCornerButtonEnabled(true);
    // With sorting on, a row could move as soon as one cell is set, while its other cells are
    // still being filled.
    tableWidget->setSortingEnabled(false);
    tableWidget->horizontalHeader()->setVisible(true);
    tableWidget->horizontalHeader()->setMinimumSectionSize(20);
    // The second column takes the width that the first leaves over.
    tableWidget->horizontalHeader()->setStretchLastSection(true);
    tableWidget->verticalHeader()->setVisible(true);
    tableWidget->verticalHeader()->setDefaultSectionSize(30);
    verticalLayout->addWidget(tableWidget);
    // Index 1 is the table, as the ruler host took index 0. It is the only row with a stretch
    // factor, so spare height goes to it. Adding a row above the table would shift this index.
    verticalLayout->setStretch(1, 5);

    // Made without a parent because addLayout() below hands it to verticalLayout, and Qt refuses a
    // layout that already has one.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    // A margin of -1 means unset, so the left and bottom ones fall back to Qt's default.
    horizontalLayout->setContentsMargins(-1, 0, 0, -1);
    horizontalLayout->addItem(
        new QSpacerItem(24, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalScrollBar = new widgets::HorizontalScrollBar(centralwidget);
    horizontalScrollBar->setObjectName(QStringLiteral("horizontalScrollBar"));
    horizontalScrollBar->setOrientation(Qt::Horizontal);
    horizontalLayout->addWidget(horizontalScrollBar);
    // Index 0 is the spacer and index 1 the scroll bar. With the only stretch factor, the bar
    // takes the spare width, and the spacer stays at its 24 pixel hint despite its Expanding
    // policy.
    horizontalLayout->setStretch(1, 1);
    verticalLayout->addLayout(horizontalLayout);
    window->setCentralWidget(centralwidget);

    menubar = new QMenuBar(window);
    menubar->setObjectName(QStringLiteral("menubar"));
    menuFile = make_menu(menubar, "menuFile", "&File");
    menuRecent_files = make_menu(menuFile, "menuRecent_files", "&Recent files");
    menuEdit = make_menu(menubar, "menuEdit", "&Edit");
    menuView = make_menu(menubar, "menuView", "&View");
    menuCompare = make_menu(menubar, "menuCompare", "&Compare");
    menuWindow = make_menu(menubar, "menuWindow", "&Window");
    menuHelp = make_menu(menubar, "menuHelp", "&Help");
    window->setMenuBar(menubar);

    toolBar = new QToolBar(window);
    // QMainWindow::saveState() identifies a tool bar by its object name, so a rename would make
    // layouts stored under the old name miss it.
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setWindowTitle(QStringLiteral("toolBar"));
    toolBar->setAllowedAreas(Qt::TopToolBarArea);
    toolBar->setMovable(false);
    toolBar->setIconSize(QSize(24, 24));
    toolBar->setMaximumHeight(50);
    // Keeps the horizontal policy QToolBar came with and fixes only the vertical one, so the bar
    // does not grow beyond its height hint.
    toolBar->setSizePolicy(toolBar->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    window->addToolBar(Qt::TopToolBarArea, toolBar);

    // Status tips given to make_action appear here while the pointer is over an action, in the
    // same place as the messages Navigator::tell shows.
    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(statusBar);

    // The list order is the order on the menu bar. menuRecent_files is left out because it hangs
    // below menuFile as a submenu.
    for (QMenu* menu : {menuFile, menuEdit, menuView, menuCompare, menuWindow, menuHelp}) {
        menubar->addAction(menu->menuAction());
    }
    // A shortcut works only once its action belongs to a widget, here through a menu on the menu
    // bar. An action dropped from these menus would lose its shortcut too, unless added elsewhere.
    menuFile->addAction(actionInfo);
    menuFile->addAction(actionNew);
    menuFile->addAction(actionOpen);
    menuFile->addAction(menuRecent_files->menuAction());
    // QMenu collapses neighbouring separators by default, so these two draw as one line as long as
    // nothing is inserted between them.
    menuFile->addSeparator();
    menuFile->addSeparator();
    menuFile->addAction(actionSave);
    menuFile->addAction(actionSave_as);
    menuFile->addSeparator();
    menuFile->addAction(actionRefresh);
    menuFile->addAction(action_Print);
    menuFile->addSeparator();
    menuFile->addAction(actionExit);
    menuRecent_files->addSeparator();

    menuEdit->addAction(actionLock_Unlock_all);
    menuEdit->addSeparator();
    menuEdit->addAction(actionEdit_signal);
    menuEdit->addAction(actionAdd_signal);
    menuEdit->addAction(actionRemove_signal);
    menuEdit->addSeparator();
    menuEdit->addAction(actionWaveform_lenght);
    menuEdit->addAction(actionSetperiod);
    menuEdit->addAction(actionShift);
    menuEdit->addAction(actionResample);
    menuEdit->addSeparator();
    menuEdit->addAction(actionRun_plugin);

    // By default QMenu hides a separator that begins or ends a menu. This one, like the first in
    // menuHelp, becomes a line once an entry is inserted above it.
    menuView->addSeparator();
    menuView->addAction(actionJump);
    menuView->addAction(actionSave_view);
    menuView->addAction(actionRestore_view);

    menuCompare->addAction(actionLoad_file);

    menuWindow->addAction(actionFullscreen);
    menuWindow->addSeparator();
    menuWindow->addAction(actionTransparent);
    menuWindow->addAction(actionShow_signal_table);
    menuWindow->addSeparator();
    menuWindow->addAction(actionPreferences);

    menuHelp->addSeparator();
    menuHelp->addAction(actionHelp);
    menuHelp->addSeparator();
    menuHelp->addAction(actionAbout_Qt);
    menuHelp->addAction(actionAbout);
}

} // namespace orv::app
