/*
 * Runs editor scripts against signals and checks the data they leave, the ScriptEnd they report
 * and what they log. run_waveform_script takes text written with t, setv, ramp and delay, while
 * run_python_page takes Python code that sees the signal as waveform. Both write into the signal
 * they are given, so each run gets a newly created one. The initial scripts from sniplets are run
 * as they stand and also fitted to a signal's length and period.
 */
#include "scripting/editor_scripts.h"

#include <cmath>

#include "model/asig.h"
#include "model/bsig.h"
#include "python_fixture.h"
#include "scripting/sniplets.h"
#include "support/log_capture.h"

namespace orv::scripting {
namespace {

using test::PythonTest;

class EditorScriptsTest : public PythonTest {
protected:
    orv::test::LogCapture log_;
};

TEST_F(EditorScriptsTest, ScriptPageWritesIntoTheAnalogSignal) {
    auto sig = model::Asig::create(10, "a", "", model::SamplePeriod(1, "s"));
    // At 1 s per step the script starts at step 2 with 0, and the ramp to 8 in 4 s adds 2 per
    // step, reaching 8 at step 6. The delay moves on to step 7, where setv(5) writes that one
    // sample; steps 8 and 9 keep their 0.
    EXPECT_EQ(run_waveform_script(sig, "t.start = 2\nt.ramp_time = 4\nsetv(0)\nramp(8)\n"
                                       "delay(1)\nsetv(5)"),
              ScriptEnd::Completed);
    const std::vector<double> expected{0, 0, 0, 2, 4, 6, 8, 5, 0, 0};
    EXPECT_EQ(std::vector<double>(sig->get_data().begin(), sig->get_data().end()), expected);
}

TEST_F(EditorScriptsTest, InitialBinaryScriptChangesTheSignalOnlyThroughSetvAndDelay) {
    auto with_inpuls = model::Bsig::create(30, "b", "", model::SamplePeriod(1, "s"));
    EXPECT_EQ(run_waveform_script(with_inpuls, sniplets::src_bin), ScriptEnd::Completed);

    // The same text without its inpuls lines.
    std::string text = sniplets::src_bin;
    std::string without;
    std::size_t start = 0;
    while (start < text.size()) {
        // On a last line without a newline end is npos: substr then takes the rest, and start is
        // set to the text's size to end the loop.
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // A search from position 0 backwards can only match at the very start, so this asks
        // whether the line begins with inpuls.
        if (line.rfind("inpuls", 0) != 0) {
            without += line + "\n";
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
    auto plain = model::Bsig::create(30, "b", "", model::SamplePeriod(1, "s"));
    EXPECT_EQ(run_waveform_script(plain, without), ScriptEnd::Completed);

    // Start at 3 s, hold 0 to step 12, where setv(1) overwrites the end of the delay; 1 held to
    // step 16, where setv(0) takes over.
    const model::Transitions expected{{0, false}, {12, 1}, {16, 0}};
    EXPECT_EQ(with_inpuls->get_data(), expected);
    EXPECT_EQ(plain->get_data(), expected);
}

TEST_F(EditorScriptsTest, PythonPageRunsWithTheSignalAsWaveform) {
    auto sig = model::Asig::create(50, "a", "", model::SamplePeriod(50, "ms"));
    std::string text = sniplets::src_sinus;
    EXPECT_EQ(run_python_page(text, sig, "editor"), ScriptEnd::Completed);
    // Sample 49 lies at 49 * 50 ms = 2.45 s, and 4.9 is twice that.
    EXPECT_DOUBLE_EQ(sig->get(49), std::sin(4.9));

    auto bin = model::Bsig::create(100, "b", "", model::SamplePeriod(50, "ms"));
    text = sniplets::src_pulses;
    EXPECT_EQ(run_python_page(text, bin, "editor"), ScriptEnd::Completed);
    // 20 steps of 50 ms put 1 s between changes.
    const model::Transitions pulses{{0, false}, {20, 1}, {40, 0}, {60, 1}, {80, 0}};
    EXPECT_EQ(bin->get_data(), pulses);
}

TEST_F(EditorScriptsTest, PythonPageErrorKeepsEarlierAssignments) {
    auto sig = model::Asig::create(5, "a", "", model::SamplePeriod(50, "ms"));
    // The signal has 5 samples, so index 7 raises an IndexError after the first assignment has
    // taken effect, and that one is not undone.
    std::string text = "waveform[0] = 3\nwaveform[7] = 1\n";
    EXPECT_EQ(run_python_page(text, sig, "editor"), ScriptEnd::Failed);
    EXPECT_EQ(sig->get(0), 3.0);
    const auto errors = log_.messages(log::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("IndexError")) << errors[0];
}

TEST_F(EditorScriptsTest, UsersStopIsNoFailure) {
    // A KeyboardInterrupt is the user's stop only when the user asked to stop; any other error
    // stays a failure whatever was asked.
    struct Case {
        const char* text;
        bool asked;
        ScriptEnd end;
        bool error_logged;
    };
    const Case cases[] = {
        {"waveform[0] = 3\nraise KeyboardInterrupt('stop')\n", true, ScriptEnd::Stopped, false},
        {"waveform[0] = 3\nraise KeyboardInterrupt('own')\n", false, ScriptEnd::Failed, true},
        {"waveform[0] = 3\nraise ValueError('bad')\n", true, ScriptEnd::Failed, true},
        {"waveform[0] = 3\n", true, ScriptEnd::Completed, false},
    };
    for (const Case& c : cases) {
        // A capture for each case keeps one case's messages from counting in the next. log::Level
        // still names the namespace, because a name before :: is not looked up among variables.
        orv::test::LogCapture log;
        auto sig = model::Asig::create(5, "a", "", model::SamplePeriod(1, "s"));
        std::string text = c.text;
        const StopAsked asked = [&c] { return c.asked; };
        EXPECT_EQ(run_python_page(text, sig, "editor", asked), c.end) << c.text;
        EXPECT_EQ(sig->get(0), 3.0) << c.text;
        EXPECT_EQ(!log.messages(log::Level::Error).empty(), c.error_logged) << c.text;
        EXPECT_EQ(log.contains(log::Level::Info, "script stopped by the user"),
                  c.end == ScriptEnd::Stopped)
            << c.text;

        // The Script page tells them apart the same way.
        const std::string script = std::string("setv(3)\n") + (c.text + 16);
        // Skipping 16 characters drops the text's first line, 15 characters and the newline, and
        // setv(3) takes its place. The last case is left with setv(3) alone.
        auto other = model::Asig::create(5, "a", "", model::SamplePeriod(1, "s"));
        EXPECT_EQ(run_waveform_script(other, script, asked), c.end) << script;
    }
}

TEST_F(EditorScriptsTest, InitialScriptsRunOnSignalsOfAnyLength) {
    struct Case {
        std::int64_t steps;
        model::SamplePeriod period;
    };
    // The signals last from a nanosecond, 1000 steps of 1 ps, to a million seconds, 100 000 steps
    // of 10 s.
    const Case cases[] = {
        {2, model::SamplePeriod(1, "s")},      {7, model::SamplePeriod(1, "ms")},
        {40, model::SamplePeriod(1, "s")},     {100, model::SamplePeriod(300, "us")},
        {8000, model::SamplePeriod(1, "ms")},  {20999, model::SamplePeriod(1, "ms")},
        {21000, model::SamplePeriod(1, "ms")}, {64001, model::SamplePeriod(1, "ms")},
        {1000, model::SamplePeriod(1, "ps")},  {3, model::SamplePeriod(0.1, "ms")},
        {1300, model::SamplePeriod(50, "ms")}, {100000, model::SamplePeriod(10, "s")},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.steps) + " steps of " + c.period.repr();
        const model::Decimal period = c.period.period();
        auto bin = model::Bsig::create(c.steps, "b", "", c.period);
        EXPECT_EQ(run_waveform_script(bin, sniplets::script_binary(c.steps, period)),
                  ScriptEnd::Completed)
            << what;
        // The analog script's ramps need a step each: it fits every signal of 40 steps or more.
        if (c.steps >= 40) {
            auto ana = model::Asig::create(c.steps, "a", "", c.period);
            EXPECT_EQ(run_waveform_script(ana, sniplets::script_analog(c.steps, period)),
                      ScriptEnd::Completed)
                << what;
        }
    }
    // log_ has been capturing through all the runs above, so an error logged by any of them shows
    // here.
    EXPECT_TRUE(log_.messages(log::Level::Error).empty());

    // Long enough signals get the scripts at their own times; shorter ones the largest fitting
    // unit: 8 s at 1 ms runs the binary script at a fifth of its times.
    const model::Decimal ms = model::SamplePeriod(1, "ms").period();
    EXPECT_EQ(sniplets::script_binary(21000, ms), sniplets::src_bin);
    EXPECT_EQ(sniplets::script_analog(64001, ms), sniplets::src_script);
    const std::string short_bin = sniplets::script_binary(8000, ms);
    // The start at 3 s becomes 3 / 5 = 0.6 s. The times quoted in the script's remarks are scaled
    // with the code, and the searches below include the remarks to check that.
    EXPECT_NE(short_bin.find("t.start = 0.6 #where to start\n"), std::string::npos) << short_bin;
    EXPECT_NE(short_bin.find("delay(0.4) # keeps 0 for 0.4s\n"), std::string::npos) << short_bin;
    EXPECT_NE(short_bin.find("inpuls(1, 1) # go to 1.6 in 1s\n"), std::string::npos) << short_bin;
}

} // namespace
} // namespace orv::scripting
