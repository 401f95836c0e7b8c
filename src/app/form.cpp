/*
 * Builds the main window in its constructor and then turns menu actions, keys, drops and the close
 * request into calls on the view and the command layer. Each build step leaves pointers that later
 * steps use, so their order matters. The view reports back through the port methods, which feed
 * the status readouts. Background reading and forced waits share one progress bar, and
 * update_load_state decides what of it is visible. Closing sets the view pointer to null, which
 * several handlers test, while the window object itself stays in a process-wide list until
 * release_main_windows.
 */
#include "app/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "app/developer_logins.h"
#include "app/functions.h"
#include "app/navigator.h"
#include "base/log.h"
#include "base/no_events.h"
#include "base/num_text.h"
#include "base/prompt.h"
#include "base/settings.h"
#include "base/system.h"
#include "base/time_text.h"
#include "formats/file_manager.h"
#include "model/pending_samples.h"
#include "view/background_load.h"
#include "view/sig_view.h"
#include "widgets/ctablewidget.h"
#include "widgets/event_guard.h"
#include "widgets/horizontal_scroll_bar.h"
#include "widgets/measure_panel.h"
#include "widgets/rmenu.h"
#include "widgets/ruler_widget.h"
#include "widgets/timediff_button.h"

namespace orv::app {

namespace {

// A min_width of 0 leaves the label at its natural width. Selectable labels let the user copy a
// readout with the mouse.
QLabel* status_label(QWidget* parent, const QString& text, int min_width, bool selectable) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(9);
    label->setFont(font);
    if (min_width > 0) {
        label->setMinimumWidth(min_width);
    }
    if (selectable) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // Room on both sides, so that a long readout does not run into the next one.
    label->setContentsMargins(6, 0, 6, 0);
    return label;
}

// The line between two fields of the status bar.
QFrame* field_separator(QWidget* parent) {
    // A sunken VLine is drawn by the current style, so the separator needs no size or colour of
    // its own.
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Made on the first call and shared by the three window functions at the end. The list owns the
// windows. Widgets must not outlive the QApplication, so release_main_windows empties it
// explicitly instead of leaving that to static destruction.
std::vector<std::unique_ptr<Form>>& window_list() {
    static std::vector<std::unique_ptr<Form>> list;
    return list;
}

} // namespace

// The order is binding: setupUi makes the widgets the rest refers to, the view comes before the
// command layer that takes it, and the command layer before connect_actions, which uses it as a
// connection context. The tool bar comes before the measure panel, which is attached to its
// time-difference button.
Form::Form(QWidget* parent)
    : QMainWindow(parent) {
    ui.setupUi(this);
    setAcceptDrops(true);

    auto* ruler_layout = new QHBoxLayout(ui.widget);
    ruler_layout->setContentsMargins(0, 1, 0, 1);
    ruler = new widgets::RulerWidget(ui.widget);
    ruler_layout->addWidget(ruler);

    // Children are deleted in the order they were made: the table, the ruler and the button
    // go before the view they point to.
    view = new view::SigView(this);
    view->set_ruler(ruler);
    view->set_form(this);
    view->set_tablewidget(ui.tableWidget);
    ruler->set_view(view);

    fun = new Functions(this, view);
    ui.tableWidget->set_commands(fun);
    ui.tableWidget->set_plot_commands(fun);
    // The lambda reads fun when the menu is asked for, not now. The same command layer fills all
    // three places of the braced argument.
    ui.tableWidget->set_signal_menu([this](QWidget* parent, view::SigView* v,
                                           const std::vector<model::SignalPtr>& selected,
                                           const QPoint& pos) {
        widgets::rmenu(parent, v, selected, {fun, fun, fun}, pos);
    });

    connect_actions();
    connect_service_actions();
    ui.actionSave_as->setEnabled(true);
    ui.tableWidget->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    build_status_bar();
    build_background_load();
    build_tool_bar();
    make_recent_actions();
    build_measure_panel();
    build_navigation();
    // Only the action is disabled here; its connection stays as it was made in connect_actions.
    if (!developer_login(log::get_login())) {
        ui.action_Print->setEnabled(false);
    }
    view->setfilename(std::nullopt, false);
    // Last, because restoreState can only place tool bars and docks that already exist. Called
    // before build_measure_panel, it would lose the panel's stored place and visibility.
    restore_window_layout();
}

// Labels, actions and progress widgets have this window as a QObject ancestor, so Qt's parent tree
// deletes them and nothing is freed by hand.
Form::~Form() = default;

// Where fun is the context object, Qt drops the connection when the command layer is destroyed, so
// the lambda cannot run on a dead one. The lambdas also swallow the checked flag that triggered
// carries.
void Form::connect_actions() {
    connect(ui.actionInfo, &QAction::triggered, fun, [this] { fun->dlg_project_info(); });
    connect(ui.actionNew, &QAction::triggered, this, &Form::on_actionNew_triggered);
    connect(ui.actionOpen, &QAction::triggered, fun, [this] { fun->dlg_file_open(); });
    connect(ui.actionSave, &QAction::triggered, fun, [this] { fun->savefile(); });
    connect(ui.actionSave_as, &QAction::triggered, fun, [this] { fun->dlg_savefileas(); });
    connect(ui.actionRefresh, &QAction::triggered, fun, [this] { fun->reload_openedfile(); });
    // Goes through closeEvent, so leaving by the menu asks about unsaved changes just as the
    // window's close button does.
    connect(ui.actionExit, &QAction::triggered, this, &QWidget::close);
    connect(ui.actionLock_Unlock_all, &QAction::triggered, this,
            &Form::on_actionLock_Unlock_all_triggered);
    connect(ui.actionEdit_signal, &QAction::triggered, fun, [this] { fun->dlg_signal_editor({}); });
    connect(ui.actionWaveform_lenght, &QAction::triggered, fun, [this] { fun->dlg_set_lenght(); });
    connect(ui.actionSetperiod, &QAction::triggered, this, &Form::on_actionSetperiod_triggered);
    connect(ui.actionResample, &QAction::triggered, this, &Form::on_actionResample_triggered);
    connect(ui.actionShift, &QAction::triggered, fun, [this] { fun->dlg_shift({}); });
    connect(ui.actionJump, &QAction::triggered, fun, [this] { fun->dlg_jump_to(); });
    connect(ui.actionSave_view, &QAction::triggered, this, &Form::on_actionSave_view_triggered);
    connect(ui.actionRestore_view, &QAction::triggered, this,
            &Form::on_actionRestore_view_triggered);
    connect(ui.actionLoad_file, &QAction::triggered, fun, [this] { fun->dlg_openfiletocompare(); });
    // Uses toggled, not triggered, so a change of the check state made from code switches the
    // window too.
    connect(ui.actionFullscreen, &QAction::toggled, this, &Form::on_actionFullscreen_toggled);
    connect(ui.actionTransparent, &QAction::triggered, this, &Form::on_actionTransparent_triggered);
    connect(ui.action_Print, &QAction::triggered, fun, [this] { fun->dlg_print_me(); });
    connect(ui.actionHelp, &QAction::triggered, this, &Form::help);
    connect(ui.actionAbout_Qt, &QAction::triggered, this, [] { QApplication::aboutQt(); });
    connect(ui.actionAdd_signal, &QAction::triggered, fun, [this] { fun->dlg_add_signal(); });
    connect(ui.actionShow_signal_table, &QAction::triggered, fun,
            [this] { fun->dlg_signal_list(); });
}

// The readouts are permanent widgets: they sit at the right end and a temporary message does not
// cover them, unlike the loading widgets added by build_background_load.
void Form::build_status_bar() {
    label_mod = status_label(this, QStringLiteral("mode"), 0, false);
    label_mod->setEnabled(false);
    label_mod->setToolTip(QStringLiteral("available modes are:\n Locked / Insert / Owerwrite"));
    label_timehms = status_label(this, QStringLiteral("H:M:S"), 100, true);
    label_time = status_label(this, QStringLiteral("cursor position"), 100, true);
    label_step = status_label(this, QStringLiteral("step"), 90, true);
    label_period = status_label(this, QStringLiteral("period"), 0, true);
    // The mode label comes first and gets no line before it, so five labels are parted by four
    // separators.
    for (QLabel* label : {label_mod, label_timehms, label_time, label_step, label_period}) {
        if (label != label_mod) {
            ui.statusBar->addPermanentWidget(field_separator(this));
        }
        ui.statusBar->addPermanentWidget(label);
    }
}

// Sets up the reader, its three status bar widgets and the signals that keep them current. Two
// sources write to the same bar: the reader's progress signal and the wait observer installed at
// the end.
void Form::build_background_load() {
    background_load = new view::BackgroundLoad(view, this);
    load_state = new QLabel(QStringLiteral("partly read"), this);
    load_state->setToolTip(QStringLiteral(
        "Some samples are not read yet: they are read when they are needed.\nReopen the file to "
        "read them all in the background."));
    load_progress = new QProgressBar(this);
    // The bar counts in thousandths, so a fraction of 0.25 becomes 250 and the %p in the format
    // shows 25.
    load_progress->setRange(0, 1000);
    load_progress->setFormat(QStringLiteral("Reading samples %p%"));
    load_progress->setMaximumWidth(200);
    load_stop = new QToolButton(this);
    load_stop->setText(QStringLiteral("Stop"));
    load_stop->setToolTip(QStringLiteral("Stop reading samples in the background"));
    // They start hidden, and update_load_state shows those that fit the state of the reading.
    for (QWidget* w : std::initializer_list<QWidget*>{load_state, load_progress, load_stop}) {
        ui.statusBar->addWidget(w);
        w->hide();
    }
    connect(load_stop, &QToolButton::clicked, background_load, &view::BackgroundLoad::stop);
    // The format is set again on each report because the wait observer may have put its own text
    // on this bar in the meantime.
    connect(background_load, &view::BackgroundLoad::progress, this, [this](double fraction) {
        load_progress->setFormat(QStringLiteral("Reading samples %p%"));
        load_progress->setValue(static_cast<int>(fraction * 1000));
        update_load_state();
    });
    connect(background_load, &view::BackgroundLoad::finished, this, &Form::update_load_state);
    // The message stays for 10000 ms, and while it is up update_load_state keeps the widgets
    // hidden. When it expires, messageChanged fires and "partly read" can appear. The percentage
    // is cut, not rounded: 0.379 shows as 37.
    connect(background_load, &view::BackgroundLoad::stopped, this, [this](double fraction) {
        update_load_state();
        ui.statusBar->showMessage(
            QStringLiteral("Reading stopped at %1 %: the other samples are read when needed")
                .arg(static_cast<int>(fraction * 100)),
            10000);
    });
    // Queued, so the update runs from the event loop after the code that emitted the change has
    // returned, not in the middle of that change.
    connect(view, &view::SigView::changed, this, &Form::update_load_state, Qt::QueuedConnection);
    // Emitted both when a message appears and when it goes away (with an empty text), so the
    // widgets give way and come back without a timer here.
    connect(ui.statusBar, &QStatusBar::messageChanged, this, &Form::update_load_state);
    // A change or a whole-signal operation waits for every sample of a signal: the bar shows how
    // far that is. Only this bar is repainted: running events would reach the busy signal.
    QPointer<QProgressBar> bar = load_progress;
    // The observer is set on the class, not on an object of this window, so it holds a QPointer:
    // that turns null when the bar is deleted, and a later call returns at once.
    model::PendingSamples::set_wait_observer([bar](const std::string& what, double fraction) {
        // Not inside a paint, a model reset or a table rebuild: a repaint there is a paint
        // inside a paint.
        if (bar == nullptr || !events_allowed()) {
            return;
        }
        // A wait shows the bar even when no background reading runs, and the report of 1.0 hides
        // it again.
        bar->setVisible(fraction < 1.0);
        bar->setFormat(QString::fromStdString(what) + QStringLiteral(" %p%"));
        bar->setValue(static_cast<int>(fraction * 1000));
        // Paints at once. An update() would only queue a paint, which could not be handled before
        // the wait is over.
        bar->repaint();
    });
}

// Picks one of three pictures. With a message up, all three widgets are hidden. With the reader
// running, the bar and Stop show. With it idle at a fraction of 0.6, only "partly read" shows, and
// at 1.0 nothing does.
void Form::update_load_state() {
    if (background_load == nullptr || load_state == nullptr) {
        return;
    }
    // A message in the status bar covers its left part: what is shown there waits for it.
    const bool free = ui.statusBar->currentMessage().isEmpty();
    const bool running = background_load->running();
    load_progress->setVisible(free && running);
    load_stop->setVisible(free && running);
    load_state->setVisible(free && !running && background_load->fraction() < 1.0);
}

// Must run before build_measure_panel, which passes tdiffbutton on.
void Form::build_tool_bar() {
    ui.toolBar->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    ui.toolBar->addAction(ui.actionInfo);
    ui.toolBar->addAction(ui.actionOpen);
    ui.toolBar->addAction(ui.actionSave);
    ui.toolBar->addSeparator();
    ui.toolBar->addAction(ui.actionShow_signal_table);
    ui.toolBar->addAction(ui.actionRun_plugin);
    ui.toolBar->addSeparator();
    // Made before the button because the button's constructor takes it, though it is placed after
    // the button in the bar.
    tdiff_label = new QLabel(QStringLiteral("t diff"), ui.toolBar);
    tdiffbutton = new widgets::TimediffButton(ui.toolBar, tdiff_label);
    ui.toolBar->addWidget(tdiffbutton);
    ui.toolBar->addWidget(tdiff_label);
    tdiffbutton->set_view(view);
}

// Needs the view, the table and the time-difference button to exist already.
void Form::build_measure_panel() {
    measure_panel = new widgets::MeasurePanel(this);
    addDockWidget(Qt::BottomDockWidgetArea, measure_panel);
    // Hidden by default; restore_window_layout runs later and may show it again from the stored
    // state.
    measure_panel->hide();
    measure_panel->attach(view, ui.tableWidget, tdiffbutton);
    // The dock's own toggle action keeps its check mark in step with the panel, also when the user
    // closes the panel by its title bar.
    QAction* toggle = measure_panel->toggleViewAction();
    toggle->setText(QStringLiteral("&Measurements"));
    toggle->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    toggle->setStatusTip(
        QStringLiteral("Measure every shown signal between the fixed step and the cursor"));
    ui.menuWindow->addSeparator();
    ui.menuWindow->addAction(toggle);
}

// The jumps are described in a table, so adding one means adding a row. The lambdas capture
// nothing and therefore convert to the plain function pointer that the struct holds.
void Form::build_navigation() {
    navigator = new Navigator(this);
    const struct {
        const char* text;
        const char* shortcut;
        const char* tip;
        void (*run)(Navigator&);
    } entries[] = {
        {"&Next edge or crossing", "Ctrl+Right",
         "Cursor to the next edge (binary) or level crossing (analog) of the current signal",
         [](Navigator& n) { n.jump_event(true); }},
        {"Pre&vious edge or crossing", "Ctrl+Left",
         "Cursor to the previous edge or level crossing of the current signal",
         [](Navigator& n) { n.jump_event(false); }},
        {"Next &difference", "Ctrl+Shift+Right", "Cursor to the next compare difference",
         [](Navigator& n) { n.jump_difference(true); }},
        {"Previous d&ifference", "Ctrl+Shift+Left", "Cursor to the previous compare difference",
         [](Navigator& n) { n.jump_difference(false); }},
        {"Crossing &level...", "Ctrl+L", "The level whose crossings the jumps look for",
         [](Navigator& n) { n.dlg_level(); }},
        {"&Find...", "F", "Find a level, an edge or a pulse on a signal",
         [](Navigator& n) { n.dlg_find(); }},
    };
    ui.menuView->addSeparator();
    for (const auto& e : entries) {
        auto* action = new QAction(QString::fromLatin1(e.text), this);
        action->setShortcut(QKeySequence(QString::fromLatin1(e.shortcut)));
        action->setStatusTip(QString::fromLatin1(e.tip));
        // The function pointer is copied into the lambda because the table is a local array, gone
        // by the time the action is triggered. Capturing e by reference would leave it dangling.
        connect(action, &QAction::triggered, navigator,
                [this, run = e.run] { widgets::guarded("navigation", [&] { run(*navigator); }); });
        ui.menuView->addAction(action);
    }
}

// Makes all MAX_RECENT entries once, invisible, and lets update_recent_files fill them. Later
// changes of the list only rewrite the entries, so no action is created or connected again.
void Form::make_recent_actions() {
    for (int i = 0; i < MAX_RECENT; ++i) {
        auto* action = new QAction(this);
        action->setVisible(false);
        // The path is read from the action's data at the click, so one connection serves whatever
        // file the entry currently stands for.
        connect(action, &QAction::triggered, this, [this, action] {
            if (fun != nullptr) {
                fun->file_open(action->data().toString());
            }
        });
        ui.menuRecent_files->addAction(action);
        recent_actions.push_back(action);
    }
    update_recent_files();
}

// Removing before prepending keeps a reopened file from being listed twice: with a, b, c stored,
// opening c gives c, a, b. The match is on the exact text of the path. The list is not shortened
// here; the menu shows its first MAX_RECENT entries.
void Form::add_to_recent(const QString& filename) {
    QStringList files = settings::recent();
    files.removeOne(filename);
    files.prepend(filename);
    settings::set_recent(files);
    update_recent_files();
}

void Form::update_recent_files() {
    const QStringList files = settings::recent();
    // Limits the loop to the entries that exist: 25 stored paths fill 20 entries, 3 stored paths
    // fill 3.
    const int n = std::min(static_cast<int>(files.size()), MAX_RECENT);
    for (int i = 0; i < n; ++i) {
        QAction* action = recent_actions[static_cast<std::size_t>(i)];
        const QString& path = files[i];
        // The menu shows only a number and the bare file name, while the full path goes into the
        // action's data and status tip. A file /data/run.dat in second place reads "2  run.dat".
        action->setText(QStringLiteral("&%1  %2").arg(i + 1).arg(QFileInfo(path).fileName()));
        action->setData(path);
        action->setStatusTip(path);
        action->setVisible(true);
        if (QFileInfo::exists(path)) {
            action->setIcon(QIcon(QStringLiteral(":/icons/ikony/signal.png")));
        } else {
            // A file that is gone stays in the menu without an icon. Setting an empty one matters
            // because the entry may still carry the icon of the file it showed before.
            action->setIcon(QIcon());
        }
    }
}

// Later calls return the same dialog, which belongs to this window; callers must not delete it.
QProgressDialog* Form::pdialog() {
    if (pdialog_ == nullptr) {
        pdialog_ = dialogs::make_progress_dialog(this);
    }
    return pdialog_;
}

view::ScrollBarPort* Form::horizontal_scroll_bar() {
    return ui.horizontalScrollBar;
}

// The view has its port to this window from set_form on, before build_status_bar makes the labels,
// and the view pointer is null after closing. Both cases are turned away here. The step is
// converted once, and the same time is shown in seconds and as H:M:S.
void Form::update_time(std::int64_t actualstep) {
    if (view == nullptr || label_step == nullptr) {
        return;
    }
    label_period->setText(QString::fromStdString(view->period().repr()));
    label_step->setText(QStringLiteral("step:%1").arg(actualstep));
    const double t = view->time_from_step(actualstep);
    label_time->setText(QStringLiteral(" t= %1 s").arg(QString::fromStdString(repr_double(t))));
    label_timehms->setText(QString::fromStdString(seconds_to_str(t)));
}

// Geometry and state are restored independently, so a failure of one does not stop the other.
// Missing or rejected data leaves the layout the constructor built and is only noted in the debug
// log.
void Form::restore_window_layout() {
    const QByteArray geometry = settings::geometry();
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        log::get("form")->debug("window geometry not restored{}",
                                geometry.isEmpty() ? " (none stored)" : "");
    }
    const QByteArray state = settings::window_state();
    if (state.isEmpty() || !restoreState(state)) {
        log::get("form")->debug("window state not restored{}",
                                state.isEmpty() ? " (none stored)" : "");
    }
}

