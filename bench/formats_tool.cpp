// Times our readers and writers on a given file for the side-by-side comparison script
// (compare_formats.py): prints one line "seconds=<best> peak_mb=<peak RSS> storage_mb=<samples>".
//
//   formats_tool csv <file.csv> <repeats>
//   formats_tool piscope <file.piscope> <repeats>
//   formats_tool hdf5-read <file.hdf5> <repeats>
//   formats_tool hdf5-write <file.hdf5> <out.hdf5> <gzip level or -1> <repeats>
//   formats_tool vcd <file.vcd> <repeats>     (for vcd_bench.py; prints more counts, see below)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "formats/csv_reader.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "formats/piscope_reader.h"
#include "formats/vcd_reader.h"
#include "model/asig.h"
#include "model/bsig.h"

namespace {

// A memory figure of this program from /proc/self/status, in MiB: "VmHWM" (the peak resident
// memory; unlike getrusage it does not carry over the parent's size across exec) or "VmRSS".
double status_mb(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    const std::string format = std::string(key) + ": %lf kB";
    double kb = 0;
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, format.c_str(), &kb) == 1) {
            break;
        }
    }
    if (f != nullptr) {
        std::fclose(f);
    }
    return kb / 1024.0;
}

double peak_mb() {
    return status_mb("VmHWM");
}

double rss_mb() {
    return status_mb("VmRSS");
}

// One read of a value change dump: "seconds=... peak_mb=... retained_mb=..." (resident memory
// while the signals are held, less the memory before the read), the dump's counts and the
// bytes of the compact changes the bit signals share. Nothing is decoded for the counts.
int time_vcd(const std::string& file) {
    const double before = rss_mb();
    orv::model::SignalContainer c;
    const auto t0 = std::chrono::steady_clock::now();
    const auto stats = orv::formats::read_vcd(file, c);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double retained = rss_mb() - before;
    const double peak = peak_mb() - before;
    // Transitions of the bit signals: all of them, and those of one name per identifier code.
    std::uint64_t held = 0;
    std::uint64_t transitions = 0;
    double compact = 0;
    std::set<const orv::model::BitChanges*> seen;
    for (const auto& s : c.signals()) {
        if (s->isdigital()) {
            held += static_cast<std::uint64_t>(s->data_length());
            const auto changes = std::static_pointer_cast<orv::model::Bsig>(s)->shared_changes();
            if (changes && seen.insert(changes.get()).second) {
                compact += static_cast<double>(changes->size_bytes());
                transitions += static_cast<std::uint64_t>(changes->total_count());
            }
        }
    }
    // What a window showing the first rows adds: their lists decoded.
    std::size_t rows = 0;
    for (const auto& s : c.signals()) {
        if (rows < 20 && s->isdigital()) {
            (void)std::static_pointer_cast<orv::model::Bsig>(s)->get_data();
        }
        ++rows;
    }
    const double first_rows = rss_mb() - before;
    std::printf("seconds=%.4f peak_mb=%.1f retained_mb=%.1f before_mb=%.1f value_changes=%llu "
                "transitions=%llu alias_transitions=%llu signals=%zu compact_mb=%.1f "
                "first_rows_mb=%.1f skipped=%zu\n",
                seconds, peak, retained, before,
                static_cast<unsigned long long>(stats.value_changes),
                static_cast<unsigned long long>(transitions),
                static_cast<unsigned long long>(held - transitions), c.len(), compact / 1048576.0,
                first_rows, stats.skipped.size());
    return 0;
}

// Rows x signals x 8 bytes: the storage the samples need as plain doubles.
double storage_mb(const orv::model::SignalContainer& c) {
    return static_cast<double>(c.get_nbsteps()) * static_cast<double>(c.len()) * 8.0 / 1048576.0;
}

template <class F>
double best_of(int repeats, F&& f) {
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, s);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: formats_tool csv|piscope|hdf5-read|hdf5-write FILE ... REPEATS\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::string file = argv[2];
    try {
        if (mode == "vcd") {
            return time_vcd(file);
        }
        double storage = 0;
        double seconds = 0;
        if (mode == "csv" || mode == "piscope" || mode == "hdf5-read") {
            const int repeats = std::atoi(argv[3]);
            seconds = best_of(repeats, [&] {
                orv::model::SignalContainer c;
                if (mode == "csv") {
                    orv::formats::read_csv_file(file, c);
                } else if (mode == "piscope") {
                    orv::formats::read_piscope_file(file, c);
                } else {
                    orv::formats::read_hdf5_file(file, c);
                }
                storage = storage_mb(c);
            });
        } else if (mode == "hdf5-write" && argc >= 6) {
            orv::model::SignalContainer c;
            orv::formats::read_hdf5_file(file, c);
            storage = storage_mb(c);
            const std::string out = argv[3];
            const int level = std::atoi(argv[4]);
            const int repeats = std::atoi(argv[5]);
            orv::formats::h5::DatasetOptions opts;
            if (level >= 0) {
                opts.gzip_level = level;
            }
            seconds = best_of(repeats, [&] { orv::formats::hdf5_save(c, out, opts); });
        } else {
            std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
            return 2;
        }
        std::printf("seconds=%.4f peak_mb=%.1f storage_mb=%.1f\n", seconds, peak_mb(), storage);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
