/*
 * Builds a modeless options form of three pages, loads it from the stored settings and writes it
 * back on OK. The constructor keeps a fixed order: setup_ui creates the controls, fill puts the
 * stored values in, and then come the help timer and the links between the two tolerance boxes.
 * Help texts sit in the controls' accessible descriptions, from where poll_help copies them into
 * the pane at the bottom while the timer runs. Edits stay in the controls until accept hands them
 * to the settings and syncs.
 */
#include "dialogs/preferences_dlg.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "base/log_manager.h"
#include "base/sc_preferences.h"
#include "base/settings.h"
#include "base/singleton.h"
#include "widgets/event_guard.h"

namespace orv::dialogs {

namespace {

// Top of the range of both tolerance boxes, in percent, and the cap yellow_changed applies when it
// pushes orange up.
constexpr double tolerance_max = 15.0;
// One unit of the third decimal, the smallest difference the boxes can hold. It depends on
// setDecimals(3) in tolerance_box: with two decimals 7.501 would be rounded to 7.5 and the gap
// would be gone.
constexpr double tolerance_gap = 0.001;

QLabel* heading(QWidget* parent, const char* name, const QString& text, const char* background) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSize(14);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("background-color: %1;\nborder:1px solid grey;")
                             .arg(QString::fromLatin1(background)));
    return label;
}

QDoubleSpinBox* tolerance_box(QWidget* parent, const char* name, const char* background,
                              const QString& help) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setStyleSheet(
        QStringLiteral("background-color: %1;").arg(QString::fromLatin1(background)));
    box->setDecimals(3);
    box->setRange(0.0, tolerance_max);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" %"));
    box->setAccessibleDescription(help);
    return box;
}

} // namespace

PreferencesDlg::PreferencesDlg(QWidget* parent)
    : QDialog(parent)
    , help_timer_(new QTimer(this))
    , probe_([] { return QApplication::widgetAt(QCursor::pos()); }) {
    // Closing destroys the object, so it has to be created with new, and a caller that keeps a
    // pointer to it must expect that pointer to go stale.
    setAttribute(Qt::WA_DeleteOnClose);
    setup_ui();
    fill();
    // Twenty looks a second. Polling lets the help follow the pointer without mouse tracking or an
    // event filter on the controls.
    help_timer_->setInterval(50);
    connect(help_timer_, &QTimer::timeout, this,
            [this] { widgets::guarded("preferences help", [this] { poll_help(); }); });
    help_timer_->start();
    // Connected after filling, so filling does not apply the rule.
    connect(doubleSpinBox_yellow, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &PreferencesDlg::yellow_changed);
    connect(doubleSpinBox_orange, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &PreferencesDlg::orange_changed);
}