// The new window belongs to the process-wide list, not to this one, so it stays when this window
// closes.
void Form::on_actionNew_triggered() {
    open_main_window()->show();
}

void Form::on_actionLock_Unlock_all_triggered() {
    if (view == nullptr) {
        return;
    }
    // Must come before the unlocking, so that no edit can start on signals that are still
    // provisional.
    view->settle_signals(); // edits work on the file's final signals
    view->set_locked(false);
    view->setfilename(std::nullopt, true);
    prompt().information(this, QStringLiteral("orvalis"),
                         QStringLiteral("Signals are unlocked for edit."));
}

void Form::on_actionSetperiod_triggered() {
    fun->set_period_dlg();
}

void Form::on_actionResample_triggered() {
    fun->resample_dlg();
}

void Form::on_actionSave_view_triggered() {
    fun->save_view();
}

void Form::on_actionRestore_view_triggered() {
    fun->restore_view();
}

void Form::on_actionTransparent_triggered(bool checked) {
    setWindowOpacity(checked ? 0.5 : 1.0);
}

void Form::on_actionFullscreen_toggled() {
    if (isFullScreen()) {
        showNormal();
        // The icon shows what the next click will do, not the present state.
        ui.actionFullscreen->setIcon(QIcon(QStringLiteral(":/icons/ikony/view-fullscreen.png")));
    } else {
        showFullScreen();
        ui.actionFullscreen->setIcon(QIcon(QStringLiteral(":/icons/ikony/view-restore.png")));
    }
}

