// The primitives behind the marker lists of a container (file and session markers) and of a
// signal's metadata, which Python sees as the owner's own lists (`_MarkerList`, live_lists.cpp).

#include "base/errors.h"
#include "model/meta_info.h"
#include "model/signal_container.h"
#include "scripting/bindings.h"
#include "scripting/model_conversions.h"

namespace orv::scripting {

namespace {

// The reference points into the owner's own list, so writes through it change the owner, and it is
// valid only while the owner lives. An owner of the wrong type for `which` makes the cast throw.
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

// A wrong type raises ValueError with the item's text; a valid marker is copied.
model::Marker marker_from_python(const py::handle& item) {
    if (!py::isinstance<model::Marker>(item)) {
        throw ValueError(text_of(item));
    }
    return item.cast<model::Marker>();
}

// The index is unsigned, so only the upper end needs a test.
std::size_t checked(std::size_t index, std::size_t size) {
    if (index >= size) {
        throw IndexError("list index out of range");
    }
    return index;
}

} // namespace

void define_markers(py::module_& m) {
    m.def("_markers_len",
          [](const py::object& owner, int which) { return markers_of(owner, which).size(); });
    m.def("_markers_all", [](const py::object& owner, int which) {
        py::list out;
        for (const auto& marker : markers_of(owner, which)) {
            out.append(marker);
        }
        return out;
    });
    m.def("_markers_get", [](const py::object& owner, int which, std::size_t i) {
        const auto& v = markers_of(owner, which);
        // The deduced return type is a value, so Python gets a copy; changing it needs
        // _markers_set to take effect.
        return v[checked(i, v.size())];
    });
    m.def("_markers_set",
          [](const py::object& owner, int which, std::size_t i, const py::object& item) {
              auto& v = markers_of(owner, which);
              // A bad index or a bad item throws before the list is touched.
              v[checked(i, v.size())] = marker_from_python(item);
          });
    m.def("_markers_insert",
          [](const py::object& owner, int which, std::size_t i, const py::object& item) {
              auto& v = markers_of(owner, which);
              // Like Python's list.insert, an index past the end appends: 10 in a list of 3
              // inserts at 3.
              v.insert(v.begin() + static_cast<std::ptrdiff_t>(std::min(i, v.size())),
                       marker_from_python(item));
          });
    m.def("_markers_delete", [](const py::object& owner, int which, std::size_t i) {
        auto& v = markers_of(owner, which);
        // An index equal to the size must be refused, as erasing end() is undefined.
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(checked(i, v.size())));
    });
    m.def("_markers_assign", [](const py::object& owner, int which, const py::iterable& items) {
        // Filled completely before the swap, so a bad item leaves the old list whole, and items
        // may itself read from that list.
        std::vector<model::Marker> fresh;
        for (const py::handle item : items) {
            fresh.push_back(marker_from_python(item));
        }
        markers_of(owner, which) = std::move(fresh);
    });
}

} // namespace orv::scripting
