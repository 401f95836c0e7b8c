#pragma once
// The prompt service of the tests: answers every prompt from a queue of scripted answers,
// records every call, and fails the running test when a prompt comes that was not scripted
// (or is of another kind than the next answer). It never blocks.
//
//   orv::test::ScriptedPrompt prompts; // installs itself until the end of the scope
//   prompts.answer(orv::Button::Yes);
//   ... code under test asks a question ...
//   EXPECT_EQ(prompts.calls().at(0).title, "Signal is locked");

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/prompt.h"

namespace orv::test {

enum class PromptKind {
    Message,
    MessageAsync,
    TextInput,
    IntInput,
    DoubleInput,
    OpenFile,
    SaveFile,
    Directory,
    Color,
    Print,
};

const char* kind_name(PromptKind kind);

struct PromptCall {
    PromptKind kind;
    QWidget* parent = nullptr;
    // The title, or a file dialog's caption.
    QString title;
    // The message text, or an input dialog's label.
    QString text;
    // The whole request, for the checks a test needs.
    std::variant<MessageRequest, TextInputRequest, IntInputRequest, DoubleInputRequest, FileRequest,
                 DirectoryRequest, ColorRequest, PrintRequest>
        request;
};

class ScriptedPrompt : public Prompt {
public:
    // Installs itself as the current prompt service.
    ScriptedPrompt();
    // Puts the previous service back; fails the test when scripted answers were not used.
    ~ScriptedPrompt() override;
    ScriptedPrompt(const ScriptedPrompt&) = delete;
    ScriptedPrompt& operator=(const ScriptedPrompt&) = delete;

    // The answers to the next prompts, in order.
    ScriptedPrompt& answer(Button button); // a blocking message box
    ScriptedPrompt& answer_text(std::optional<QString> text);
    ScriptedPrompt& answer_int(std::optional<int> value);
    ScriptedPrompt& answer_double(std::optional<double> value);
    // `filter` empty: the request's selected filter (or its first).
    ScriptedPrompt& answer_open(std::optional<QString> path, QString filter = {});
    ScriptedPrompt& answer_save(std::optional<QString> path, QString filter = {});
    ScriptedPrompt& answer_directory(std::optional<QString> path);
    ScriptedPrompt& answer_color(std::optional<std::uint32_t> argb);
    // The print dialog: accepted with the printer writing a PDF file to `pdf_path`, or
    // cancelled (nothing).
    ScriptedPrompt& answer_print(std::optional<QString> pdf_path);

    // Every prompt asked while installed, in order.
    const std::vector<PromptCall>& calls() const { return calls_; }
    std::size_t unused_answers() const { return answers_.size(); }

    // Non-blocking message boxes stay open until the test closes them with a button, the
    // oldest first.
    std::size_t open_boxes() const { return open_.size(); }
    void close_box(Button button);

    Button message(const MessageRequest& request) override;
    void message_async(const MessageRequest& request, std::function<void(Button)> done) override;
    std::optional<QString> text_input(const TextInputRequest& request) override;
    std::optional<int> int_input(const IntInputRequest& request) override;
    std::optional<double> double_input(const DoubleInputRequest& request) override;
    FileAnswer open_file_name(const FileRequest& request) override;
    FileAnswer save_file_name(const FileRequest& request) override;
    std::optional<QString> existing_directory(const DirectoryRequest& request) override;
    std::optional<std::uint32_t> color(const ColorRequest& request) override;
    bool print_dialog(const PrintRequest& request) override;

private:
    // A print answer is the PDF file to print to (none: cancelled).
    struct PrintAnswer {
        std::optional<QString> pdf_path;
    };
    using Answer =
        std::variant<Button, std::optional<QString>, std::optional<int>, std::optional<double>,
                     FileAnswer, std::optional<std::uint32_t>, PrintAnswer>;
    struct Scripted {
        PromptKind kind;
        Answer answer;
    };

    ScriptedPrompt& push(PromptKind kind, Answer answer);
    // The next answer for a call of this kind; nothing (and a test failure) when the script
    // has none.
    std::optional<Answer> take(const PromptCall& call);

    std::deque<Scripted> answers_;
    std::vector<PromptCall> calls_;
    std::deque<std::function<void(Button)>> open_;
    std::shared_ptr<Prompt> previous_;
};

} // namespace orv::test
