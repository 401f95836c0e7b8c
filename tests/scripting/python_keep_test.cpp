#include "scripting/python_keep.h"

#include <cstdlib>

#include "python_fixture.h"

namespace orv::scripting {
namespace {

// Objects C++ keeps (a reader in the registry, a plug-in's menu entry) are released while the
// interpreter still runs, so their finalisers run; the keepers then hold None. The release
// drops every kept object of the process, so it runs in a child process of its own.
TEST(PythonKeep, KeptObjectsAreReleasedBeforeTheInterpreterEnds) {
    Interpreter::ensure();
    EXPECT_EXIT(
        {
            pybind11::gil_scoped_acquire gil;
            pybind11::dict names;
            names["__builtins__"] = pybind11::module_::import("builtins");
            pybind11::exec("import weakref\n"
                           "class Reader:\n"
                           "    def __call__(self):\n"
                           "        pass\n"
                           "reader = Reader()\n"
                           "ref = weakref.ref(reader)\n",
                           names);
            const auto kept = keep_python(names["reader"]);
            const auto twice = keep_python(names["reader"]);
            names["reader"] = pybind11::none();
            const bool held = !names["ref"]().is_none();
            release_kept_python();
            const bool released = names["ref"]().is_none() && kept->is_none() && twice->is_none();
            std::exit(held && released ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace orv::scripting
