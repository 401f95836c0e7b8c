#include "formats/csv_writer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/atomic_file.h"
#include "base/errors.h"
#include "base/num_text.h"
#include "formats/utf8.h"
#include "model/asig.h"
#include "model/bsig.h"

namespace orv::formats {

namespace {

// Reads a binary signal step by step in increasing order: a forward walk over sorted
// transitions, the general lookup otherwise.
class LevelWalker {
public:
    explicit LevelWalker(const model::Transitions& data)
        : data_(data)
        , sorted_(std::is_sorted(data.begin(), data.end(),
                                 [](const auto& a, const auto& b) { return a.step < b.step; })) {}

    std::optional<model::Level> at(std::int64_t step) {
        if (!sorted_) {
            return model::val_idx_edge(data_, step).value;
        }
        while (next_ < data_.size() && data_[next_].step <= step) {
            ++next_;
        }
        if (next_ == 0) {
            return std::nullopt;
        }
        return data_[next_ - 1].value;
    }

private:
    const model::Transitions& data_;
    bool sorted_;
    std::size_t next_ = 0;
};

// A binary level as the reader takes it back into a binary column: true and false as written
// ("True", "False"), numbers 0 and 1 as "0" and "1" whatever their kind (a first "0.0", as a
// floating level from an HDF5 file would give, makes the column analog), and no level, before
// the first transition or NaN, as an empty field, the reader's token for no value. Another level
// (a script's 2) is its number, and its column reads back analog.
void append_level(std::string& line, const std::optional<model::Level>& level) {
    if (!level || level->is_nan()) {
        return;
    }
    const double v = level->value();
    if (level->kind() != model::Level::Kind::Bool && (v == 0 || v == 1)) {
        line += v == 0 ? '0' : '1';
    } else {
        line += level->repr();
    }
}

} // namespace

void csv_save(const model::SignalContainer& allsig, const std::string& filename, bool excel) {
    for (const auto& sig : allsig) {
        try {
            check_utf8(sig->name());
        } catch (const ValueError& e) {
            throw ValueError("signal name cannot be encoded: " + std::string(e.what()));
        }
        // Samples lost to a file changed under the program are never saved.
        if (!sig->isdigital()) {
            static_cast<const model::Asig&>(*sig).require_samples_kept();
        }
    }
    AtomicFile out(filename);
    if (excel) {
        out.write("sep=,\n");
    }
    std::string line = "time";
    for (const auto& sig : allsig) {
        line += ',';
        line += sig->name();
    }
    line += '\n';
    out.write(line);

    struct Column {
        const model::Asig* asig = nullptr;
        std::optional<LevelWalker> walker;
    };
    std::vector<Column> cols;
    for (const auto& sig : allsig) {
        Column c;
        if (sig->isdigital()) {
            c.walker.emplace(static_cast<const model::Bsig&>(*sig).get_data());
        } else {
            c.asig = static_cast<const model::Asig*>(sig.get());
        }
        cols.push_back(std::move(c));
    }
    const std::int64_t nbsteps = allsig.get_nbsteps();
    // Step x the exact period: times read from a clean time column are written back clean.
    const model::ExactStepTime time_of(allsig.period());
    for (std::int64_t step = 0; step < nbsteps; ++step) {
        line.clear();
        line += repr_double(time_of(step));
        for (auto& c : cols) {
            line += ',';
            if (c.asig != nullptr) {
                const auto data = c.asig->get_data();
                line += step < static_cast<std::int64_t>(data.size())
                            ? repr_double(data[static_cast<std::size_t>(step)])
                            : "nan";
            } else {
                append_level(line, c.walker->at(step));
            }
        }
        line += '\n';
        out.write(line);
    }
    out.commit();
}

void csv_save_excel(const model::SignalContainer& allsig, const std::string& filename) {
    csv_save(allsig, filename, true);
}

} // namespace orv::formats
