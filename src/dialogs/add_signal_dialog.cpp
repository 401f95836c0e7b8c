/*
 * Brings signals into a view in two ways. A form creates one analog or digital signal of the
 * view's length and period. Its Open button instead leads through a file prompt and a reader to a
 * list over the file's signals, and accepting that list hands them to append_signals. Both ways
 * add inside a ModifScope and reset the zoom once that scope has closed. A signal's hidden flag
 * carries the choice between list and append. Events run while dialogs close and open, so the form
 * holds its parent, view and list through QPointer.
 */
#include "dialogs/add_signal_dialog.h"

#include <algorithm>
#include <vector>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>

#include "base/error_report.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/no_events.h"
#include "base/prompt.h"
#include "dialogs/cfile.h"
#include "dialogs/file_dialogs.h"
#include "formats/file_manager.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "view/sig_view.h"
#include "widgets/event_guard.h"

namespace orv::dialogs {

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return log::get("dialogs");
}

} // namespace

// Works in a fixed order: choose, match the period, match the length, add. The resample comes
// before the first change to the view, so when it throws, the view has neither been stretched nor
// gained a signal.
std::size_t append_signals(view::SigView& view, const model::SignalContainer& other) {
    std::vector<model::SignalPtr> chosen;
    for (const model::SignalPtr& s : other) {
        if (s && !s->destroyed() && !s->hidden()) {
            chosen.push_back(s);
        }
    }
    // Returning here leaves the view's length and zoom as they were.
    if (chosen.empty()) {
        logger()->info("no signal chosen to append");
        return 0;
    }
    // The chosen signals alone are fitted: the others of the file are left as they were read.
    model::SignalContainer incoming;
    // The pointers are shared, so fitting `incoming` also fits the signals in `chosen`, which are
    // the ones added to the view below.
    for (const model::SignalPtr& s : chosen) {
        incoming.add_signal(s);
    }
    if (view.size() > 0) {
        const model::SamplePeriod mine = view.period();
        const model::SamplePeriod theirs = incoming.period();
        if (theirs != mine) {
            logger()->warn("appended signals with a different period ({}) resampled to {}",
                           theirs.repr(), mine.repr());
            incoming.resample(mine);
        }
        // Counted after the resample, since a new period can change the number of steps. With 1000
        // steps in the view and 800 incoming, `longer` is 1000 and only the incoming signals are
        // fitted. With 1200 incoming, the view's own signals are brought to 1200 first.
        const std::int64_t n_mine = view.nbsteps();
        const std::int64_t n_theirs = incoming.nbsteps();
        if (n_mine != n_theirs) {
            const std::int64_t longer = std::max(n_mine, n_theirs);
            logger()->warn("signals with different lenghts ({};{}) changing to {}", n_mine,
                           n_theirs, longer);
            if (n_mine != longer) {
                view.allsig().expand_or_shrink(longer);
            }
            incoming.expand_or_shrink(longer);
        }
    }
    {
        // The inner block ends the batch before set_zoom runs, so the zoom is set on the complete
        // view.
        const view::ModifScope batch(view);
        for (const model::SignalPtr& s : chosen) {
            view.add_signal(s);
        }
    }
    view.set_zoom();
    logger()->info("{} signals appended", chosen.size());
    return chosen.size();
}

// ---- selection dialog

SignalSelectDialog::SignalSelectDialog(QWidget* parent, view::SigView* view,
                                       std::shared_ptr<model::SignalContainer> allsig,
                                       widgets::MenuCommands commands)
    : SignalListDialog(parent, view, commands, allsig.get())
    , file_(std::move(allsig)) {
    // Setting the standard buttons replaces the button objects, so the focus policy has to be
    // applied after this call, not before it.
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    for (QAbstractButton* b : buttonBox->buttons()) {
        b->setFocusPolicy(Qt::NoFocus);
    }
    label->setText(QStringLiteral("Select signals to append"));
    // These signals have no rows in the main table yet, so a double click has nowhere to
    // navigate to: the tip tells what this list is for instead.
    label_2->setText(QStringLiteral("<b>Tip:</b> Only the checked signals are appended. Search, "
                                    "then Set or Unset, to check many at once."));
    // append_signals skips hidden signals, so clearing the flag on each one makes the whole file
    // the starting choice. The loop goes through `file_` because `allsig` has been moved from and
    // is null by now. The flags are set before the reload so that the list is built from them.
    for (const model::SignalPtr& s : *file_) {
        s->set_hidden(false);
    }
    model()->reload();
    remember_flags(true);
}

