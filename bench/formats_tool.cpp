// Times our readers and writers on a given file for the side-by-side comparison script
// (compare_formats.py): prints one line "seconds=<best> peak_mb=<peak RSS> storage_mb=<samples>".
//
//   formats_tool csv <file.csv> <repeats>
//   formats_tool hdf5-read <file.hdf5> <repeats>
//   formats_tool hdf5-write <file.hdf5> <out.hdf5> <gzip level or -1> <repeats>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/csv_reader.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "model/asig.h"
#include "model/bsig.h"

namespace {

// Peak resident memory of this program (VmHWM; unlike getrusage it does not carry over the
// parent's size across exec).
double peak_mb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    double kb = 0;
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) {
            break;
        }
    }
    if (f != nullptr) {
        std::fclose(f);
    }
    return kb / 1024.0;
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
        std::fprintf(stderr, "usage: formats_tool csv|hdf5-read|hdf5-write FILE ... REPEATS\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::string file = argv[2];
    try {
        double storage = 0;
        double seconds = 0;
        if (mode == "csv" || mode == "hdf5-read") {
            const int repeats = std::atoi(argv[3]);
            seconds = best_of(repeats, [&] {
                orv::model::SignalContainer c;
                if (mode == "csv") {
                    orv::formats::read_csv_file(file, c);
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
