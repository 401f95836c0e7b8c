/*
 * Turns the program's own request structures into Qt dialogs and Qt's answers back into plain
 * values, so callers need no Qt dialog types. Message boxes go through one builder that remembers
 * which request button each Qt button stands for; the blocking and the non-blocking call differ
 * just in who owns the box and when the answer is read. File dialogs share one set-up step and one
 * run step. A cancelled input, directory or colour dialog gives an empty optional, a cancelled
 * file dialog an empty path.
 */
#include "widgets/qt_prompt.h"

#include <map>
#include <memory>

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>

namespace orv::widgets {

namespace {

// The switch has no default, so a compiler can warn when an icon is added to the enum and not
// here.
QMessageBox::Icon qt_icon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The standard button, or NoButton for the custom ones.
QMessageBox::StandardButton qt_standard(Button button) {
    switch (button) {
    case Button::Ok:
        return QMessageBox::Ok;
    case Button::Cancel:
        return QMessageBox::Cancel;
    case Button::Yes:
        return QMessageBox::Yes;
    case Button::No:
        return QMessageBox::No;
    case Button::Open:
        return QMessageBox::Open;
    case Button::Save:
        return QMessageBox::Save;
    case Button::Close:
        return QMessageBox::Close;
    case Button::Discard:
        return QMessageBox::Discard;
    case Button::Apply:
        return QMessageBox::Apply;
    case Button::Reset:
        return QMessageBox::Reset;
    case Button::Abort:
        return QMessageBox::Abort;
    case Button::Retry:
        return QMessageBox::Retry;
    case Button::Ignore:
        return QMessageBox::Ignore;
    // NoButton is a signal to make_box: it then creates the button from the request's own text and
    // role.
    default:
        break;
    }
    return QMessageBox::NoButton;
}

QMessageBox::ButtonRole qt_role(ButtonRole role) {
    switch (role) {
    case ButtonRole::Accept:
        return QMessageBox::AcceptRole;
    case ButtonRole::Reject:
        return QMessageBox::RejectRole;
    case ButtonRole::Destructive:
        return QMessageBox::DestructiveRole;
    case ButtonRole::Help:
        return QMessageBox::HelpRole;
    case ButtonRole::Yes:
        return QMessageBox::YesRole;
    case ButtonRole::No:
        return QMessageBox::NoRole;
    case ButtonRole::Apply:
        return QMessageBox::ApplyRole;
    case ButtonRole::Reset:
        return QMessageBox::ResetRole;
    case ButtonRole::Action:
    // Standard arrives here when the button has no Qt counterpart; it then counts as a plain
    // action.
    case ButtonRole::Standard:
        break;
    }
    return QMessageBox::ActionRole;
}

// A message box built from a request, with the map back from its buttons.
struct Box {
    // Not owned: message keeps the box on its stack, message_async lets it delete itself. The
    // map's keys are children of this box and die with it.
    QMessageBox* box;
    std::map<QAbstractButton*, Button> buttons;

    Button clicked() const {
        // Qt gives a null button when the box was dismissed without one. Null is not in the map,
        // so the answer is NoButton.
        const auto it = buttons.find(box->clickedButton());
        return it != buttons.end() ? it->second : Button::NoButton;
    }
};

Box make_box(const MessageRequest& request, QMessageBox* box) {
    Box out{box, {}};
    box->setIcon(qt_icon(request.icon));
    box->setWindowTitle(request.title);
    // AutoText lets Qt treat text that looks like HTML as rich text; PlainText shows such marks
    // literally.
    box->setTextFormat(request.plain_text ? Qt::PlainText : Qt::AutoText);
    box->setText(request.text);
    std::vector<ButtonDef> defs = request.buttons;
    // Qt would add an OK button of its own to an empty box, but that one would be absent from the
    // map and a click on it would read as NoButton.
    if (defs.empty()) {
        defs.emplace_back(Button::Ok);
    }
    for (const ButtonDef& def : defs) {
        const QMessageBox::StandardButton standard = qt_standard(def.button);
        QAbstractButton* added = nullptr;
        // An explicit role wins over the standard button. A Save button with role Destructive
        // becomes a custom button with the request's text, yet still answers Save through the map.
        if (standard != QMessageBox::NoButton && def.role == ButtonRole::Standard) {
            added = box->addButton(standard);
            // Without a text the standard button keeps Qt's own translated label.
            if (!def.text.isEmpty()) {
                added->setText(def.text);
            }
        } else {
            added = box->addButton(def.text, qt_role(def.role));
        }
        out.buttons[added] = def.button;
        // If several definitions carry the default button's value, the last one added becomes the
        // default.
        if (def.button == request.default_button) {
            if (auto* push = qobject_cast<QPushButton*>(added)) {
                box->setDefaultButton(push);
            }
        }
    }
    return out;
}

void set_up_file_dialog(QFileDialog& dialog, const FileRequest& request) {
    if (request.window_modal) {
        dialog.setWindowModality(Qt::WindowModal);
    }
    // These options are set for Qt's own dialog alone; with a native one the request's icon and
    // symlink wishes are not passed on. Two of the flags are worded as "don't", hence the
    // negations.
    if (!request.native) {
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons, !request.custom_directory_icons);
        dialog.setOption(QFileDialog::DontResolveSymlinks, !request.resolve_symlinks);
    }
    if (request.list_view) {
        dialog.setViewMode(QFileDialog::List);
    }
    if (!request.filters.isEmpty()) {
        dialog.setNameFilters(request.filters);
        // Without a wish the first filter is chosen explicitly, so save_file_name can read a
        // selected filter before the dialog is shown.
        dialog.selectNameFilter(request.selected_filter.isEmpty() ? request.filters.front()
                                                                  : request.selected_filter);
    }
}

FileAnswer run_file_dialog(QFileDialog& dialog) {
    FileAnswer answer;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Reported after a cancel too, so the caller can remember the filter.
    answer.selected_filter = dialog.selectedNameFilter();
    const QStringList files = dialog.selectedFiles();
    // A cancelled dialog may still list a highlighted file, so the list alone does not prove a
    // choice.
    if (accepted && !files.isEmpty()) {
        answer.path = files.front();
    }
    return answer;
}

} // namespace

