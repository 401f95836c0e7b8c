#pragma once
// Python objects held by C++ objects that may outlive the current call (a reader registered in
// the file registry, a plug-in's menu entry, the samples of a numpy array a signal took over, a
// caught exception).

#include <memory>

#include <pybind11/pybind11.h>

namespace orv::scripting {

// A shared reference to `object`, released with the GIL held; left alone once the interpreter
// has ended (the process is then about to exit).
std::shared_ptr<pybind11::object> keep_python(const pybind11::object& object);

// Drops the reference of every object still kept, so that objects held by C++ singletons (the
// file registry, the context-menu entries of plug-ins) are released while the interpreter
// still runs. A kept object is None afterwards. The interpreter calls it, with the GIL held,
// just before it ends.
void release_kept_python();

} // namespace orv::scripting
