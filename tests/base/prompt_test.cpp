#include "base/prompt.h"

#include "support/log_capture.h"
#include "support/scripted_prompt.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using orv::Button;
using orv::test::PromptKind;
using orv::test::ScriptedPrompt;

TEST(ScriptedPrompt, AnswersInOrderAndRecordsEveryCall) {
    ScriptedPrompt prompts;
    prompts.answer(Button::Yes).answer_double(2.5).answer_open("/x/run.csv");
    EXPECT_EQ(orv::prompt().question(nullptr, "Signal is locked",
                                     "Signals are locked for edit. Do you want to unlock?"),
              Button::Yes);
    orv::DoubleInputRequest length;
    length.title = "set new waveform lenght";
    length.label = "seconds";
    length.minimum = 0;
    EXPECT_EQ(orv::prompt().double_input(length), 2.5);
    orv::FileRequest open;
    open.caption = "Open waveform";
    open.filters = QStringList{"all (*.csv *.hdf5)", "CSV (*.csv)"};
    const orv::FileAnswer file = orv::prompt().open_file_name(open);
    EXPECT_EQ(file.path, QString("/x/run.csv"));
    EXPECT_EQ(file.selected_filter, "all (*.csv *.hdf5)");

    ASSERT_EQ(prompts.calls().size(), 3u);
    const auto& q = prompts.calls()[0];
    EXPECT_EQ(q.kind, PromptKind::Message);
    EXPECT_EQ(q.title, "Signal is locked");
    // question() arrives as a general MessageRequest with the question icon and, as the caller
    // named no buttons, Yes then No. std::get throws if the call was recorded as another request
    // type.
    const auto& request = std::get<orv::MessageRequest>(q.request);
    EXPECT_EQ(request.icon, orv::MessageIcon::Question);
    ASSERT_EQ(request.buttons.size(), 2u);
    EXPECT_EQ(request.buttons[0].button, Button::Yes);
    EXPECT_EQ(request.buttons[1].button, Button::No);
    EXPECT_EQ(prompts.calls()[1].text, "seconds");
    EXPECT_EQ(prompts.calls()[2].title, "Open waveform");
}

TEST(ScriptedPrompt, UnscriptedPromptFailsTheTestAndIsCancelled) {
    ScriptedPrompt prompts;
    // Starts as Ok so that the NoButton checked below can come only from the refused call.
    Button got = Button::Ok;
    EXPECT_NONFATAL_FAILURE(got = orv::prompt().warning(nullptr, "orvalis", "no signal"),
                            "unexpected message box \"orvalis\": no signal");
    EXPECT_EQ(got, Button::NoButton);
}

TEST(ScriptedPrompt, PromptOfAnotherKindFailsTheTest) {
    ScriptedPrompt prompts;
    prompts.answer_int(3);
    std::optional<QString> got = QString("x");
    EXPECT_NONFATAL_FAILURE(got = orv::prompt().text_input({nullptr, "t", "label", ""}),
                            "expected a integer input, got a text input");
    EXPECT_FALSE(got.has_value());
    // The mismatched request did not use up the queued integer: it is still there for a request of
    // the right kind.
    EXPECT_EQ(orv::prompt().int_input({}), 3);
}

TEST(ScriptedPrompt, UnusedAnswersFailTheTest) {
    // The inner block makes the destructor run inside the macro's statement, where its failure is
    // caught as the expected one.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompt prompts;
            prompts.answer(Button::Ok);
        },
        "scripted answer for a message box was never asked for");
}

TEST(ScriptedPrompt, NonBlockingBoxStaysOpenUntilClosed) {
    ScriptedPrompt prompts;
    std::optional<Button> clicked;
    orv::MessageRequest reload;
    reload.title = "Reload?";
    reload.buttons = {{Button::Custom1, "diff (compare)", orv::ButtonRole::Accept},
                      Button::Cancel,
                      {Button::Open, "Reopen"}};
    reload.default_button = Button::Open;
    // The call returns with the box still open. The callback writes through a reference, so
    // clicked has to live until the box is closed.
    orv::prompt().message_async(reload, [&](Button b) { clicked = b; });
    EXPECT_EQ(prompts.open_boxes(), 1u);
    EXPECT_FALSE(clicked.has_value());
    prompts.close_box(Button::Open);
    EXPECT_EQ(clicked, Button::Open);
    EXPECT_EQ(prompts.open_boxes(), 0u);
}

TEST(ScriptedPrompt, PreviousServiceComesBack) {
    ScriptedPrompt outer;
    {
        ScriptedPrompt inner;
        inner.answer(Button::No);
        EXPECT_EQ(orv::prompt().question(nullptr, "q", "?"), Button::No);
        EXPECT_TRUE(outer.calls().empty());
    }
    // The end of the inner scope put outer back in service, so its answers count again.
    outer.answer(Button::Yes);
    EXPECT_EQ(orv::prompt().question(nullptr, "q", "?"), Button::Yes);
}

TEST(Prompt, WithoutServiceEveryRequestIsRefusedAndLogged) {
    auto previous = orv::set_prompt(nullptr);
    orv::test::LogCapture log;
    EXPECT_EQ(orv::prompt().information(nullptr, "Update", "text"), Button::NoButton);
    EXPECT_FALSE(orv::prompt().existing_directory({nullptr, "dir", "", true}).has_value());
    EXPECT_EQ(log.messages(orv::log::Level::Error).size(), 2u);
    // The checks above are EXPECT, which do not leave the test, so a failed one still lets the
    // previous service be put back for later tests.
    orv::set_prompt(previous);
}

} // namespace
