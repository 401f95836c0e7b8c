/*
 * Checks that a running script can be stopped, by a poll function that answers true or by a
 * request from another thread. The poll is state of ScriptStop shared by all runs, so each test
 * sets its own before running a script.
 */
#include "scripting/script_stop.h"

#include <atomic>
#include <thread>

#include "python_fixture.h"
#include "scripting/script_runner.h"
#include "support/log_capture.h"

namespace orv::scripting {
namespace {

using namespace std::chrono_literals;
using test::PythonObjectTest;

class ScriptStopTest : public PythonObjectTest {
protected:
    // Polls here refer to local variables of a test body, so one left in place could be called in
    // a later run, after its counter is gone.
    void TearDown() override {
        ScriptStop::set_poll({});
        PythonObjectTest::TearDown();
    }
    bool run(const char* text) {
        return run_and_report(text, builtins_namespace(), locals_, "script");
    }
    py::dict locals_;
    orv::test::LogCapture log_;
};

TEST_F(ScriptStopTest, PollAskingToStopEndsARunawayScriptWithKeyboardInterrupt) {
    int polls = 0;
    // The first two polls answer false and the third true, so a final count of 3 also shows that
    // polling ended with the stop.
    ScriptStop::set_poll([&polls] { return ++polls == 3; }, 0ms, 5ms);
    EXPECT_FALSE(run("n = 0\nwhile True:\n    n += 1\n"));
    EXPECT_EQ(polls, 3);
    EXPECT_GT(locals_["n"].cast<long long>(), 0); // the work done before the stop stays
    const auto errors = log_.messages(log::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("KeyboardInterrupt script stopped by the user"));
    EXPECT_FALSE(ScriptStop::running());
}

// The handler catches KeyboardInterrupt too and the outer loop starts again, so an interrupt
// delivered just once would leave this script running forever.
TEST_F(ScriptStopTest, StoppedScriptCannotSwallowTheInterrupt) {
    ScriptStop::set_poll([] { return true; }, 0ms, 5ms);
    EXPECT_FALSE(run("while True:\n    try:\n        while True:\n            pass\n"
                     "    except BaseException:\n        pass\n"));
}

TEST_F(ScriptStopTest, PollWaitsForTheGraceTime) {
    std::atomic<int> polls{0};
    ScriptStop::set_poll([&polls] { return ++polls > 0; }, 10s, 1ms);
    // Runs for a while with many checks, none of which may poll before 10 s.
    EXPECT_TRUE(run("import time\nend = time.monotonic() + 0.1\n"
                    "while time.monotonic() < end:\n    pass\n"));
    EXPECT_EQ(polls.load(), 0);
}

TEST_F(ScriptStopTest, RequestFromAnotherThreadStopsTheScript) {
    ScriptStop::set_poll({}, 0ms, 5ms);
    std::thread stopper([] {
        // A request made before the script runs would be lost and the loop would never end, so the
        // thread waits for running() first.
        while (!ScriptStop::running()) {
            std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(20ms);
        ScriptStop::request_stop();
    });
    EXPECT_FALSE(run("while True:\n    pass\n"));
    stopper.join();
    // The request belonged to that run only.
    EXPECT_TRUE(run("x = sum(range(100000))\n"));
    ScriptStop::request_stop(); // no script runs: nothing to stop, nothing remembered
    EXPECT_TRUE(run("y = sum(range(100000))\n"));
}

} // namespace
} // namespace orv::scripting
