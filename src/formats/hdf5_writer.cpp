#include "formats/hdf5_writer.h"

#include <chrono>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/settings.h"
#include "formats/parallel.h"
#include "formats/utf8.h"
#include "model/asig.h"
#include "model/bsig.h"

namespace orv::formats {

namespace {

// The stored "hdf5compression" preference; 2 when it was never stored.
int hdf5compression_preference() {
    return settings::hdf5compression();
}

void write_signal(h5::Group& group, const model::AbstractSignal& sig, const std::string& name,
                  const h5::DatasetOptions& opts) {
    if (!sig.isdigital()) {
        const auto data = static_cast<const model::Asig&>(sig).get_data();
        auto ds = group.write_doubles(name, data.data(), data.size(), opts);
        ds.set_bytes_attribute("name", sig.name());
        ds.set_bool_attribute("digital", false);
        return;
    }
    const auto& trans = static_cast<const model::Bsig&>(sig).get_data();
    // Whole-number levels make an integer matrix; any floating level (NaN included) makes the
    // whole matrix floating, as an array of such rows would be.
    bool floating = false;
    for (const auto& t : trans) {
        floating |= t.value.kind() == model::Level::Kind::Float;
    }
    std::optional<h5::Dataset> ds;
    if (floating) {
        std::vector<double> m;
        m.reserve(trans.size() * 2);
        for (const auto& t : trans) {
            m.push_back(static_cast<double>(t.step));
            m.push_back(t.value.value());
        }
        ds = group.write_double_matrix(name, m.data(), trans.size(), 2);
    } else {
        std::vector<std::int64_t> m;
        m.reserve(trans.size() * 2);
        for (const auto& t : trans) {
            m.push_back(t.step);
            m.push_back(static_cast<std::int64_t>(t.value.value()));
        }
        ds = group.write_int64_matrix(name, m.data(), trans.size(), 2);
    }
    ds->set_bytes_attribute("name", sig.name());
    ds->set_bool_attribute("digital", true);
}

// What the reader refuses is never written: a file saved here must open again. A binary signal
// holds levels 0, 1 and NaN and steps that never go back; the period is not negative.
void check_readable(const model::SignalContainer& allsig) {
    const model::SamplePeriod& period = allsig.period();
    if (period.value() < 0) {
        throw ValueError(fmt::format("cannot save a negative period ({}) as HDF5", period.repr()));
    }
    for (const auto& sig : allsig) {
        if (!sig->isdigital()) {
            continue;
        }
        const auto& trans = static_cast<const model::Bsig&>(*sig).get_data();
        for (std::size_t i = 0; i < trans.size(); ++i) {
            const double level = trans[i].value.value();
            if (level != 0 && level != 1 && !std::isnan(level)) {
                throw ValueError(fmt::format("cannot save {} as HDF5: its level {} at step {} is "
                                             "not 0, 1 or NaN",
                                             sig->repr(), trans[i].value.repr(), trans[i].step));
            }
            if (i > 0 && trans[i].step < trans[i - 1].step) {
                throw ValueError(fmt::format("cannot save {} as HDF5: its steps go back from {} "
                                             "to {} (transition {})",
                                             sig->repr(), trans[i - 1].step, trans[i].step, i));
            }
        }
    }
}

} // namespace

h5::DatasetOptions dataset_options_for(int preference) {
    switch (preference) {
    case 1:
        return {.gzip_level = 1};
    case 2:
        return {.gzip_level = 9};
    default:
        return {};
    }
}

h5::DatasetOptions get_settings() {
    return dataset_options_for(hdf5compression_preference());
}

void hdf5_save(const model::SignalContainer& allsig, const std::string& filename,
               const std::optional<h5::DatasetOptions>& opts, StoredSummaries summaries) {
    const auto start = std::chrono::steady_clock::now();
    const h5::DatasetOptions options = opts ? *opts : get_settings();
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
    check_readable(allsig);
    AtomicFile target(filename);
    target.release_descriptor();
    {
        auto file = h5::File::create(target.temp_path().string());
        // The analog signals that get a stored summary, with their dataset names.
        std::vector<std::pair<std::string, std::span<const double>>> summarised;
        std::size_t i = 0;
        for (const auto& sig : allsig) {
            const std::string name = fmt::format("{:08d}", i++);
            if (!sig->isdigital() && summaries == StoredSummaries::Use) {
                const auto data = static_cast<const model::Asig&>(*sig).get_data();
                if (wants_stored_summary(data.size())) {
                    summarised.emplace_back(name, data);
                }
            }
        }
        {
            auto signals = file.create_group("signals");
            std::size_t k = 0;
            for (const auto& sig : allsig) {
                write_signal(signals, *sig, fmt::format("{:08d}", k++), options);
                // The disk takes the samples while the next signal is prepared.
                file.start_writeback();
            }
        }
        {
            auto meta = file.create_group("meta");
            const model::SamplePeriod& p = allsig.period();
            if (p.value_is_integer()) {
                meta.set_int_attribute("period", p.int_value());
            } else {
                meta.set_double_attribute("period", p.value());
            }
            meta.set_utf8_attribute("period_unit", p.unit());
            meta.set_int_attribute("nbsteps", allsig.get_nbsteps());
        }
        if (!summarised.empty()) {
            // The summaries are computed while this thread waits for the disk to take what is
            // written (the time the final sync would wait), so they cost the save little; that
            // sync then writes only the summaries and the library's records. A failure of
            // either fails the save.
            std::vector<std::pair<std::string, StoredSummary>> stored(summarised.size());
            WorkItems items(summarised.size());
            run_parallel(
                2,
                [&](std::size_t task) {
                    if (task == 0) {
                        file.sync_data();
                        return;
                    }
                    for (auto k = items.next(); k; k = items.next()) {
                        stored[*k] = {summarised[*k].first,
                                      compute_stored_summary(summarised[*k].second)};
                    }
                },
                &items);
            write_stored_summaries(file, stored);
        }
        file.close();
    }
    target.commit();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    log::get("hdf5")->debug("hdf5_save: {}  {:.3f} [s]", filename, elapsed);
}

} // namespace orv::formats
