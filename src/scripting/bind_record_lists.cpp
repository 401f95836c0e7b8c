// The primitives behind the record lists that C++ objects own, which Python sees as the owner's
// own lists (`_RecordList`, live_lists.cpp): the marker lists of a container (file and session
// markers) and of a signal's metadata, a signal's annotations and its expected results.
//
// Markers are values: reading gives a copy, and a changed copy is put back by assigning it to its
// index. Annotations and expected results are shared records: reading gives the record itself,
// so changing it changes the owner's record.

#include "base/errors.h"
#include "model/abstract_signal.h"
#include "model/meta_info.h"
#include "model/signal_container.h"
#include "scripting/bindings.h"
#include "scripting/model_conversions.h"

namespace orv::scripting {

namespace {

// How the items of a marker list cross into Python and back.
struct MarkerItems {
    static py::object to_python(const model::Marker& marker) { return py::cast(marker); }
    static model::Marker from_python(const py::handle& item) {
        if (!py::isinstance<model::Marker>(item)) {
            throw ValueError(text_of(item));
        }
        return item.cast<model::Marker>();
    }
};

// The same for lists of shared records of type T (named `kind` in errors, "a MyAnn").
template <class T>
struct SharedItems {
    const char* kind;
    static py::object to_python(const std::shared_ptr<T>& record) { return py::cast(record); }
    std::shared_ptr<T> from_python(const py::handle& item) const {
        return shared_record_from_python<T>(item, kind);
    }
};

// Calls fn(list, items) with the owner's list `which` and its item conversions. A signal
// without expected results reads as an empty list and gets one on the first write.
template <class Fn>
decltype(auto) with_list(const py::object& owner, int which, bool writing, Fn&& fn) {
    switch (which) {
    case record_list::local_markers:
        return fn(owner.cast<model::MetaInfo&>().get_localcsigmarkers(), MarkerItems{});
    case record_list::file_markers:
        return fn(owner.cast<model::SignalContainer&>().get_stepsmarkers(), MarkerItems{});
    case record_list::session_markers:
        return fn(owner.cast<model::SignalContainer&>().get_stepsmarkers2(), MarkerItems{});
    case record_list::annotations:
        return fn(owner.cast<model::MetaInfo&>().annotations(),
                  SharedItems<model::MyAnn>{"a MyAnn"});
    case record_list::expected_results: {
        auto& exp = owner.cast<model::AbstractSignal&>().exp_obj();
        const SharedItems<model::ExpectedResult> items{"an ExpectedResult"};
        if (!exp && !writing) {
            model::ExpectedResults none;
            return fn(none, items);
        }
        if (!exp) {
            exp.emplace();
        }
        return fn(*exp, items);
    }
    default:
        throw ValueError("no record list " + std::to_string(which));
    }
}

std::size_t checked(std::size_t index, std::size_t size) {
    if (index >= size) {
        throw IndexError("list index out of range");
    }
    return index;
}

} // namespace

void define_record_lists(py::module_& m) {
    m.def("_records_len", [](const py::object& owner, int which) {
        return with_list(owner, which, false, [](auto& v, const auto&) { return v.size(); });
    });
    m.def("_records_all", [](const py::object& owner, int which) {
        return with_list(owner, which, false, [](auto& v, const auto& items) {
            py::list out;
            for (const auto& item : v) {
                out.append(items.to_python(item));
            }
            return out;
        });
    });
    m.def("_records_get", [](const py::object& owner, int which, std::size_t i) {
        return with_list(owner, which, false, [i](auto& v, const auto& items) {
            return items.to_python(v[checked(i, v.size())]);
        });
    });
    m.def("_records_set",
          [](const py::object& owner, int which, std::size_t i, const py::object& item) {
              with_list(owner, which, true, [i, &item](auto& v, const auto& items) {
                  v[checked(i, v.size())] = items.from_python(item);
              });
          });
    m.def("_records_insert",
          [](const py::object& owner, int which, std::size_t i, const py::object& item) {
              with_list(owner, which, true, [i, &item](auto& v, const auto& items) {
                  auto value = items.from_python(item);
                  v.insert(v.begin() + static_cast<std::ptrdiff_t>(std::min(i, v.size())),
                           std::move(value));
              });
          });
    m.def("_records_delete", [](const py::object& owner, int which, std::size_t i) {
        with_list(owner, which, true, [i](auto& v, const auto&) {
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(checked(i, v.size())));
        });
    });
    m.def("_records_assign", [](const py::object& owner, int which, const py::iterable& all) {
        with_list(owner, which, true, [&all](auto& v, const auto& items) {
            std::remove_reference_t<decltype(v)> fresh;
            for (const py::handle item : all) {
                fresh.push_back(items.from_python(item));
            }
            v = std::move(fresh);
        });
    });
}

} // namespace orv::scripting
