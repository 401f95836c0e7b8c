// The marker lists of a container (file and session markers) and of a signal's metadata, seen
// from Python as the owner's own lists, not copies: appending, inserting, replacing or deleting
// through them changes the owner. The items are Marker values; a changed copy is put back by
// assigning it to its index.
#include <pybind11/eval.h>

#include "base/errors.h"
#include "model/meta_info.h"
#include "model/signal_container.h"
#include "scripting/bindings.h"
#include "scripting/model_conversions.h"

namespace orv::scripting {

namespace {

std::vector<model::Marker>& markers_of(const py::object& owner, int which) {
    switch (which) {
    case marker_list::local:
        return owner.cast<model::MetaInfo&>().get_localcsigmarkers();
    case marker_list::file:
        return owner.cast<model::SignalContainer&>().get_stepsmarkers();
    case marker_list::session:
        return owner.cast<model::SignalContainer&>().get_stepsmarkers2();
    default:
        throw ValueError("no marker list " + std::to_string(which));
    }
}

model::Marker marker_from_python(const py::handle& item) {
    if (!py::isinstance<model::Marker>(item)) {
        throw ValueError(text_of(item));
    }
    return item.cast<model::Marker>();
}

std::size_t checked(std::size_t index, std::size_t size) {
    if (index >= size) {
        throw IndexError("list index out of range");
    }
    return index;
}

constexpr const char* marker_list_source = R"py(
import collections.abc as _abc


class _MarkerList(_abc.MutableSequence):
    """A marker list of a container or of a signal's metadata (the owner's own list)."""

    __slots__ = ("_owner", "_which")

    def __init__(self, owner, which):
        self._owner = owner
        self._which = which

    def _plain(self):
        return [_markers_get(self._owner, self._which, i) for i in range(len(self))]

    def _index(self, i):
        n = len(self)
        i = i.__index__()
        return i + n if i < 0 else i

    def __len__(self):
        return _markers_len(self._owner, self._which)

    def __getitem__(self, i):
        if isinstance(i, slice):
            return self._plain()[i]
        return _markers_get(self._owner, self._which, self._index(i))

    def __setitem__(self, i, value):
        if isinstance(i, slice):
            data = self._plain()
            data[i] = value
            _markers_assign(self._owner, self._which, data)
        else:
            _markers_set(self._owner, self._which, self._index(i), value)

    def __delitem__(self, i):
        if isinstance(i, slice):
            data = self._plain()
            del data[i]
            _markers_assign(self._owner, self._which, data)
        else:
            _markers_delete(self._owner, self._which, self._index(i))

    def insert(self, i, value):
        n = len(self)
        i = i.__index__()
        if i < 0:
            i = max(0, i + n)
        _markers_insert(self._owner, self._which, min(i, n), value)

    def __eq__(self, other):
        if isinstance(other, _MarkerList):
            other = other._plain()
        return self._plain() == other

    def __add__(self, other):
        return self._plain() + list(other)

    def copy(self):
        return self._plain()

    def __repr__(self):
        return repr(self._plain())
)py";

} // namespace

void define_markers(py::module_& m) {
    m.def("_markers_len",
          [](const py::object& owner, int which) { return markers_of(owner, which).size(); });
    m.def("_markers_get", [](const py::object& owner, int which, std::size_t i) {
        const auto& v = markers_of(owner, which);
        return v[checked(i, v.size())];
    });
    m.def("_markers_set",
          [](const py::object& owner, int which, std::size_t i, const py::object& item) {
              auto& v = markers_of(owner, which);
              v[checked(i, v.size())] = marker_from_python(item);
          });
    m.def("_markers_insert",
          [](const py::object& owner, int which, std::size_t i, const py::object& item) {
              auto& v = markers_of(owner, which);
              v.insert(v.begin() + static_cast<std::ptrdiff_t>(std::min(i, v.size())),
                       marker_from_python(item));
          });
    m.def("_markers_delete", [](const py::object& owner, int which, std::size_t i) {
        auto& v = markers_of(owner, which);
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(checked(i, v.size())));
    });
    m.def("_markers_assign", [](const py::object& owner, int which, const py::iterable& items) {
        std::vector<model::Marker> fresh;
        for (const py::handle item : items) {
            fresh.push_back(marker_from_python(item));
        }
        markers_of(owner, which) = std::move(fresh);
    });
    py::exec(marker_list_source, m.attr("__dict__"));
}

} // namespace orv::scripting
