/*
 * Maps file names to reader and writer functions by their extension. Registration only appends to
 * two lists, and lookups walk these from the back, so the order of registration decides which
 * function wins. Reading finds the reader and hands it to a SignalFile, while saving gives the
 * caller the writer to call. The dialog filters come from the same lists, walked from the front.
 */
#include "formats/file_manager.h"

#include <chrono>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/log.h"
#include "base/product.h"
#include "formats/csv_reader.h"
#include "formats/csv_writer.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "formats/piscope_reader.h"
#include "formats/vcd_reader.h"

namespace orv::formats {

FileManager& FileManager::instance() {
    // The local static is constructed once even when several threads call first, and all callers
    // share it, so a registration made through one is seen by the others.
    static FileManager manager(true);
    return manager;
}

FileManager::FileManager(bool with_builtins) {
    if (with_builtins) {
        register_builtins();
    }
}

void FileManager::register_builtins() {
    register_reader(read_hdf5_file, ".hdf5", product::application_name, "read_hdf5_file");
    register_reader(read_csv_file, ".csv", "Comma separated file", "read_csv_file");
    register_reader(read_piscope_file, ".piscope", "Piscope (devel)", "read_piscope_file");
    register_reader(read_vcd_file, ".vcd", "Value change dump", "read_vcd_file");
    register_save([](const model::SignalContainer& c, const std::string& f) { hdf5_save(c, f); },
                  ".hdf5", "HDF5", "hdf5_save");
    // The lambda is needed because a std::function of two arguments cannot use the default value
    // of csv_save's third parameter.
    register_save([](const model::SignalContainer& c, const std::string& f) { csv_save(c, f); },
                  ".csv", "CSV text file", "csv_save");
    // Has to stay behind csv_save: the search from the back would otherwise pick the plain writer,
    // and saved ".csv" files would lose their "sep=," line.
    register_save(csv_save_excel, ".csv", "CSV text file (excel)", "csv_save_excel");
}

void FileManager::register_reader(Reader fun, std::vector<std::string> extensions,
                                  std::string description, std::string fun_name) {
    open_.emplace_back(std::move(fun), std::move(extensions), std::move(description),
                       std::move(fun_name));
}

void FileManager::register_save(Writer fun, std::vector<std::string> extensions,
                                std::string description, std::string fun_name) {
    save_.emplace_back(std::move(fun), std::move(extensions), std::move(description),
                       std::move(fun_name));
}

std::optional<Reader> FileManager::find_reader(const std::string& filename) const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        if (auto f = it->have_fun(filename)) {
            return f;
        }
    }
    return std::nullopt;
}

std::string FileManager::extension_of(const std::string& filename) {
    // The directory part is cut first so that its dots do not count: "/a.b/data" gives "", and
    // "/a.b/run.tar.gz" gives ".gz".
    const std::size_t slash = filename.find_last_of('/');
    const std::string last = slash == std::string::npos ? filename : filename.substr(slash + 1);
    const std::size_t dot = last.find_last_of('.');
    return dot == std::string::npos ? std::string() : last.substr(dot);
}

SignalFile FileManager::read_file(const std::string& filename, const Progress& f_update) const {
    // The steady clock is not moved by changes of the system time, so the difference cannot turn
    // negative.
    const auto start = std::chrono::steady_clock::now();
    const auto reader = find_reader(filename);
    if (!reader) {
        throw NotImplementedError("extension " + extension_of(filename) + " is not implemented");
    }
    SignalFile file(*reader, filename, f_update);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > 1.0) {
        log::root()->info("in {} [s]  size:{}", elapsed, file.filesize);
    }
    return file;
}

bool FileManager::knowhowtoopen(const std::string& filename) const {
    return find_reader(filename).has_value();
}

std::optional<WriterExt> FileManager::writer_ext(const std::string& filename) const {
    // Returns a copy of the registration, which stays usable when later registrations make the
    // list reallocate.
    for (auto it = save_.rbegin(); it != save_.rend(); ++it) {
        if (it->have_fun(filename)) {
            return *it;
        }
    }
    return std::nullopt;
}

std::optional<Writer> FileManager::f2save(const std::string& filename) const {
    if (auto ext = writer_ext(filename)) {
        return ext->fun();
    }
    log::root()->info("cannot found how to save {}", filename);
    return std::nullopt;
}

std::vector<std::string> FileManager::get_filter() const {
    std::string all;
    for (const auto& r : open_) {
        all += (all.empty() ? "" : " ") + r.patterns();
    }
    // The combined filter comes first; with no readers registered it reads "all files ()".
    std::vector<std::string> out{"all files (" + all + ")"};
    for (const auto& r : open_) {
        out.push_back(r.get_filter() + " ");
    }
    return out;
}

std::vector<std::pair<std::string, WriterExt>> FileManager::get_filter_save() const {
    std::vector<std::pair<std::string, WriterExt>> out;
    for (const auto& w : save_) {
        const std::string key = w.get_filter();
        // A linear search keeps the order of registration, which a sorted map would lose. The two
        // built-in CSV writers differ in their descriptions and so in their keys, and both stay in
        // the list.
        auto it = std::find_if(out.begin(), out.end(), [&](auto& p) { return p.first == key; });
        if (it != out.end()) {
            it->second = w; // the same filter text: the later registration, first position
        } else {
            out.emplace_back(key, w);
        }
    }
    return out;
}

} // namespace orv::formats
