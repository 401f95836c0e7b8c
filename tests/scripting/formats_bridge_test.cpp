/*
 * Hands Python readers and writers to the C++ FileManager and checks what crosses over: signals,
 * progress messages, errors and file names. Python objects are made and inspected with the GIL
 * held, while the reads and writes of the first three tests run with it released, so the wrapped
 * callables have to take it themselves. The last test goes the other way, with Python code calling
 * the program's readers.
 */
#include "scripting/formats_bridge.h"

#include <cstdio>
#include <cstdlib>

#include "formats/deferred_reading.h"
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
        // The function keeps this dict alive as its __globals__, so names defined beside it stay
        // reachable; the writer test relies on that.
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
    // An empty file will do, since this reader uses only the name.
    std::fclose(std::fopen(path.c_str(), "w"));
    std::vector<std::string> messages;
    // Declared after fm, so it is destroyed first: the GIL is held again by the time fm lets go of
    // the Python reader.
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
        // Unwinding destroys this before the handler starts, so the catch block runs with the GIL
        // held again.
        const py::gil_scoped_release no_gil;
        fm.read_file(path);
        FAIL() << "no error";
    } catch (const KeyError& e) {
        // The one exception object is both a KeyError, which C++ code can catch by type, and a
        // PythonError with the details; the cast crosses from one base to the other.
        const auto& info = dynamic_cast<const PythonError&>(e);
        EXPECT_EQ(info.python_kind(), "KeyError");
        // Python's KeyError prints the repr of its key, hence the inner quotes.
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
    // The block above has ended and taken the GIL back, which reading the list requires.
    const py::list written = writer.attr("__globals__")["written"];
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(py::repr(written[0]).cast<std::string>(), "(1, 'out.w')");
}

// A script in the program (where long files open before they are read) gets a long text file's
// final signals from the readers: here a column whose first rows are 0 and 1 holds 0.5 later.
TEST_F(FormatsBridgeTest, ScriptsGetALongTextFilesFinalSignals) {
    const std::string path = std::string(std::getenv("HOME")) + "/long.csv";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("time,a,b\n", f);
        // Column b alternates between 0 and 1 up to row 150 000, so its first rows alone would
        // pass for a digital signal; the single 0.5 rules that out.
        for (int i = 0; i < 200000; ++i) {
            std::fprintf(f, "%d,%d,%s\n", i, i % 7, i == 150000 ? "0.5" : (i % 2 ? "1" : "0"));
        }
        std::fclose(f);
    }
    // A threshold this low makes the file count as long. The setting outlives the call, so nullopt
    // clears it below, ahead of the checks.
    formats::set_deferred_samples(1);
    py::dict locals;
    locals["path"] = path;
    const py::object kinds =
        eval("[(s.name, s.isdigital) for s in __import__('orvalis').read_csv_file(path, "
             "__import__('orvalis').SignalContainer())[0]]",
             locals);
    const py::object via_registry =
        eval("[s.isdigital for s in __import__('orvalis').FileManager().read_file(path).all_sig]",
             locals);
    formats::set_deferred_samples(std::nullopt);
    EXPECT_EQ(py::repr(kinds).cast<std::string>(), "[('a', False), ('b', False)]");
    EXPECT_EQ(py::repr(via_registry).cast<std::string>(), "[False, False]");
    std::remove(path.c_str());
}

} // namespace
} // namespace orv::scripting