Button QtPrompt::message(const MessageRequest& request) {
    // The box lives on the stack, so the clicked button has to be looked up before this method
    // returns.
    QMessageBox box(request.parent);
    const Box built = make_box(request, &box);
    box.exec();
    return built.clicked();
}

void QtPrompt::message_async(const MessageRequest& request, std::function<void(Button)> done) {
    auto* box = new QMessageBox(request.parent);
    // No one holds the box after this method returns, so it frees itself on closing.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Shared, because the handler outlives this call and std::function copies may be made of what
    // it holds; the button map stays alive as long as the connection.
    auto built = std::make_shared<Box>(make_box(request, box));
    // The box is also the context object, so the connection ends with it. The int result is
    // ignored because Qt gives no usable meaning to it for custom buttons; the map is asked
    // instead.
    QObject::connect(box, &QMessageBox::finished, box, [built, done = std::move(done)](int) {
        if (done) {
            done(built->clicked());
        }
    });
    box->show();
}

std::optional<QString> QtPrompt::text_input(const TextInputRequest& request) {
    bool ok = false;
    const QString text = QInputDialog::getText(request.parent, request.title, request.label,
                                               QLineEdit::Normal, request.text, &ok);
    // The flag tells an accepted empty text from a cancel, which both come back as an empty
    // string.
    return ok ? std::optional(text) : std::nullopt;
}

std::optional<int> QtPrompt::int_input(const IntInputRequest& request) {
    bool ok = false;
    const int value =
        QInputDialog::getInt(request.parent, request.title, request.label, request.value,
                             request.minimum, request.maximum, request.step, &ok);
    // On cancel Qt returns the starting value, so the number alone could not show that nothing was
    // chosen.
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<double> QtPrompt::double_input(const DoubleInputRequest& request) {
    bool ok = false;
    const double value =
        QInputDialog::getDouble(request.parent, request.title, request.label, request.value,
                                request.minimum, request.maximum, request.decimals, &ok);
    // As with whole numbers, only the flag separates a cancel from an accepted, unchanged value.
    return ok ? std::optional(value) : std::nullopt;
}

FileAnswer QtPrompt::open_file_name(const FileRequest& request) {
    QFileDialog dialog(request.parent, request.caption, request.directory);
    set_up_file_dialog(dialog, request);
    // Limits the choice to one file that exists.
    dialog.setFileMode(QFileDialog::ExistingFile);
    return run_file_dialog(dialog);
}

FileAnswer QtPrompt::save_file_name(const FileRequest& request) {
    QFileDialog dialog(request.parent, request.caption, request.directory);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Has to come before the suffix is worked out below, since it selects the filter that the
    // suffix is derived from.
    set_up_file_dialog(dialog, request);
    if (request.suffix_for_filter) {
        // The suffix follows the chosen filter; Qt appends it to a typed name without one.
        const auto suffix_for = request.suffix_for_filter;
        // Covers the filter selected at the start; the connection below covers later changes. With
        // the suffix "csv" a typed "wave" becomes "wave.csv".
        dialog.setDefaultSuffix(suffix_for(dialog.selectedNameFilter()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, suffix_for](const QString& filter) {
                             // The reference to the dialog holds, as the dialog outlives the run
                             // below and is the context of this connection.
                             dialog.setDefaultSuffix(suffix_for(filter));
                         });
    }
    return run_file_dialog(dialog);
}

std::optional<QString> QtPrompt::existing_directory(const DirectoryRequest& request) {
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    if (!request.native) {
        options |= QFileDialog::DontUseNativeDialog;
    }
    const QString dir = QFileDialog::getExistingDirectory(request.parent, request.caption,
                                                          request.directory, options);
    // Qt reports a cancel as an empty path.
    return dir.isEmpty() ? std::nullopt : std::optional(dir);
}

std::optional<std::uint32_t> QtPrompt::color(const ColorRequest& request) {
    const QColor chosen =
        QColorDialog::getColor(QColor::fromRgba(request.initial), request.parent, request.title);
    // A cancel gives an invalid colour. A valid one is packed as 32-bit ARGB, the same layout the
    // initial colour is read in.
    return chosen.isValid() ? std::optional<std::uint32_t>(chosen.rgba()) : std::nullopt;
}

bool QtPrompt::print_dialog(const PrintRequest& request) {
    // Without a printer there is nothing to set up, which reads the same as a cancel. On
    // acceptance the caller's printer holds the chosen settings.
    if (request.printer == nullptr) {
        return false;
    }
    QPrintDialog dialog(request.printer, request.parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace orv::widgets
