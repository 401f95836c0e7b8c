#pragma once
// The one registry of readers and writers by file-name extension. Later registrations win:
// lookups walk from the last registration back, so a plug-in reader for ".csv" replaces the
// built-in one, and among the built-in writers the spreadsheet variant (registered last) writes
// every ".csv" file. The registry also gives the open and save dialogs their name filters.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/file_ext.h"
#include "formats/signal_file.h"

namespace orv::formats {

class FileManager {
public:
    // The program's registry, made on first use with the built-in readers and writers.
    static FileManager& instance();

    // An empty registry, or one with the built-in registrations.
    explicit FileManager(bool with_builtins = false);

    // Appends to the open list; extension(s) with their leading dot.
    void register_reader(Reader fun, std::vector<std::string> extensions, std::string description,
                         std::string fun_name = "function");
    void register_reader(Reader fun, const std::string& extension, std::string description,
                         std::string fun_name = "function") {
        register_reader(std::move(fun), std::vector<std::string>{extension}, std::move(description),
                        std::move(fun_name));
    }
    // Appends to the save list.
    void register_save(Writer fun, std::vector<std::string> extensions, std::string description,
                       std::string fun_name = "function");
    void register_save(Writer fun, const std::string& extension, std::string description,
                       std::string fun_name = "function") {
        register_save(std::move(fun), std::vector<std::string>{extension}, std::move(description),
                      std::move(fun_name));
    }

    // Reads the file with the reader registered for its extension. Unknown extension:
    // NotImplementedError "extension .xyz is not implemented". Reads over one second log
    // "in <s> [s]  size:<size>" at info level.
    SignalFile read_file(const std::string& filename, const Progress& f_update = {}) const;
    // Whether some reader handles the file name (a dropped file is accepted).
    bool knowhowtoopen(const std::string& filename) const;
    // The writer for the file name, or none (logged at info level).
    std::optional<Writer> f2save(const std::string& filename) const;
    // The registration f2save would use.
    std::optional<WriterExt> writer_ext(const std::string& filename) const;

    // Open-dialog filters: "all files (*.hdf5 *.csv *.piscope *.vcd)", then "<desc> (*.ext) " per
    // reader (with a trailing blank), in registration order.
    std::vector<std::string> get_filter() const;
    // Save-dialog filters mapped to their registrations, in registration order.
    std::vector<std::pair<std::string, WriterExt>> get_filter_save() const;

    const std::vector<ReaderExt>& open_list() const { return open_; }
    const std::vector<WriterExt>& save_list() const { return save_; }

    // The extension of a file name: from the last dot of the last path component, or "".
    static std::string extension_of(const std::string& filename);

private:
    void register_builtins();
    std::optional<Reader> find_reader(const std::string& filename) const;

    std::vector<ReaderExt> open_;
    std::vector<WriterExt> save_;
};

} // namespace orv::formats
