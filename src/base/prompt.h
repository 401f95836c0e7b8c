#pragma once
// The prompt service. Every modal question, message box, input dialog, file dialog and colour
// chooser of the application goes through the current Prompt: the application installs the
// Qt implementation (orv::widgets::QtPrompt), tests install a scripted one
// (orv::test::ScriptedPrompt) that answers from a queue and never blocks.
// Use: if (orv::prompt().question(parent, "Reload?", text) == orv::Button::Yes) ...

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace orv {

// The buttons of a message box: Qt's standard buttons and three custom ones.
enum class Button {
    NoButton, // the box was closed without a button, or nothing was asked
    Ok,
    Cancel,
    Yes,
    No,
    Open,
    Save,
    Close,
    Discard,
    Apply,
    Reset,
    Abort,
    Retry,
    Ignore,
    Custom1,
    Custom2,
    Custom3,
};

// The role of a button; Standard keeps the standard button's own role (custom buttons then
// get the action role).
enum class ButtonRole {
    Standard,
    Accept,
    Reject,
    Destructive,
    Action,
    Help,
    Yes,
    No,
    Apply,
    Reset
};

enum class MessageIcon { None, Information, Warning, Critical, Question };

// One button of a message box: a standard button (optionally relabelled, e.g. Open as
// "Reopen") or a custom button with its text and role, e.g. {Custom1, "diff (compare)", Accept}.
struct ButtonDef {
    Button button;
    QString text = {};
    ButtonRole role = ButtonRole::Standard;

    ButtonDef(Button b) // NOLINT: a plain button is written as its name
        : button(b) {}
    ButtonDef(Button b, QString label, ButtonRole r = ButtonRole::Standard)
        : button(b)
        , text(std::move(label))
        , role(r) {}
};

struct MessageRequest {
    QWidget* parent = nullptr;
    MessageIcon icon = MessageIcon::None;
    QString title;
    QString text;
    // In order; empty means one Ok button.
    std::vector<ButtonDef> buttons;
    Button default_button = Button::NoButton;
    // The text is shown as it is, never as rich text (texts from plug-ins and update records).
    bool plain_text = false;
};

struct TextInputRequest {
    QWidget* parent = nullptr;
    QString title;
    QString label;
    QString text;
};

struct IntInputRequest {
    QWidget* parent = nullptr;
    QString title;
    QString label;
    int value = 0;
    int minimum = -2147483647;
    int maximum = 2147483647;
    int step = 1;
};

// The defaults are those of Qt's input dialog.
struct DoubleInputRequest {
    QWidget* parent = nullptr;
    QString title;
    QString label;
    double value = 0.0;
    double minimum = -2147483647.0;
    double maximum = 2147483647.0;
    int decimals = 1;
};

struct FileRequest {
    QWidget* parent = nullptr;
    QString caption;
    // Where the dialog starts; empty for the current folder.
    QString directory;
    // Name filters in order, e.g. "CSV text file (*.csv)".
    QStringList filters;
    // The filter selected at the start; empty for the first.
    QString selected_filter;
    // Save dialogs: the default suffix for a filter, applied at the start and whenever the
    // user selects another filter (the suffix is appended to a typed name that has none).
    std::function<QString(const QString& filter)> suffix_for_filter;
    // false: Qt's own dialog instead of the desktop's.
    bool native = true;
    // Qt's own dialog only: show symbolic links unresolved and no custom folder icons.
    bool resolve_symlinks = true;
    bool custom_directory_icons = true;
    bool window_modal = true;
    bool list_view = true;
};

struct FileAnswer {
    // The chosen file; nothing when cancelled.
    std::optional<QString> path;
    // The filter selected when the dialog closed.
    QString selected_filter;
};

struct DirectoryRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString directory;
    bool native = true;
};

struct ColorRequest {
    QWidget* parent = nullptr;
    QString title;
    // ARGB, e.g. 0xff0000ff for opaque blue.
    std::uint32_t initial = 0xffffffff;
};

// The platform's print dialog for a printer the caller made and keeps; when the dialog is
// accepted the printer holds the user's choices (printer or output file, pages, paper).
struct PrintRequest {
    QWidget* parent = nullptr;
    QPrinter* printer = nullptr;
};

class Prompt {
public:
    virtual ~Prompt() = default;

    // A modal message box; returns the button that closed it.
    virtual Button message(const MessageRequest& request) = 0;
    // A message box that does not block: returns at once; `done` is called with the button
    // that closed it.
    virtual void message_async(const MessageRequest& request, std::function<void(Button)> done) = 0;
    // Input dialogs; nothing when cancelled.
    virtual std::optional<QString> text_input(const TextInputRequest& request) = 0;
    virtual std::optional<int> int_input(const IntInputRequest& request) = 0;
    virtual std::optional<double> double_input(const DoubleInputRequest& request) = 0;
    // File dialogs: one existing file to open, or a file name to save to.
    virtual FileAnswer open_file_name(const FileRequest& request) = 0;
    virtual FileAnswer save_file_name(const FileRequest& request) = 0;
    virtual std::optional<QString> existing_directory(const DirectoryRequest& request) = 0;
    // The colour chooser (ARGB); nothing when cancelled.
    virtual std::optional<std::uint32_t> color(const ColorRequest& request) = 0;
    // The print dialog; true when the user accepted it.
    virtual bool print_dialog(const PrintRequest& request) = 0;

    // Shorthands for message boxes with an icon.
    Button question(QWidget* parent, const QString& title, const QString& text,
                    std::vector<ButtonDef> buttons = {Button::Yes, Button::No},
                    Button default_button = Button::NoButton);
    Button information(QWidget* parent, const QString& title, const QString& text,
                       std::vector<ButtonDef> buttons = {Button::Ok},
                       Button default_button = Button::NoButton);
    Button warning(QWidget* parent, const QString& title, const QString& text,
                   std::vector<ButtonDef> buttons = {Button::Ok},
                   Button default_button = Button::NoButton);
    Button critical(QWidget* parent, const QString& title, const QString& text,
                    std::vector<ButtonDef> buttons = {Button::Ok},
                    Button default_button = Button::NoButton);
};

// The current prompt service. Without one installed every request is refused (answered as
// cancelled) and logged as an error.
Prompt& prompt();
// Installs a prompt service; returns the one installed before.
std::shared_ptr<Prompt> set_prompt(std::shared_ptr<Prompt> service);

// The name of a button, e.g. "Yes", for logs and test messages.
const char* button_name(Button button);

} // namespace orv
