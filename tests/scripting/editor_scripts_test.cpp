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
    EXPECT_TRUE(run_waveform_script(sig, "t.start = 2\nt.ramp_time = 4\nsetv(0)\nramp(8)\n"
                                         "delay(1)\nsetv(5)"));
    const std::vector<double> expected{0, 0, 0, 2, 4, 6, 8, 5, 0, 0};
    EXPECT_EQ(std::vector<double>(sig->get_data().begin(), sig->get_data().end()), expected);
}

TEST_F(EditorScriptsTest, InitialBinaryScriptChangesTheSignalOnlyThroughSetvAndDelay) {
    auto with_inpuls = model::Bsig::create(30, "b", "", model::SamplePeriod(1, "s"));
    EXPECT_TRUE(run_waveform_script(with_inpuls, sniplets::src_bin));

    // The same text without its inpuls lines.
    std::string text = sniplets::src_bin;
    std::string without;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if (line.rfind("inpuls", 0) != 0) {
            without += line + "\n";
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
    auto plain = model::Bsig::create(30, "b", "", model::SamplePeriod(1, "s"));
    EXPECT_TRUE(run_waveform_script(plain, without));

    // Start at 3 s, hold 0 to step 12, where setv(1) overwrites the end of the delay; 1 held to
    // step 16, where setv(0) takes over.
    const model::Transitions expected{{0, false}, {12, 1}, {16, 0}};
    EXPECT_EQ(with_inpuls->get_data(), expected);
    EXPECT_EQ(plain->get_data(), expected);
}

TEST_F(EditorScriptsTest, PythonPageRunsWithTheSignalAsWaveform) {
    auto sig = model::Asig::create(50, "a", "", model::SamplePeriod(50, "ms"));
    std::string text = sniplets::src_sinus;
    EXPECT_TRUE(run_python_page(text, sig, "editor"));
    EXPECT_DOUBLE_EQ(sig->get(49), std::sin(4.9));

    auto bin = model::Bsig::create(100, "b", "", model::SamplePeriod(50, "ms"));
    text = sniplets::src_pulses;
    EXPECT_TRUE(run_python_page(text, bin, "editor"));
    const model::Transitions pulses{{0, false}, {20, 1}, {40, 0}, {60, 1}, {80, 0}};
    EXPECT_EQ(bin->get_data(), pulses);
}

TEST_F(EditorScriptsTest, PythonPageErrorKeepsEarlierAssignments) {
    auto sig = model::Asig::create(5, "a", "", model::SamplePeriod(50, "ms"));
    std::string text = "waveform[0] = 3\nwaveform[7] = 1\n";
    EXPECT_FALSE(run_python_page(text, sig, "editor"));
    EXPECT_EQ(sig->get(0), 3.0);
    const auto errors = log_.messages(log::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("IndexError")) << errors[0];
}

} // namespace
} // namespace orv::scripting