void PreferencesDlg::setup_ui() {
    setObjectName(QStringLiteral("PreferencesDlg"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(530, 338);
    setMaximumHeight(1000);
    setSizeGripEnabled(true);
    setModal(false);

    listWidget = new QListWidget(this);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    listWidget->setMaximumWidth(165);
    listWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    // The order of these names must be the order in which the pages are added to stackedWidget
    // below, because a row is matched to its page by number alone.
    listWidget->addItems({QStringLiteral("General"), QStringLiteral("HDF5 options"),
                          QStringLiteral("Compare Accuracy")});
    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    stackedWidget->setFrameShape(QFrame::Box);

    // General.
    auto* general = new QWidget(stackedWidget);
    label_3 = heading(general, "label_3", QStringLiteral("General"), "rgb(255, 255, 214)");
    // The ampersand makes G the shortcut letter; through the buddy set below, it moves the focus
    // to the path field.
    label = new QLabel(QStringLiteral("Lo&g file location:"), general);
    label->setObjectName(QStringLiteral("label"));
    lineEditLogLocation = new QLineEdit(general);
    lineEditLogLocation->setObjectName(QStringLiteral("lineEditLogLocation"));
    // The description is also the text of the help pane, which renders it as HTML, so markup is
    // allowed here.
    lineEditLogLocation->setAccessibleDescription(
        QStringLiteral("<p>Path to log file.</p><p>leave empty for no log file.</p>"));
    label->setBuddy(lineEditLogLocation);
    ButDefaultLog = new QPushButton(QStringLiteral("Default"), general);
    ButDefaultLog->setObjectName(QStringLiteral("ButDefaultLog"));
    ButDefaultLog->setAccessibleDescription(
        QStringLiteral("Default location of log file is in user home directory."));
    checkBox_qtdialogs = new QCheckBox(QStringLiteral("Use Qt File dialogs"), general);
    checkBox_qtdialogs->setObjectName(QStringLiteral("checkBox_qtdialogs"));
    chBoxStartupLogo = new QCheckBox(QStringLiteral("Show logo at startup"), general);
    chBoxStartupLogo->setObjectName(QStringLiteral("chBoxStartupLogo"));
    chBoxStartupLogo->setAccessibleDescription(QStringLiteral("startup logo"));
    auto* general_layout = new QGridLayout(general);
    general_layout->addWidget(label_3, 0, 0, 1, 3);
    general_layout->addWidget(label, 1, 0);
    general_layout->addWidget(lineEditLogLocation, 1, 1);
    general_layout->addWidget(ButDefaultLog, 1, 2);
    general_layout->addWidget(checkBox_qtdialogs, 2, 0, 1, 3);
    general_layout->addWidget(chBoxStartupLogo, 3, 0, 1, 3);
    // The empty row after the last control takes the spare height, which keeps the controls
    // together at the top of the page.
    general_layout->setRowStretch(4, 1);
    stackedWidget->addWidget(general);

    // HDF5 options.
    auto* hdf5 = new QWidget(stackedWidget);
    label_4 = heading(hdf5, "label_4", QStringLiteral("HDF5"), "rgb(200, 230, 214)");
    label_2 = new QLabel(QStringLiteral("HDF5 compression level"), hdf5);
    label_2->setObjectName(QStringLiteral("label_2"));
    comboHdf5Compres = new QComboBox(hdf5);
    comboHdf5Compres->setObjectName(QStringLiteral("comboHdf5Compres"));
    // The position of an entry is the stored value: 0 for none, 1 for gzip 1, 2 for gzip 9.
    // Reordering or inserting entries would change the meaning of levels already stored.
    comboHdf5Compres->addItems({QStringLiteral("None (without compression)"),
                                QStringLiteral("gzip 1 (fast)"), QStringLiteral("gzip 9 (slow)")});
    // The default named is the one saves use when nothing is stored.
    comboHdf5Compres->setAccessibleDescription(
        QStringLiteral("Compression level for save into HDF5.  (Default = gzip 9)"));
    auto* hdf5_layout = new QGridLayout(hdf5);
    hdf5_layout->addWidget(label_4, 0, 0, 1, 2);
    hdf5_layout->addWidget(label_2, 1, 0);
    hdf5_layout->addWidget(comboHdf5Compres, 1, 1);
    hdf5_layout->setRowStretch(2, 1);
    stackedWidget->addWidget(hdf5);

    // Compare Accuracy.
    auto* compare = new QWidget(stackedWidget);
    label_6 = heading(compare, "label_6", QStringLiteral("Compare"), "rgb(255, 255, 214)");
    label_5 = new QLabel(QStringLiteral("Tolerance for binary:"), compare);
    label_5->setObjectName(QStringLiteral("label_5"));
    comboHdf5Compres_2 = new QComboBox(compare);
    comboHdf5Compres_2->setObjectName(QStringLiteral("comboHdf5Compres_2"));
    comboHdf5Compres_2->addItems({QStringLiteral("0 steps (no tolerance)"),
                                  QStringLiteral("1 step"), QStringLiteral("2 steps"),
                                  QStringLiteral("3 steps")});
    comboHdf5Compres_2->setEnabled(false);
    comboHdf5Compres_2->setAccessibleDescription(QStringLiteral("TBD"));
    label_7 = new QLabel(QStringLiteral("Analog tolerance:"), compare);
    label_7->setObjectName(QStringLiteral("label_7"));
    label_9 = new QLabel(QStringLiteral("Yellow"), compare);
    label_9->setObjectName(QStringLiteral("label_9"));
    doubleSpinBox_yellow = tolerance_box(
        compare, "doubleSpinBox_yellow", "rgb(251, 255, 175)",
        QStringLiteral("<p>If relative difference will be bigger than this value, the background "
                       "will be yellow.</p><p>Changes will be applied after open new file.</p>"));
    label_8 = new QLabel(QStringLiteral("Orange"), compare);
    label_8->setObjectName(QStringLiteral("label_8"));
    doubleSpinBox_orange = tolerance_box(
        compare, "doubleSpinBox_orange", "rgb(255, 170, 127)",
        QStringLiteral("<p>If relative difference will be bigger than this value, the background "
                       "will be orange.</p><p>Changes will be applied after open new file.</p>"));
    label_10 = new QLabel(QStringLiteral("Yellow threshold must by lower than orange."), compare);
    label_10->setObjectName(QStringLiteral("label_10"));
    auto* compare_layout = new QGridLayout(compare);
    compare_layout->addWidget(label_6, 0, 0, 1, 3);
    compare_layout->addWidget(label_5, 1, 0);
    compare_layout->addWidget(comboHdf5Compres_2, 1, 1, 1, 2);
    compare_layout->addWidget(label_7, 2, 0);
    compare_layout->addWidget(label_9, 3, 1);
    compare_layout->addWidget(doubleSpinBox_yellow, 3, 2);
    compare_layout->addWidget(label_8, 4, 1);
    compare_layout->addWidget(doubleSpinBox_orange, 4, 2);
    compare_layout->addWidget(label_10, 5, 0, 1, 3);
    compare_layout->setRowStretch(6, 1);
    stackedWidget->addWidget(compare);

    textEdit = new QTextEdit(this);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setMaximumHeight(100);
    textEdit->setReadOnly(true);
    // Has to follow setReadOnly, which replaces the interaction flags itself and would take the
    // keyboard selection away again.
    textEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textEdit->setStyleSheet(QStringLiteral("background-color: rgb(241, 241, 241);"));
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));

    // Created without a parent; addLayout below hands it to the dialog's main layout, which then
    // owns it.
    auto* top = new QHBoxLayout;
    top->addWidget(listWidget);
    top->addWidget(stackedWidget, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(textEdit);
    layout->addWidget(buttonBox);

    // The row number goes straight in as the page index. The connection is made before
    // setCurrentRow(0) below, so the first selection already passes through it.
    connect(listWidget, &QListWidget::currentRowChanged, stackedWidget,
            &QStackedWidget::setCurrentIndex);
    connect(ButDefaultLog, &QPushButton::clicked, this, &PreferencesDlg::default_log);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &PreferencesDlg::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &PreferencesDlg::reject);
    listWidget->setCurrentRow(0);

    // Each call puts its second widget right after its first, so the calls have to run in the
    // order of the chain.
    setTabOrder(listWidget, lineEditLogLocation);
    setTabOrder(lineEditLogLocation, ButDefaultLog);
    setTabOrder(ButDefaultLog, comboHdf5Compres);
    setTabOrder(comboHdf5Compres, chBoxStartupLogo);
    setTabOrder(chBoxStartupLogo, textEdit);
    setTabOrder(textEdit, buttonBox);
}

