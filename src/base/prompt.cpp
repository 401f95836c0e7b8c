/*
 * Holds the process-wide prompt service and hands it out. prompt() returns the installed object
 * and set_prompt() swaps it, both under one mutex. Until a service is set, or after a null one is
 * set, a RefusingPrompt stands in, which logs an error for a request and shows nothing. The four
 * icon shorthands fill a MessageRequest and pass it to the virtual message(), so an implementation
 * serves them by overriding that one method.
 */
#include "base/prompt.h"

#include <mutex>

#include "base/log.h"

namespace orv {

namespace {

MessageRequest make_request(MessageIcon icon, QWidget* parent, const QString& title,
                            const QString& text, std::vector<ButtonDef> buttons,
                            Button default_button) {
    // plain_text keeps its default of false; a caller that needs the text shown literally has to
    // fill a MessageRequest itself and call message().
    MessageRequest request;
    request.parent = parent;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.buttons = std::move(buttons);
    request.default_button = default_button;
    return request;
}

// Stands in while no prompt service is installed: refuses every request.
class RefusingPrompt : public Prompt {
public:
    Button message(const MessageRequest& request) override {
        refuse(request.title);
        return Button::NoButton;
    }
    void message_async(const MessageRequest& request, std::function<void(Button)>) override {
        refuse(request.title);
    }
    std::optional<QString> text_input(const TextInputRequest& request) override {
        refuse(request.title);
        return std::nullopt;
    }
    std::optional<int> int_input(const IntInputRequest& request) override {
        refuse(request.title);
        return std::nullopt;
    }
    std::optional<double> double_input(const DoubleInputRequest& request) override {
        refuse(request.title);
        return std::nullopt;
    }
    FileAnswer open_file_name(const FileRequest& request) override {
        refuse(request.caption);
        // No path means cancelled. The filter comes back as requested, so a caller that stores it
        // keeps its old choice.
        return {std::nullopt, request.selected_filter};
    }
    FileAnswer save_file_name(const FileRequest& request) override {
        refuse(request.caption);
        return {std::nullopt, request.selected_filter};
    }
    std::optional<QString> existing_directory(const DirectoryRequest& request) override {
        refuse(request.caption);
        return std::nullopt;
    }
    std::optional<std::uint32_t> color(const ColorRequest& request) override {
        refuse(request.title);
        return std::nullopt;
    }
    bool print_dialog(const PrintRequest&) override {
        // A PrintRequest carries no title, so the log gets a fixed one.
        refuse(QStringLiteral("Print"));
        return false;
    }

private:
    static void refuse(const QString& title) {
        log::get("prompt")->error("no prompt service installed for \"{}\"", title.toStdString());
    }
};

std::mutex& current_mutex() {
    static std::mutex m;
    return m;
}

// Built on first use, so prompt() works even during static initialisation. The result is a
// reference to let set_prompt() replace the pointer; callers must hold current_mutex().
std::shared_ptr<Prompt>& current() {
    static std::shared_ptr<Prompt> service = std::make_shared<RefusingPrompt>();
    return service;
}

} // namespace

Button Prompt::question(QWidget* parent, const QString& title, const QString& text,
                        std::vector<ButtonDef> buttons, Button default_button) {
    return message(make_request(MessageIcon::Question, parent, title, text, std::move(buttons),
                                default_button));
}

Button Prompt::information(QWidget* parent, const QString& title, const QString& text,
                           std::vector<ButtonDef> buttons, Button default_button) {
    return message(make_request(MessageIcon::Information, parent, title, text, std::move(buttons),
                                default_button));
}

Button Prompt::warning(QWidget* parent, const QString& title, const QString& text,
                       std::vector<ButtonDef> buttons, Button default_button) {
    return message(make_request(MessageIcon::Warning, parent, title, text, std::move(buttons),
                                default_button));
}

Button Prompt::critical(QWidget* parent, const QString& title, const QString& text,
                        std::vector<ButtonDef> buttons, Button default_button) {
    return message(make_request(MessageIcon::Critical, parent, title, text, std::move(buttons),
                                default_button));
}

Prompt& prompt() {
    std::lock_guard lock(current_mutex());
    // The lock covers only reading the pointer. The reference does not keep the service alive, so
    // whoever replaces it must hold on to the old one while callers may still use it.
    return *current();
}

std::shared_ptr<Prompt> set_prompt(std::shared_ptr<Prompt> service) {
    std::lock_guard lock(current_mutex());
    auto previous = current();
    current() = service ? std::move(service) : std::make_shared<RefusingPrompt>();
    return previous;
}

const char* button_name(Button button) {
    // Without a default label, compilers can warn when a new Button is not handled. Custom3 leaves
    // by break so that the function ends in a return, which also serves values outside the enum.
    switch (button) {
    case Button::NoButton:
        return "NoButton";
    case Button::Ok:
        return "Ok";
    case Button::Cancel:
        return "Cancel";
    case Button::Yes:
        return "Yes";
    case Button::No:
        return "No";
    case Button::Open:
        return "Open";
    case Button::Save:
        return "Save";
    case Button::Close:
        return "Close";
    case Button::Discard:
        return "Discard";
    case Button::Apply:
        return "Apply";
    case Button::Reset:
        return "Reset";
    case Button::Abort:
        return "Abort";
    case Button::Retry:
        return "Retry";
    case Button::Ignore:
        return "Ignore";
    case Button::Custom1:
        return "Custom1";
    case Button::Custom2:
        return "Custom2";
    case Button::Custom3:
        break;
    }
    return "Custom3";
}

} // namespace orv