QString Form::manual_path() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/manual.pdf");
}

// The path goes into the warning, so the user can see where the manual was expected.
void Form::help() {
    const QString path = manual_path();
    if (QFileInfo::exists(path)) {
        openfile_system(path);
        return;
    }
    prompt().warning(nullptr, QStringLiteral("error"),
                     QStringLiteral("manual in pdf not found\n %1 \n file is missing").arg(path));
}

// The match is exact, including case. Null entries are skipped because comparing a std::string
// with a null pointer is undefined behaviour. An empty set gives false.
bool Form::developer_login(const std::string& login) {
    for (const char* name : developer_logins) {
        if (name != nullptr && login == name) {
            return true;
        }
    }
    return false;
}

// Keys handled here end in accept(), so they do not travel on to a parent. Others go to
// QMainWindow, and so does everything once the view is gone.
void Form::keyPressEvent(QKeyEvent* event) {
    if (view == nullptr) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // Arrow keys on the number pad carry KeypadModifier. Without masking it, Alt with such an
    // arrow would not equal AltModifier. The test is for Alt alone: Ctrl+Alt+Up still moves by one
    // second.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool alt = mods == Qt::AltModifier;
    switch (event->key()) {
    // Changes the label's text only. The trailing space in "insert " is part of the comparison, so
    // both places must keep it. From the initial "mode" the first press gives "insert ", the next
    // "overwrite". The key is then passed on to QMainWindow.
    case Qt::Key_Insert:
        label_mod->setText(label_mod->text() == QStringLiteral("insert ")
                               ? QStringLiteral("overwrite")
                               : QStringLiteral("insert "));
        QMainWindow::keyPressEvent(event);
        return;
    case Qt::Key_Left:
        view->set_actualstep_str("-1");
        view->keep_cursor_in_sight();
        break;
    case Qt::Key_Right:
        view->set_actualstep_str("+1");
        view->keep_cursor_in_sight();
        break;
    case Qt::Key_Down:
        // Down goes back in time and Up goes forward, by ten seconds instead of one with Alt.
        view->set_actualstep_str(alt ? "-10s" : "-1s");
        view->keep_cursor_in_sight();
        break;
    case Qt::Key_Up:
        view->set_actualstep_str(alt ? "+10s" : "+1s");
        view->keep_cursor_in_sight();
        break;
    case Qt::Key_Home:
        view->set_actualstep_str("start");
        view->keep_cursor_in_sight();
        break;
    case Qt::Key_End:
        view->set_actualstep_str("end");
        view->keep_cursor_in_sight();
        break;
    case Qt::Key_Plus:
        // The cursor's step is handed over with the zoom change, here and for minus; the asterisk
        // calls set_zoom with its defaults.
        view->set_zoom_str("+15%", view->actualstep());
        break;
    case Qt::Key_Minus:
        view->set_zoom_str("-15%", view->actualstep());
        break;
    case Qt::Key_Asterisk:
        view->set_zoom();
        break;
    case Qt::Key_J:
        fun->dlg_jump_to();
        break;
    case Qt::Key_F3:
        view->cycle_protodecoder_mode();
        break;
    case Qt::Key_T:
        tdiffbutton->click();
        break;
    default:
        QMainWindow::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Takes exactly one file that the file manager can open. Refusing here makes the cursor show it,
// and Qt then sends no drop.
void Form::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 &&
        formats::FileManager::instance().knowhowtoopen(urls.front().toLocalFile().toStdString())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

// The button and modifiers choose the action: right compares, left with Shift alone appends, left
// otherwise opens. NoButton counts as left, since a drop can arrive when the button is already up.
void Form::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || fun == nullptr) {
        return;
    }
    const QString file = urls.front().toLocalFile();
    const Qt::MouseButtons buttons = event->mouseButtons();
    const Qt::KeyboardModifiers mods = event->keyboardModifiers();
    event->acceptProposedAction();
    // The read runs after the drop has been answered, so the program the file came from does
    // not wait for it.
    if (buttons == Qt::RightButton) {
        // With fun as context, a pending call is dropped if the command layer is destroyed before
        // the event loop reaches it.
        QTimer::singleShot(0, fun, [this, file] { fun->openfiletocompare(file); });
    } else if (buttons == Qt::LeftButton || buttons == Qt::NoButton) {
        if (mods == Qt::ShiftModifier) {
            QTimer::singleShot(0, fun, [this, file] { fun->file_open_append(file); });
        } else {
            QTimer::singleShot(0, fun, [this, file] { fun->file_open(file); });
        }
    }
}

