#pragma once
// One registration of the file registry: a reader or writer function with the file-name
// extensions it handles and the description shown in dialog filters. (Named FileExt: a leading
// underscore followed by a capital is reserved in C++.)

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/progress.h"
#include "model/signal_container.h"

namespace orv::formats {

// A reader fills the given empty container from the file or raises; the registry does not
// catch. A writer writes the container to the file.
using Reader = std::function<void(const std::string& filename, model::SignalContainer& all_sig,
                                  const Progress& f_update)>;
using Writer =
    std::function<void(const model::SignalContainer& allsig, const std::string& filename)>;

// The last step of a reader that read into a container of its own (so that a failure leaves the
// given one as it was): its period, signals and file markers go into the container the caller
// gave, which keeps its own file information, lock flag and session markers.
inline void fill_container(model::SignalContainer& all_sig, const model::SignalContainer& read) {
    all_sig.set_period(read.period());
    for (const model::SignalPtr& sig : read) {
        all_sig.add_signal(sig);
    }
    for (const model::Marker& mark : read.get_stepsmarkers()) {
        all_sig.set_marker(mark);
    }
}

template <class Function>
class FileExt {
public:
    // Extensions with their leading dot, e.g. ".csv".
    FileExt(Function fun, std::vector<std::string> extlst, std::string desc,
            std::string fun_name = "function")
        : fun_(std::move(fun))
        , extlst_(std::move(extlst))
        , desc_(std::move(desc))
        , fun_name_(std::move(fun_name)) {}

    const Function& fun() const { return fun_; }
    const std::vector<std::string>& extlst() const { return extlst_; }
    // The first extension.
    const std::string& ext() const { return extlst_.front(); }
    const std::string& get_desc() const { return desc_; }

    // The function when the file name ends with one of the extensions (case-sensitive).
    std::optional<Function> have_fun(const std::string& filename) const {
        for (const auto& e : extlst_) {
            if (filename.size() >= e.size() &&
                filename.compare(filename.size() - e.size(), e.size(), e) == 0) {
                return fun_;
            }
        }
        return std::nullopt;
    }

    // "*.csv" or "*.a *.b": every extension prefixed with "*", separated by " *".
    std::string patterns() const {
        std::string out;
        for (std::size_t i = 0; i < extlst_.size(); ++i) {
            out += (i == 0 ? "*" : " *") + extlst_[i];
        }
        return out;
    }
    // The Qt name filter: "CSV text file (*.csv)".
    std::string get_filter() const { return desc_ + " (" + patterns() + ")"; }

    // Extensions, description and function separated by blanks: "['.csv'] CSV text file
    // csv_save".
    std::string repr() const {
        std::string list = "[";
        for (std::size_t i = 0; i < extlst_.size(); ++i) {
            list += (i == 0 ? "'" : ", '") + extlst_[i] + "'";
        }
        return list + "] " + desc_ + " " + fun_name_;
    }

private:
    Function fun_;
    std::vector<std::string> extlst_;
    std::string desc_;
    std::string fun_name_;
};

using ReaderExt = FileExt<Reader>;
using WriterExt = FileExt<Writer>;

} // namespace orv::formats
