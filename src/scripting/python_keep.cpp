#include "scripting/python_keep.h"

namespace orv::scripting {

std::shared_ptr<pybind11::object> keep_python(const pybind11::object& object) {
    return std::shared_ptr<pybind11::object>(new pybind11::object(object),
                                             [](pybind11::object* kept) {
                                                 if (Py_IsInitialized() != 0) {
                                                     pybind11::gil_scoped_acquire gil;
                                                     delete kept;
                                                 } else {
                                                     kept->release();
                                                     delete kept;
                                                 }
                                             });
}

} // namespace orv::scripting
