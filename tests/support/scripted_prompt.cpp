/*
 * Replaces modal dialogs with a first-in, first-out script. The answer methods append a kind and a
 * value through push(), and a blocking prompt method builds a call record, hands it to take() and
 * unpacks the value that comes back. take() removes the front answer only when its kind fits the
 * call. Non-blocking boxes bypass the script: message_async() keeps the callback until close_box()
 * runs it. Errors are reported with ADD_FAILURE(), which does not stop the test, so the code under
 * test still gets a cancel-like result when no answer fits.
 */
#include "support/scripted_prompt.h"

#include <QPrinter>

#include "base/no_events.h"

#include <gtest/gtest.h>

namespace orv::test {

const char* kind_name(PromptKind kind) {
    switch (kind) {
    case PromptKind::Message:
        return "message box";
    case PromptKind::MessageAsync:
        return "non-blocking message box";
    case PromptKind::TextInput:
        return "text input";
    case PromptKind::IntInput:
        return "integer input";
    case PromptKind::DoubleInput:
        return "number input";
    case PromptKind::OpenFile:
        return "open file dialog";
    case PromptKind::SaveFile:
        return "save file dialog";
    case PromptKind::Directory:
        return "directory dialog";
    case PromptKind::Color:
        return "colour chooser";
    case PromptKind::Print:
        break;
    }
    // Print leaves the switch by break, so the function returns a name on every path, also for a
    // value outside the enumerators.
    return "print dialog";
}

// set_prompt() hands back the service it replaces. Nested instances must therefore end in reverse
// order, since the destructor puts back what this constructor found.
ScriptedPrompt::ScriptedPrompt() {
    // Installed without ownership: the test owns this object.
    previous_ = set_prompt(std::shared_ptr<Prompt>(this, [](Prompt*) {}));
}

// Adds one failure for each leftover answer. Callbacks of boxes still open are dropped without
// being run or reported.
ScriptedPrompt::~ScriptedPrompt() {
    set_prompt(previous_);
    for (const auto& left : answers_) {
        ADD_FAILURE() << "scripted answer for a " << kind_name(left.kind) << " was never asked for";
    }
}

// The kind is stored beside the value because the value's type alone is ambiguous: text and
// directory answers are both optional strings, and open and save answers are both FileAnswer.
ScriptedPrompt& ScriptedPrompt::push(PromptKind kind, Answer answer) {
    answers_.push_back({kind, std::move(answer)});
    return *this;
}

ScriptedPrompt& ScriptedPrompt::answer(Button button) {
    return push(PromptKind::Message, button);
}
ScriptedPrompt& ScriptedPrompt::answer_text(std::optional<QString> text) {
    return push(PromptKind::TextInput, std::move(text));
}
ScriptedPrompt& ScriptedPrompt::answer_int(std::optional<int> value) {
    return push(PromptKind::IntInput, value);
}
ScriptedPrompt& ScriptedPrompt::answer_double(std::optional<double> value) {
    return push(PromptKind::DoubleInput, value);
}
ScriptedPrompt& ScriptedPrompt::answer_open(std::optional<QString> path, QString filter) {
    return push(PromptKind::OpenFile, FileAnswer{std::move(path), std::move(filter)});
}
ScriptedPrompt& ScriptedPrompt::answer_save(std::optional<QString> path, QString filter) {
    return push(PromptKind::SaveFile, FileAnswer{std::move(path), std::move(filter)});
}
ScriptedPrompt& ScriptedPrompt::answer_directory(std::optional<QString> path) {
    // Index 1 is std::optional<QString> in Answer, so this number must follow any reordering of
    // the variant.
    return push(PromptKind::Directory, Answer(std::in_place_index<1>, std::move(path)));
}
ScriptedPrompt& ScriptedPrompt::answer_color(std::optional<std::uint32_t> argb) {
    return push(PromptKind::Color, argb);
}
ScriptedPrompt& ScriptedPrompt::answer_print(std::optional<QString> pdf_path) {
    return push(PromptKind::Print, PrintAnswer{std::move(pdf_path)});
}

// Records the call before any check, so calls() also lists prompts that failed. The kind check is
// what lets callers use std::get without testing the variant: push() is given the matching type
// for that kind.
std::optional<ScriptedPrompt::Answer> ScriptedPrompt::take(const PromptCall& call) {
    calls_.push_back(call);
    const std::string what = std::string(kind_name(call.kind)) + " \"" + call.title.toStdString() +
                             "\": " + call.text.toStdString();
    // Reports without returning, so the answer is still used up and later prompts stay in step
    // with the script.
    if (!events_allowed()) {
        // A modal prompt runs an event loop, which must not run there (base/no_events.h).
        ADD_FAILURE() << what << " asked inside " << events_held_by();
    }
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected " << what;
        return std::nullopt;
    }
    // A mismatch leaves the answer at the front. With a text answer queued, a message box fails
    // and gets nothing, and the text answer still waits for the next call.
    if (answers_.front().kind != call.kind) {
        ADD_FAILURE() << "expected a " << kind_name(answers_.front().kind) << ", got a " << what;
        return std::nullopt;
    }
    // Moved out first, because pop_front() destroys the element.
    Answer a = std::move(answers_.front().answer);
    answers_.pop_front();
    return a;
}

