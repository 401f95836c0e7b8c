// The file registry (FileManager, SignalFile) and the readers and writers by their names.
#include <limits>

#include <pybind11/stl.h>

#include "base/errors.h"
#include "formats/csv_reader.h"
#include "formats/csv_writer.h"
#include "formats/file_manager.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "formats/piscope_reader.h"
#include "formats/signal_file.h"
#include "formats/time_checks.h"
#include "formats/vcd_reader.h"
#include "scripting/bindings.h"
#include "scripting/formats_bridge.h"
#include "scripting/model_conversions.h"
#include "scripting/python_error.h"
#include "scripting/python_keep.h"

namespace orv::scripting {

namespace {

using formats::FileManager;
using model::SignalContainer;

// The container a reader fills or a writer writes, lent to Python for the call.
py::object lend(const SignalContainer& all_sig) {
    // The reference policy makes a wrapper that does not own the container, so a Python callback
    // must not keep it after the call. Python has no const, hence the const_cast; a writer
    // callback can therefore change the container it is given.
    return py::cast(const_cast<SignalContainer*>(&all_sig), py::return_value_policy::reference);
}

// Callables without a __name__, such as a functools.partial object, are registered as "function".
std::string name_of(const py::object& fun) {
    return text_of(py::getattr(fun, "__name__", py::str("function")));
}

std::vector<std::string> extensions_of(const py::object& extension) {
    // A lone extension is handled first, because pybind11 does not convert a str to a vector of
    // strings.
    if (py::isinstance<py::str>(extension)) {
        return {extension.cast<std::string>()};
    }
    return extension.cast<std::vector<std::string>>();
}

// HDF5 dataset options as h5py writes them: {} or {"compression": "gzip",
// "compression_opts": level}.
py::dict dataset_options_to_python(const formats::h5::DatasetOptions& options) {
    py::dict out;
    // Tests whether a level is present, not its value, so level 0 is still written out as gzip
    // with compression_opts 0.
    if (options.gzip_level) {
        out["compression"] = "gzip";
        out["compression_opts"] = *options.gzip_level;
    }
    return out;
}

formats::h5::DatasetOptions dataset_options_from_python(const py::object& opts) {
    // The dict constructor also converts other mappings and lists of pairs; whatever dict()
    // refuses raises the Python error.
    const py::dict options(opts);
    formats::h5::DatasetOptions out;
    for (const auto& [key, value] : options) {
        const std::string name = text_of(key);
        if (name == "compression") {
            if (!value.is_none() && text_of(value) != "gzip") {
                throw ValueError("only gzip compression is offered, not " + text_of(value));
            }
            // Keeps a level that compression_opts has already set, so the order of the keys does
            // not matter. With gzip and level 7, either 4 is stored first and then replaced by 7,
            // or 7 is stored first and stays.
            if (!value.is_none() && !out.gzip_level) {
                out.gzip_level = 4; // h5py's level when none is given
            }
        } else if (name == "compression_opts") {
            if (!value.is_none()) {
                const int level = value.cast<int>();
                // Checked here so that a bad level is reported when the options are read, before
                // the writer is called.
                if (level < 0 || level > 9) {
                    throw ValueError("gzip level must be 0 to 9, not " + std::to_string(level));
                }
                out.gzip_level = level;
            }
        } else {
            // Unknown keys are refused, so a misspelt option is reported instead of being silently
            // ignored.
            throw ValueError("unknown dataset option " + name);
        }
    }
    return out;
}

py::object writer_to_python(const formats::Writer& writer) {
    // The lambda holds its own copy of the writer, so the Python function stays usable after the
    // registration or lookup result it came from is gone.
    return py::cpp_function([writer](const SignalContainer& allsig,
                                     const std::string& filename) { writer(allsig, filename); },
                            py::arg("allsig"), py::arg("filename"));
}

} // namespace

// Wraps a Python callable as a C++ reader. The callable gets the file name, the lent container to
// fill and the progress callback, or None when there is none; its return value is ignored.
formats::Reader reader_from_python(const py::object& fun) {
    auto kept = keep_python(fun);
    return [kept](const std::string& filename, SignalContainer& all_sig,
                  const formats::Progress& f_update) {
        // The reader may run on a thread that does not hold the interpreter lock; taking it again
        // where it is already held is harmless. It is declared outside the try block so that the
        // lock is still held in the handler, where e owns Python objects.
        py::gil_scoped_acquire gil;
        try {
            (*kept)(filename, lend(all_sig), progress_to_python(f_update));
        } catch (py::error_already_set& e) {
            throw_as_error(e);
        }
    };
}

// The counterpart of reader_from_python for saving: the callable gets the lent container and the
// file name, and its errors take the same way out through throw_as_error.
formats::Writer writer_from_python(const py::object& fun) {
    auto kept = keep_python(fun);
    return [kept](const SignalContainer& allsig, const std::string& filename) {
        py::gil_scoped_acquire gil;
        try {
            (*kept)(lend(allsig), filename);
        } catch (py::error_already_set& e) {
            throw_as_error(e);
        }
    };
}

formats::Progress progress_from_python(const py::object& fun) {
    // None becomes an empty callback, which progress_to_python turns back into None, so "no
    // progress" survives a trip through both languages.
    if (fun.is_none()) {
        return {};
    }
    auto kept = keep_python(fun);
    return [kept](const std::string& msg, std::int64_t current, std::int64_t total,
                  bool processevents) {
        // Progress can be reported from inside a long read, so each call takes the lock for
        // itself.
        py::gil_scoped_acquire gil;
        try {
            (*kept)(msg, current, total, processevents);
        } catch (py::error_already_set& e) {
            throw_as_error(e);
        }
    };
}

py::object progress_to_python(const formats::Progress& f_update) {
    // A Python reader sees None here and has to test for it before reporting progress.
    if (!f_update) {
        return py::none();
    }
    // The defaults let a Python reader report a bare message: f_update("reading") arrives as
    // current 0, total 0 and processevents False.
    return py::cpp_function(
        [f_update](const std::string& msg, std::int64_t current, std::int64_t total,
                   bool processevents) { f_update(msg, current, total, processevents); },
        py::arg("msg"), py::arg("current") = 0, py::arg("total") = 0,
        py::arg("processevents") = false);
}

void define_formats(py::module_& m) {
    py::class_<formats::WriterExt>(m, "_FileExt", "One registration of a writer.")
        .def_property_readonly(
            "fun", [](const formats::WriterExt& e) { return writer_to_python(e.fun()); })
        .def_property_readonly("extlst", &formats::WriterExt::extlst)
        .def_property_readonly("ext", &formats::WriterExt::ext)
        .def_property_readonly("desc", &formats::WriterExt::get_desc)
        .def("get_desc", &formats::WriterExt::get_desc)
        .def("get_filter", &formats::WriterExt::get_filter)
        .def(
            "have_fun",
            [](const formats::WriterExt& e, const std::string& filename) -> py::object {
                // Gives the writer itself or False, so a script can test the result and then call
                // it. FileManager.f2save answers None instead when it finds no writer.
                if (const auto fun = e.have_fun(filename)) {
                    return writer_to_python(*fun);
                }
                return py::bool_(false);
            },
            py::arg("filename"))
        .def("__repr__", &formats::WriterExt::repr);

    py::class_<formats::SignalFile>(m, "SignalFile", "One read file: its signals and its size.")
        .def(py::init([](const py::object& reader, const std::string& filename,
                         const py::object& f_update) {
                 return formats::SignalFile(reader_from_python(reader), filename,
                                            progress_from_python(f_update));
             }),
             py::arg("reader"), py::arg("filename"), py::arg("f_update") = py::none())
        .def_readonly("all_sig", &formats::SignalFile::all_sig)
        .def_readonly("filesize", &formats::SignalFile::filesize);

    // The one registry of the program. FileManager() always gives the same Python object, so
    // `FileManager() is FileManager()` holds: __new__ hands out the wrapper kept in the module
    // (__init__ then finds it constructed and leaves it alone).
    py::class_<FileManager, std::unique_ptr<FileManager, py::nodelete>> file_manager(
        m, "FileManager", "The registry of readers and writers by file extension.");
    // The nodelete holder keeps Python from destroying the registry, which belongs to C++.
    file_manager
        .def(py::init(
            [] { return std::unique_ptr<FileManager, py::nodelete>(&FileManager::instance()); }))
        .def(
            "register",
            [](FileManager& fm, const py::object& function, const py::object& extension,
               const std::string& description) {
                // The extension may be one string or a sequence of strings. The function's name is
                // passed separately because the wrapped reader no longer shows it.
                fm.register_reader(reader_from_python(function), extensions_of(extension),
                                   description, name_of(function));
            },
            py::arg("function"), py::arg("extension"), py::arg("description"))
        .def(
            "register_save",
            [](FileManager& fm, const py::object& function, const py::object& extension,
               const std::string& description) {
                fm.register_save(writer_from_python(function), extensions_of(extension),
                                 description, name_of(function));
            },
            py::arg("function"), py::arg("extension"), py::arg("description"))
        .def(
            "read_file",
            [](const FileManager& fm, const std::string& filename, const py::object& f_update) {
                formats::SignalFile file = fm.read_file(filename, progress_from_python(f_update));
                // A script sees the file's final signals (a long text file read to its end).
                file.all_sig->finish_loading();
                return file;
            },
            py::arg("filename"), py::arg("f_update") = py::none())
        .def("knowhowtoopen", &FileManager::knowhowtoopen, py::arg("filename"))
        .def(
            "f2save",
            [](const FileManager& fm, const std::string& filename) -> py::object {
                // The writer found is wrapped afresh on each call, so two lookups of the same file
                // name give different Python objects; compare by behaviour, not by identity.
                if (const auto writer = fm.f2save(filename)) {
                    return writer_to_python(*writer);
                }
                return py::none();
            },
            py::arg("filename"))
        .def("get_filter", &FileManager::get_filter)
        .def("get_filter_save", [](const FileManager& fm) {
            py::dict filters; // ordered: registration order
            for (const auto& [filter, ext] : fm.get_filter_save()) {
                // If two registrations share a filter text, the later extension replaces the
                // earlier one, while the entry keeps its first position.
                filters[py::str(filter)] = py::cast(ext);
            }
            return filters;
        });
    // Creates the single wrapper that __new__ hands out. take_ownership frees nothing here,
    // because the class's holder does not delete.
    m.attr("_file_manager") =
        py::cast(&FileManager::instance(), py::return_value_policy::take_ownership);
    // Python passes the class and any constructor arguments to __new__; the catch-all parameters
    // accept and ignore them. The lambda takes its own reference to the module, so the module
    // outlives it, and it reads _file_manager at each call, so that attribute has to stay in
    // place.
    file_manager.attr("__new__") = py::staticmethod(py::cpp_function(
        [module = py::reinterpret_borrow<py::module_>(m)](const py::args&, const py::kwargs&) {
            return module.attr("_file_manager");
        }));

    m.def("human_readable_size", &formats::human_readable_size, py::arg("bytes"));

    // The built-in readers fill the container given and return it with their format name.
    const auto reader = [&m](const char* name, const char* format,
                             void (*fun)(const std::string&, SignalContainer&,
                                         const formats::Progress&)) {
        // m is captured by reference only in the outer lambda, which runs during this function.
        // The registered function copies fun and the format pointer, so format must be a string
        // literal or live as long.
        m.def(
            name,
            [fun, format](const std::string& filename, const py::object& all_sig,
                          const py::object& f_update) {
                // all_sig is taken as a plain object so that the tuple returned holds the very
                // object the caller passed in, not a second wrapper.
                if (!py::isinstance<SignalContainer>(all_sig)) {
                    throw TypeError("all_sig must be a SignalContainer, not " + type_name(all_sig));
                }
                auto& container = all_sig.cast<SignalContainer&>();
                fun(filename, container, progress_from_python(f_update));
                // A script sees the file's final signals (a long text file read to its end).
                container.finish_loading();
                return py::make_tuple(all_sig, format);
            },
            py::arg("filename"), py::arg("all_sig"), py::arg("f_update") = py::none());
    };
    reader("read_csv_file", "csv", &formats::read_csv_file);
    reader("read_hdf5_file", "hdf5", &formats::read_hdf5_file);
    // The piscope reader names its format "csv", as it does in the signals' origin.
    reader("read_piscope_file", "csv", &formats::read_piscope_file);
    reader("read_vcd_file", "vcd", &formats::read_vcd_file);
    m.def("csv_save", &formats::csv_save, py::arg("allsig"), py::arg("filename"),
          py::arg("excel") = false);
    m.def("csv_save_excel", &formats::csv_save_excel, py::arg("allsig"), py::arg("filename"));
    m.def(
        "hdf5_save",
        [](const SignalContainer& allsig, const std::string& filename, const py::object& opts) {
            // Without opts the call leaves the choice of options to hdf5_save. An empty dict is
            // different: it is passed on as explicit options with no gzip level.
            if (opts.is_none()) {
                formats::hdf5_save(allsig, filename);
            } else {
                formats::hdf5_save(allsig, filename, dataset_options_from_python(opts));
            }
        },
        py::arg("allsig"), py::arg("filename"), py::arg("opts") = py::none());
    m.def(
        "get_settings", [] { return dataset_options_to_python(formats::get_settings()); },
        "The dataset options of the stored compression preference: {} (none) or "
        "{'compression': 'gzip', 'compression_opts': level}.");

    // The CSV reader's column checks, offered to further readers.
    m.def(
        "isdigital",
        [](const py::object& values) {
            // Makes a list of any iterable, since the values are walked once and the first is
            // looked at again below; a generator could be read only once.
            const py::list items(values);
            std::vector<double> numbers;
            numbers.reserve(items.size());
            for (const py::handle item : items) {
                // None stands for a missing value and becomes NaN, as the vector holds plain
                // doubles.
                numbers.push_back(item.is_none() ? std::numeric_limits<double>::quiet_NaN()
                                                 : item.cast<double>());
            }
            // Converting to double loses the Python type, so the kind is taken from the original
            // first item: [1, 0] gives Integer, [1.0, 0.0] stays Float, and so does an empty list.
            formats::ValueKind first = formats::ValueKind::Float;
            // Booleans are tested before integers because a Python bool also passes PyLong_Check;
            // the other order would report [True, False] as Integer.
            if (!items.empty() && PyBool_Check(items[0].ptr())) {
                first = formats::ValueKind::Boolean;
            } else if (!items.empty() && PyLong_Check(items[0].ptr())) {
                first = formats::ValueKind::Integer;
            }
            return formats::isdigital(numbers, first);
        },
        py::arg("values"),
        "Whether a column is binary: its first value is the whole number 0 or 1 (or a boolean) "
        "and every value is 0 or 1.");
    m.def(
        "check_timming2",
        [](const py::object& values) {
            const auto check = formats::check_timming2(values_from_python(values));
            // Scripts unpack this tuple by position, so its order is part of the interface. The
            // period comes first and the offset, in milliseconds, last.
            return py::make_tuple(check.linear, check.period, check.offset_ms);
        },
        py::arg("values"), "(linear, period, offset in ms) of a time column in seconds.");
    m.def(
        "check_timming",
        [](const py::object& values) { return formats::check_timming(values_from_python(values)); },
        py::arg("values"), "The increment in ms of a time column that starts at 0.");
    m.def(
        "check_timming3",
        [](const py::object& values) {
            const auto check = formats::check_timming3(values_from_python(values));
            // Same layout as check_timming2, but here the increment is in milliseconds as well.
            return py::make_tuple(check.linear, check.period_ms, check.offset_ms);
        },
        py::arg("values"),
        "(linear, increment in ms, offset in ms), the increment being the smallest difference.");
    m.def(
        "is_number", [](const std::string& text) { return formats::is_number(text); },
        py::arg("text"), "Whether the text reads as a decimal number.");
}

} // namespace orv::scripting