void PreferencesDlg::fill() {
    // No log file is shown as an empty field, which accept stores as empty text again.
    lineEditLogLocation->setText(log::get_logfile().value_or(QString()));
    // Any non-zero value counts as ticked, while accept writes 2 or 0. A stored 1 would therefore
    // show as ticked and become 2 on OK.
    chBoxStartupLogo->setChecked(Singleton<ScPreferences>::instance().logo() != 0);
    checkBox_qtdialogs->setChecked(settings::qt_dialogs() != 0);
    // The level saves use: with nothing stored that is gzip 9, so OK keeps it.
    const int level = settings::hdf5compression();
    // A level that is no entry position, say 9, selects entry 0, and OK would then store 0.
    comboHdf5Compres->setCurrentIndex(level >= 0 && level <= 2 ? level : 0);
    // The boxes limit what they are given to 0 to 15, so a stored 20 shows as 15. A stored pair
    // with yellow above orange is shown as it is, until one of the boxes is changed.
    doubleSpinBox_yellow->setValue(settings::tolerance_ana1());
    doubleSpinBox_orange->setValue(settings::tolerance_ana2());
}

// Setting orange here emits its own valueChanged and so calls orange_changed, which finds orange
// no longer below yellow and stops; the two slots cannot chase each other. Equal values are left
// alone.
void PreferencesDlg::yellow_changed(double value) {
    if (value > doubleSpinBox_orange->value()) {
        // With orange at 5, raising yellow to 7.5 moves orange to 7.501. At the top there is no
        // room for the gap: yellow 15 gives min(15.001, 15), so both stand at 15.
        doubleSpinBox_orange->setValue(std::min(value + tolerance_gap, tolerance_max));
    }
}