Button ScriptedPrompt::message(const MessageRequest& request) {
    const auto a =
        take({PromptKind::Message, request.parent, request.title, request.text, request});
    return a ? std::get<Button>(*a) : Button::NoButton;
}

// Needs no scripted answer and skips the events_allowed() check, since it returns at once instead
// of waiting for a button.
void ScriptedPrompt::message_async(const MessageRequest& request,
                                   std::function<void(Button)> done) {
    calls_.push_back(
        {PromptKind::MessageAsync, request.parent, request.title, request.text, request});
    open_.push_back(std::move(done));
}

void ScriptedPrompt::close_box(Button button) {
    if (open_.empty()) {
        ADD_FAILURE() << "no non-blocking message box is open";
        return;
    }
    // Taken off the queue before it runs, so a callback that opens or closes another box works on
    // an up-to-date queue.
    auto done = std::move(open_.front());
    open_.pop_front();
    // Calling an empty std::function would throw; a box opened without a callback just closes.
    if (done) {
        done(button);
    }
}

// Two cases end as nothing here: the outer optional is empty when no answer fitted, the inner one
// when the script cancels the dialog.
std::optional<QString> ScriptedPrompt::text_input(const TextInputRequest& request) {
    const auto a =
        take({PromptKind::TextInput, request.parent, request.title, request.label, request});
    return a ? std::get<std::optional<QString>>(*a) : std::nullopt;
}

std::optional<int> ScriptedPrompt::int_input(const IntInputRequest& request) {
    const auto a =
        take({PromptKind::IntInput, request.parent, request.title, request.label, request});
    return a ? std::get<std::optional<int>>(*a) : std::nullopt;
}

std::optional<double> ScriptedPrompt::double_input(const DoubleInputRequest& request) {
    const auto a =
        take({PromptKind::DoubleInput, request.parent, request.title, request.label, request});
    return a ? std::get<std::optional<double>>(*a) : std::nullopt;
}

namespace {
// Picks the filter in this order: the scripted one, the request's selected one, the first of its
// list, else empty. With filters A and B and none selected, an answer without a filter reports A.
// A cancelled dialog reports the request's filter too.
FileAnswer file_answer(const std::optional<FileAnswer>& scripted, const FileRequest& request) {
    QString initial = request.selected_filter;
    if (initial.isEmpty() && !request.filters.isEmpty()) {
        initial = request.filters.front();
    }
    if (!scripted) {
        return {std::nullopt, initial};
    }
    FileAnswer out = *scripted;
    if (out.selected_filter.isEmpty()) {
        out.selected_filter = initial;
    }
    return out;
}
} // namespace

FileAnswer ScriptedPrompt::open_file_name(const FileRequest& request) {
    const auto a = take({PromptKind::OpenFile, request.parent, request.caption, {}, request});
    return file_answer(a ? std::optional(std::get<FileAnswer>(*a)) : std::nullopt, request);
}

FileAnswer ScriptedPrompt::save_file_name(const FileRequest& request) {
    const auto a = take({PromptKind::SaveFile, request.parent, request.caption, {}, request});
    return file_answer(a ? std::optional(std::get<FileAnswer>(*a)) : std::nullopt, request);
}

std::optional<QString> ScriptedPrompt::existing_directory(const DirectoryRequest& request) {
    const auto a = take({PromptKind::Directory, request.parent, request.caption, {}, request});
    return a ? std::get<std::optional<QString>>(*a) : std::nullopt;
}

std::optional<std::uint32_t> ScriptedPrompt::color(const ColorRequest& request) {
    const auto a = take({PromptKind::Color, request.parent, request.title, {}, request});
    return a ? std::get<std::optional<std::uint32_t>>(*a) : std::nullopt;
}

bool ScriptedPrompt::print_dialog(const PrintRequest& request) {
    const auto a = take({PromptKind::Print, request.parent, QStringLiteral("Print"), {}, request});
    if (!a || !std::get<PrintAnswer>(*a).pdf_path) {
        return false;
    }
    // Checked after the cancel case, so a request without a printer fails only when the script
    // accepts the dialog.
    if (request.printer == nullptr) {
        ADD_FAILURE() << "print dialog without a printer";
        return false;
    }
    // Set explicitly so that a path without a .pdf suffix still produces a PDF file.
    request.printer->setOutputFormat(QPrinter::PdfFormat);
    request.printer->setOutputFileName(*std::get<PrintAnswer>(*a).pdf_path);
    return true;
}

} // namespace orv::test
