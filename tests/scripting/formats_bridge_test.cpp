#include "scripting/formats_bridge.h"

#include <cstdio>
#include <cstdlib>

#include "formats/file_manager.h"
#include "model/asig.h"
#include "python_fixture.h"
#include "scripting/python_error.h"
#include "scripting/script_runner.h"

namespace orv::scripting {
namespace {

using test::PythonObjectTest;

class FormatsBridgeTest : public PythonObjectTest {
protected:
    py::object function(const char* source, const char* name) {
        py::dict globals = builtins_namespace();
        py::exec(source, globals);
        return globals[name];
    }
};

TEST_F(FormatsBridgeTest, LaterPythonReaderWinsAndFillsTheContainer) {
    formats::FileManager fm(true);
    fm.register_reader(reader_from_python(function(R"(
import orvalis
def reader(filename, all_sig, f_update):
    f_update("reading", 1, 2)
    all_sig.add_signal(orvalis.Asig(4, name=filename, period=5))
)",
                                                   "reader")),
                       ".csv", "Python CSV");
    // The registry records the size of the file read, so it must exist.
    const std::string path = std::string(std::getenv("HOME")) + "/a.csv";
    std::fclose(std::fopen(path.c_str(), "w"));
    std::vector<std::string> messages;
    const py::gil_scoped_release no_gil; // the file loader reads without the GIL
    const auto file =
        fm.read_file(path, [&messages](const std::string& msg, std::int64_t, std::int64_t, bool) {
            messages.push_back(msg);
        });
    ASSERT_EQ(file.all_sig->len(), 1u);
    EXPECT_EQ(file.all_sig->at(0)->name(), path);
    EXPECT_EQ(file.all_sig->period(), model::SamplePeriod(5, "ms"));
    EXPECT_EQ(messages, std::vector<std::string>{"reading"});
}

TEST_F(FormatsBridgeTest, PythonErrorInReaderReachesTheCppCallerWithKindMessageAndTraceback) {
    formats::FileManager fm;
    fm.register_reader(reader_from_python(function("def broken(filename, all_sig, f_update):\n"
                                                   "    return {}['missing']\n",
                                                   "broken")),
                       ".x", "Broken");
    const std::string path = std::string(std::getenv("HOME")) + "/a.x";
    std::fclose(std::fopen(path.c_str(), "w"));
    try {
        const py::gil_scoped_release no_gil;
        fm.read_file(path);
        FAIL() << "no error";
    } catch (const KeyError& e) {
        const auto& info = dynamic_cast<const PythonError&>(e);
        EXPECT_EQ(info.python_kind(), "KeyError");
        EXPECT_EQ(info.python_message(), "'missing'");
        EXPECT_NE(info.traceback().find("in broken"), std::string::npos) << info.traceback();
    }
}

TEST_F(FormatsBridgeTest, PythonWriterGetsTheContainer) {
    formats::FileManager fm;
    py::object writer = function("written = []\n"
                                 "def writer(allsig, filename):\n"
                                 "    written.append((len(allsig), filename))\n",
                                 "writer");
    fm.register_save(writer_from_python(writer), ".w", "Writer");
    model::SignalContainer c;
    c.add_signal(model::Asig::create(3));
    {
        const py::gil_scoped_release no_gil; // the save command writes without the GIL
        (*fm.f2save("out.w"))(c, "out.w");
    }
    const py::list written = writer.attr("__globals__")["written"];
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(py::repr(written[0]).cast<std::string>(), "(1, 'out.w')");
}

} // namespace
} // namespace orv::scripting
