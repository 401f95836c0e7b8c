/*
 * Starts whole main windows through start_main_window and checks what the command line, the stored
 * last version and the plug-in folder do to them. Prompts and log captures are set up before the
 * call, because the notice and the log lines come during it. The windows stay in a list shared by
 * the application, so TearDown releases them between tests.
 */
#include "app/start_sequence.h"

#include <QApplication>
#include <QStyle>

#include "app/form.h"
#include "app_fixture.h"
#include "base/version.h"
#include "plugin/plugin_loader.h"
#include "support/log_capture.h"
#include "support/scripted_prompt.h"

namespace {

using orv::app::test::names;

class StartSequence : public orv::app::test::AppTest {
protected:
    void TearDown() override { orv::app::release_main_windows(); }
};

// b.csv is as readable as a.csv, so its absence from the recent list shows that it was ignored,
// not that it failed to open.
TEST_F(StartSequence, OpensTheFirstArgumentOnly) {
    orv::app::test::write_text(path("a.csv"), orv::app::test::small_csv);
    orv::app::test::write_text(path("b.csv"), orv::app::test::small_csv);
    orv::test::ScriptedPrompt prompts;
    prompts.answer(orv::Button::Ok); // the version-change notice of the first run
    orv::test::LogCapture cap;
    orv::app::Form* window = orv::app::start_main_window({"orvalis", path("a.csv"), path("b.csv")},
                                                         nullptr, std::chrono::system_clock::now());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->view->filename(), path("a.csv"));
    EXPECT_EQ(orv::settings::recent(), QStringList{path("a.csv")});
    EXPECT_EQ(QApplication::style()->objectName().toLower(), "fusion");
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].title, "Update");
    EXPECT_EQ(prompts.calls()[0].parent, window);
    bool logged = false;
    for (const std::string& m : cap.messages(orv::log::Level::Info)) {
        // rfind from position 0 can match only there, which makes it a prefix test; the text after
        // the bracket is not compared.
        logged = logged || m.rfind(std::string("start ") + orv::sw_version + "  [", 0) == 0;
    }
    EXPECT_TRUE(logged);
    EXPECT_EQ(orv::app::main_windows().size(), 1u);
}

TEST_F(StartSequence, NoticeOncePerVersionAndAMissingFile) {
    // With the running version stored as the last one, the version-change notice does not appear.
    orv::settings::set_lastver(orv::sw_version);
    orv::test::ScriptedPrompt prompts; // nothing may be asked
    orv::test::LogCapture cap;
    orv::app::Form* window = orv::app::start_main_window({"orvalis", path("missing.csv")}, nullptr,
                                                         std::chrono::system_clock::now());
    // A missing file does not stop the start: the window still opens, with the dummy signals.
    EXPECT_EQ(names(*window->view), (std::vector<std::string>{"sig1", "sig2"}));
    // Without a plug-in folder beside the program: its warning, then the missing file's.
    EXPECT_EQ(cap.messages(orv::log::Level::Warning),
              (std::vector<std::string>{"plugin directory does not exists: \"" +
                                            orv::plugin::plugin_directory().toStdString() + "\"",
                                        "No such file: " + path("missing.csv").toStdString()}));
    // No arguments: the dummy signals.
    orv::app::Form* plain =
        orv::app::start_main_window({"orvalis"}, nullptr, std::chrono::system_clock::now());
    EXPECT_FALSE(plain->view->filename().has_value());
}

} // namespace