// The mirror of yellow_changed, ending in the same way: the yellow it sets is not above orange, so
// the call that comes back changes nothing.
void PreferencesDlg::orange_changed(double value) {
    if (value < doubleSpinBox_yellow->value()) {
        // With yellow at 5, lowering orange to 3 moves yellow to 2.999. Orange 0 gives max(-0.001,
        // 0), so both stand at 0.
        doubleSpinBox_yellow->setValue(std::max(value - tolerance_gap, 0.0));
    }
}

void PreferencesDlg::default_log() {
    lineEditLogLocation->setText(log::default_logfile());
}

void PreferencesDlg::accept() {
    // A relative path is kept as the absolute one it means now: the log is opened at a later
    // start, from whatever folder that start has.
    QString logfile = lineEditLogLocation->text();
    // A blank field skips the conversion, so that an empty text stays empty, which the field's
    // help gives as no log file.
    if (!logfile.trimmed().isEmpty() && QFileInfo(logfile).isRelative()) {
        // With the working folder /home/u/work, "logs/../a.log" becomes "/home/u/work/a.log";
        // cleanPath removes the "..".
        logfile = QDir::cleanPath(QFileInfo(logfile).absoluteFilePath());
    }
    settings::set_logfile(logfile);
    auto& preferences = Singleton<ScPreferences>::instance();
    // 2 is the numeric value of Qt::Checked; fill needs no more than zero or non-zero.
    preferences.set_logo(chBoxStartupLogo->checkState() == Qt::Checked ? 2 : 0);
    settings::set_qt_dialogs(checkBox_qtdialogs->checkState() == Qt::Checked ? 2 : 0);
    settings::set_hdf5compression(comboHdf5Compres->currentIndex());
    settings::set_tolerance_ana1(doubleSpinBox_yellow->value());
    settings::set_tolerance_ana2(doubleSpinBox_orange->value());
    // Comes after the setters, so that the values are all handed over before the one sync.
    preferences.sync();
    // Last, because it closes the dialog and so starts its deletion; the controls must have been
    // read by then.
    QDialog::accept();
}

void PreferencesDlg::poll_help() {
    // An empty probe counts as nothing under the pointer. The default one asks the whole
    // application, so a widget of another window can be found too.
    QWidget* under = probe_ ? probe_() : nullptr;
    // Off the application's widgets the last help stays in the pane. An unchanged widget is
    // skipped, which avoids setting the same HTML again at each tick.
    if (under == nullptr || under == last_probed_.data()) {
        return;
    }
    // Held in a QPointer, which turns null when the widget is destroyed, so a new widget at the
    // same address is not taken for the old one.
    last_probed_ = under;
    // The part of a compound control (the text field of a spin box) shows the control's help.
    QWidget* described = under;
    // Climbs one level at most: the step is taken only to a parent that has a description, and
    // that ends the loop. It does not leave a window, so a popup does not take the text of the
    // control that owns it.
    while (described->accessibleDescription().isEmpty() && !described->isWindow() &&
           described->parentWidget() != nullptr &&
           described->parentWidget()->accessibleDescription().size() > 0) {
        described = described->parentWidget();
    }
    // A widget with no description of its own or from its parent empties the pane.
    textEdit->setHtml(described->accessibleDescription());
}

} // namespace orv::dialogs