void SignalSelectDialog::doit() {
    if (view() == nullptr) {
        return;
    }
    // Only a ValueError ends here as a report; other exceptions pass on to the caller.
    try {
        append_signals(*view(), *file_);
    } catch (const ValueError& e) {
        log::exception(logger(), log::Level::Error, "Signals not appended", e, /*brief=*/true);
    }
}

// ---- add signal

AddSignalDialog::AddSignalDialog(QWidget* parent, view::SigView* view,
                                 widgets::MenuCommands commands)
    : QDialog(parent)
    , parent_(parent)
    , view_(view)
    , commands_(commands) {
    // Creates the buttons that the connections below refer to, so it has to run first.
    setup_ui();
    connect(pushButton_open, &QPushButton::clicked, this,
            [this] { widgets::guarded("add signal: open", [this] { file_open(); }); });
    connect(buttonBox, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        widgets::guarded("add signal", [&] { clicked(button); });
    });
}

// Lays the form out on a grid of three columns. The widgets get the dialog as parent, so Qt
// deletes them with it and the public pointers must not be used after that.
void AddSignalDialog::setup_ui() {
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Add New Signal"));
    setWindowModality(Qt::WindowModal);
    resize(470, 262);
    setMinimumSize(250, 262);
    setMaximumSize(5000, 5000);
    setWindowIcon(QIcon(QStringLiteral(":/icons/ikony/edit_add.png")));
    setSizeGripEnabled(true);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(3);
    grid->setContentsMargins(2, 2, 4, 2);

    label_5 = new QLabel(QStringLiteral("Add new signal"), this);
    label_5->setObjectName(QStringLiteral("label_5"));
    label_5->setFont(QFont(QStringLiteral("Sans Serif"), 14));
    label_5->setStyleSheet(QStringLiteral("background-color: rgb(222, 255, 205);\n"
                                          "border: 1px solid grey;"));
    label_5->setFrameShape(QFrame::Box);
    label_5->setFrameShadow(QFrame::Sunken);
    grid->addWidget(label_5, 0, 0, 1, 3);

    QFont field = font();
    field.setPointSize(11);
    label = new QLabel(QStringLiteral("Name:"), this);
    label->setObjectName(QStringLiteral("label"));
    grid->addWidget(label, 5, 0);
    lineEdit_name = new QLineEdit(this);
    lineEdit_name->setObjectName(QStringLiteral("lineEdit_name"));
    lineEdit_name->setFont(field);
    grid->addWidget(lineEdit_name, 5, 1);
    comboBox = new QComboBox(this);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    // add_signal compares the chosen text with "analog" and treats any other entry as digital, so
    // a renamed or additional entry needs a change there too.
    comboBox->addItems({QStringLiteral("analog"), QStringLiteral("digital")});
    comboBox->setCurrentIndex(0);
    grid->addWidget(comboBox, 5, 2);

    label_4 = new QLabel(QStringLiteral("Note:"), this);
    label_4->setObjectName(QStringLiteral("label_4"));
    grid->addWidget(label_4, 7, 0);
    lineEdit_note = new QLineEdit(this);
    lineEdit_note->setObjectName(QStringLiteral("lineEdit_note"));
    lineEdit_note->setFont(field);
    grid->addWidget(lineEdit_note, 7, 1);

    label_2 = new QLabel(QStringLiteral("Info:"), this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(label_2, 8, 0, 3, 1);
    plainTextEdit_info = new QPlainTextEdit(this);
    plainTextEdit_info->setObjectName(QStringLiteral("plainTextEdit_info"));
    plainTextEdit_info->setEnabled(false);
    grid->addWidget(plainTextEdit_info, 8, 1, 3, 1);

    line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 11, 0, 1, 3);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 12, 1);

    label_3 = new QLabel(QStringLiteral("From File:"), this);
    label_3->setObjectName(QStringLiteral("label_3"));
    grid->addWidget(label_3, 13, 0);
    pushButton_open =
        new QPushButton(QIcon(QStringLiteral(":/icons/ikony/document-open-folder.png")),
                        QStringLiteral("Open"), this);
    pushButton_open->setObjectName(QStringLiteral("pushButton_open"));
    grid->addWidget(pushButton_open, 13, 1);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::Ok,
                                     Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttonBox, 14, 1, 1, 2);

    // The calls form a chain, each starting from the widget where the last one ended. Tab
    // therefore goes from name to note and info before it reaches the type box, although that box
    // sits beside the name.
    setTabOrder(lineEdit_name, lineEdit_note);
    setTabOrder(lineEdit_note, plainTextEdit_info);
    setTabOrder(plainTextEdit_info, comboBox);
    setTabOrder(comboBox, buttonBox);
    setTabOrder(buttonBox, pushButton_open);
}

