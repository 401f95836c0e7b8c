// Format benchmarks on generated files (fixed seed): CSV read of 1,000,000 rows x (time, two
// analog, one 0/1 column), HDF5 read and write of the same signals. The side-by-side comparison
// with pandas, data.table and h5py is compare_formats.py.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "formats/csv_reader.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "model/asig.h"
#include "model/bsig.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t rows = 1000000;

// The folder is created on the first call and the path kept for the whole run. The process id in
// its name keeps two runs at the same time from sharing files; main() deletes the folder at the
// end.
fs::path bench_dir() {
    static const fs::path dir = [] {
        fs::path d =
            fs::temp_directory_path() / ("orv-formats-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Written once, on the first call, so a run filtered to benchmarks that don't need the CSV skips
// this cost. Callers fetch it before their timed loop.
const fs::path& csv_file() {
    static const fs::path p = [] {
        const fs::path file = bench_dir() / "bench.csv";
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::mt19937_64 rng(12345);
        std::normal_distribution<double> normal;
        std::bernoulli_distribution flip(0.001);
        int bit = 0;
        std::fprintf(f, "time,a,b,bit\n");
        for (std::size_t i = 0; i < rows; ++i) {
            // The bit toggles with probability 0.001 per row, so the 1,000,000 rows hold about
            // 1000 level changes in long constant runs.
            bit ^= flip(rng) ? 1 : 0;
            // 17 significant digits let a double survive the trip through text unchanged. The time
            // column steps by 10 us, from 0 to 9.99999 s.
            std::fprintf(f, "%.17g,%.17g,%.17g,%d\n", double(i) * 1e-05, normal(rng), normal(rng),
                         bit);
        }
        // Closing flushes the buffered rows, which must be on disk before a reader or file_size()
        // looks at the file.
        std::fclose(f);
        return file;
    }();
    return p;
}

// Parsed from the CSV once and then shared read-only, so the first call may pay for writing and
// reading that file.
const orv::model::SignalContainer& signals() {
    static const orv::model::SignalContainer c = [] {
        orv::model::SignalContainer s;
        orv::formats::read_csv_file(csv_file().string(), s);
        return s;
    }();
    return c;
}

void BM_CsvRead(benchmark::State& state) {
    const auto& file = csv_file();
    for (auto _ : state) {
        // A fresh container for each pass keeps signals from piling up; freeing it is part of the
        // measured time.
        orv::model::SignalContainer c;
        orv::formats::read_csv_file(file.string(), c);
        benchmark::DoNotOptimize(c.len());
    }
    // The rate counts bytes of CSV text, so it doesn't compare directly with the HDF5 rates, which
    // count sample bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_CsvRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Hdf5Write(benchmark::State& state) {
    const auto& c = signals();
    orv::formats::h5::DatasetOptions opts;
    // Arg -1 leaves gzip_level unset; 1 and 9 are passed on as the level.
    if (state.range(0) >= 0) {
        opts.gzip_level = static_cast<int>(state.range(0));
    }
    const auto out = bench_dir() / ("w" + std::to_string(state.range(0)) + ".hdf5");
    for (auto _ : state) {
        orv::formats::hdf5_save(c, out.string(), opts);
    }
    // Counts the two analog columns as uncompressed doubles, 1,000,000 x 2 x 8 = 16 MB per pass at
    // every gzip level, so the rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(rows * 2 * sizeof(double)));
}
BENCHMARK(BM_Hdf5Write)->Arg(-1)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Hdf5Read(benchmark::State& state) {
    orv::formats::h5::DatasetOptions opts;
    if (state.range(0) >= 0) {
        opts.gzip_level = static_cast<int>(state.range(0));
    }
    const auto file = bench_dir() / ("r" + std::to_string(state.range(0)) + ".hdf5");
    // Saved before the loop under its own "r" name, so this benchmark also works when the write
    // benchmark is filtered out.
    orv::formats::hdf5_save(signals(), file.string(), opts);
    for (auto _ : state) {
        orv::model::SignalContainer c;
        orv::formats::read_hdf5_file(file.string(), c);
        benchmark::DoNotOptimize(c.len());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(rows * 2 * sizeof(double)));
}
BENCHMARK(BM_Hdf5Read)->Arg(-1)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();

// A file of many short binary signals: the time should grow with their count (listing the
// members by index made it grow with its square: 20,000 signals took 14.7 s, now 2.5 s).
void BM_Hdf5ReadManySignals(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto file = bench_dir() / ("many" + std::to_string(count) + ".hdf5");
    {
        // The inner block frees the source signals before the timed reads begin.
        orv::model::SignalContainer c;
        for (std::size_t i = 0; i < count; ++i) {
            c.add_signal(orv::model::Bsig::create(
                100, orv::model::Transitions{{0, orv::model::Level(0)}, {50, orv::model::Level(1)}},
                "s" + std::to_string(i), "", orv::model::SamplePeriod(1, "ms"), false));
        }
        orv::formats::hdf5_save(c, file.string(), orv::formats::h5::DatasetOptions{},
                                orv::formats::StoredSummaries::Omit);
    }
    for (auto _ : state) {
        orv::model::SignalContainer c;
        orv::formats::read_hdf5_file(file.string(), c);
        benchmark::DoNotOptimize(c.len());
    }
    // Items are signals: with linear growth, items per second stay about equal for 5000 and 20000.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_Hdf5ReadManySignals)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(bench_dir());
    return 0;
}