// The question about unsaved changes comes first, and a refusal leaves everything as it was. After
// that the order counts: store the layout, close the child windows, stop the file watching,
// destroy the view. A second close request finds a null view and skips both the question and the
// teardown.
void Form::closeEvent(QCloseEvent* event) {
    if (view != nullptr && !fun->unsaved_changes_resolved(QStringLiteral("closing the window"))) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    event->accept();
    if (view == nullptr) {
        return;
    }
    // Stored before the loop below, because a floating dock is also a child that is a window: the
    // loop would close it, and the state would then record it as hidden.
    settings::set_geometry(saveGeometry());
    settings::set_window_state(saveState());
    // The window's non-modal dialogs go with it, before its signals are released.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() && child->isVisible()) {
            child->close();
        }
    }
    fun->stop_watching();
    view->destroy();
    // Marks the window as closed for the handlers that test it, since the Form itself lives on in
    // the window list.
    view = nullptr;
}

// The window is returned unshown, and the caller shows it. The pointer does not own it, but stays
// valid as the list grows, because only the unique_ptrs move.
Form* open_main_window() {
    window_list().push_back(std::make_unique<Form>());
    return window_list().back().get();
}

const std::vector<std::unique_ptr<Form>>& main_windows() {
    return window_list();
}

// Pointers handed out by open_main_window dangle after this.
void release_main_windows() {
    window_list().clear();
}

} // namespace orv::app