// Checks the name, then builds the signal to the view's current measures and adds it. False means
// that nothing was added, either because the view is gone or because the name was refused.
bool AddSignalDialog::add_signal() {
    if (view_ == nullptr) {
        return false;
    }
    // Trimming comes before the empty check, so a name of blanks alone is refused as well. The
    // note is kept exactly as typed.
    const std::string name = lineEdit_name->text().trimmed().toStdString();
    const std::string note = lineEdit_note->text().toStdString();
    if (name.empty()) {
        logger()->info("add signal refused: no name");
        prompt().warning(this, QStringLiteral("orvalis"),
                         QStringLiteral("A new signal needs a name."));
        return false;
    }
    if (view_->contains(name)) {
        logger()->warn("a signal named {} is already in the view; the new one is added too, "
                       "and looking either up by name finds none",
                       name);
    }
    // Taking both values from the view means the new signal needs none of the resampling or length
    // fitting that append_signals does.
    const std::int64_t steps = view_->nbsteps();
    const model::SamplePeriod period = view_->period();
    model::SignalPtr sig;
    if (comboBox->currentText() == QStringLiteral("analog")) {
        sig = model::Asig::create(steps, name, note, period);
    } else {
        // The single transition at step 0 gives the signal a defined level, false, from its first
        // step.
        sig = model::Bsig::create(steps, model::Transitions{{0, model::Level(false)}}, name, note,
                                  period);
    }
    {
        // One table batch, after the refusal's box: no box may open inside a batch.
        const view::ModifScope batch(*view_);
        view_->add_signal(sig);
    }
    logger()->info("signal {} added", name);
    return true;
}

bool AddSignalDialog::make() {
    if (view_ == nullptr) {
        return false;
    }
    // The batch inside add_signal has closed by the time this returns. A refused signal leaves the
    // user's zoom alone.
    const bool made = add_signal();
    if (made) {
        view_->set_zoom();
    }
    return made;
}

void AddSignalDialog::clicked(QAbstractButton* button) {
    // The standard buttons carry their roles: Apply has ApplyRole, OK has AcceptRole and Cancel
    // has RejectRole. Going by role keeps this independent of the button texts.
    switch (buttonBox->buttonRole(button)) {
    case QDialogButtonBox::ApplyRole:
        make();
        break;
    case QDialogButtonBox::AcceptRole:
        // After a refusal the dialog stays open with its fields intact, so the name can be
        // corrected.
        if (make()) {
            accept();
        }
        break;
    case QDialogButtonBox::RejectRole:
        reject();
        break;
    default:
        break;
    }
}

// Closes the form first and carries on from local copies, because `this` may be deleted at any
// point where events run. Members must not be touched after reject() except through `self`.
SignalSelectDialog* AddSignalDialog::file_open() {
    // Closing may delete this dialog while events run: everything needed is taken first.
    const QPointer<AddSignalDialog> self(this);
    const QPointer<QWidget> parent(parent_);
    const QPointer<view::SigView> target(view_);
    const widgets::MenuCommands commands = commands_;
    const formats::FileManager* registry = registry_;
    reject();
    // Pending events run here and may destroy the view or its window, which is why `target` is
    // tested straight afterwards.
    process_events();
    if (target == nullptr) {
        return nullptr;
    }
    const FileAnswer answer =
        registry != nullptr ? dialog_fileopen(parent, {}, *registry) : dialog_fileopen(parent);
    if (!answer.path || answer.path->isEmpty()) {
        return nullptr;
    }
    // The view may also go while the file prompt is open. `target` then converts to null, and
    // open_for_append answers with null before it reads anything.
    SignalSelectDialog* select = open_for_append(parent, target, *answer.path, commands, registry);
    if (self != nullptr) {
        self->selectdlg_ = select;
    }
    return select;
}

// Reads the file first and creates the dialog only on success, so a cancelled or failed read
// leaves no empty list behind.
SignalSelectDialog* open_for_append(QWidget* parent, view::SigView* view, const QString& filename,
                                    widgets::MenuCommands commands,
                                    const formats::FileManager* registry) {
    if (view == nullptr) {
        return nullptr;
    }
    Cfile reader(parent);
    if (registry != nullptr) {
        reader.set_registry(registry);
    }
    std::optional<formats::SignalFile> file = reader.fileopen(filename);
    if (!file) {
        return nullptr;
    }
    // The dialog shares ownership of the container, so the signals outlive `file` and `reader`,
    // which end with this function.
    auto* dialog = new SignalSelectDialog(parent, view, file->all_sig, commands);
    // The dialog deletes itself when closed and show() returns at once, so a caller that keeps the
    // result needs a QPointer, as selectdlg_ is.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

} // namespace orv::dialogs
