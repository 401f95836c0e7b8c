/*
 * Checks tab replacement, the running of a page's text on a waveform, and where a script's names
 * end up. The page tests hand over a list that the script changes in place, then read that list
 * and the captured log. The page text is changed in place too, so it is passed as a variable.
 */
#include "scripting/script_runner.h"

#include "python_fixture.h"
#include "support/log_capture.h"

namespace orv::scripting {
namespace {

using test::PythonObjectTest;

// The width is fixed and does not depend on the column: "a\t" becomes "a" and four blanks, where a
// tab stop at 4 would give three.
TEST(ReplaceTabs, EveryTabBecomesFourBlanks) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"x = 1", "x = 1"},
        {"\tx", "    x"},
        {"for i in r:\n\t\tf(i)\t# c", "for i in r:\n        f(i)    # c"},
        {"a\t\n\t", "a    \n    "},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(replace_tabs(in), out) << in;
    }
}

class PythonPageTest : public PythonObjectTest {
protected:
    py::list waveform() {
        py::list values;
        for (int i = 0; i < 5; ++i) {
            values.append(0.0);
        }
        return values;
    }
    orv::test::LogCapture log_;
};

TEST_F(PythonPageTest, TabsAreReplacedInThePageTextAndTheTextIsLogged) {
    py::list data = waveform();
    std::string text = "for i in range(len(waveform)):\n\twaveform[i] = i * 2\n";
    EXPECT_TRUE(run_python_page(text, data, "editor"));
    EXPECT_EQ(text, "for i in range(len(waveform)):\n    waveform[i] = i * 2\n");
    EXPECT_EQ(data[4].cast<int>(), 8);
    // text already holds the blanks here, so this expects the replaced form in the log.
    EXPECT_TRUE(log_.contains(log::Level::Info, text));
    for (const auto& r : log_.records()) {
        EXPECT_EQ(r.logger, "editor");
    }
}

// A function looks up free names in the globals of its script, so waveform must be there and not
// only among the locals.
TEST_F(PythonPageTest, FunctionsOfTheScriptSeeTheWaveform) {
    py::list data = waveform();
    std::string text = "def first():\n    return waveform[0] + 1\nwaveform[1] = first()\n";
    EXPECT_TRUE(run_python_page(text, data, "editor"));
    EXPECT_EQ(data[1].cast<double>(), 1.0);
}

TEST_F(PythonPageTest, ErrorIsLoggedWithTracebackAndEarlierAssignmentsStay) {
    py::list data = waveform();
    std::string text = "waveform[0] = 5\nwaveform[99] = 1\nwaveform[1] = 7\n";
    EXPECT_FALSE(run_python_page(text, data, "editor"));
    EXPECT_EQ(data[0].cast<int>(), 5);
    EXPECT_EQ(data[1].cast<double>(), 0.0);
    const auto errors = log_.messages(log::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("IndexError list assignment index out of range\n"))
        << errors[0];
    EXPECT_NE(errors[0].find("File \"<script>\", line 2, in <module>"), std::string::npos);
}

TEST_F(PythonPageTest, TopLevelNamesGoToTheLocalNamespace) {
    py::dict globals = builtins_namespace();
    py::dict locals;
    EXPECT_TRUE(run_and_report("x = 3\nimport math\n", globals, locals, "editor"));
    EXPECT_EQ(locals["x"].cast<int>(), 3);
    EXPECT_TRUE(locals.contains("math"));
    EXPECT_FALSE(globals.contains("x"));
    EXPECT_EQ(py::len(globals), 1u); // only __builtins__
}

} // namespace
} // namespace orv::scripting
