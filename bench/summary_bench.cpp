// What the stored min/max summaries cost: saving 100 million samples (four analog signals) as
// HDF5 with and without them, uncompressed and with gzip level 1, and reading such a file with
// the summaries checked and adopted against reading it with them left unread. Each iteration
// times both variants back to back (in alternating order), so a drift of the machine or the disk
// hits both alike; the least and the median time of each variant are reported, and the median
// of the ratios of the two runs of each iteration. The parts of the
// summary's work are timed on their own as well: the summary from the samples (levels and checksum
// in one pass), the checksum alone and the levels alone.
//
//   build/bench/summary_bench        bench/summary_save_ratio.sh prints the ratios
//   (needs about 2 GB of memory and 2 GB under the temporary folder, removed afterwards)

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "formats/stored_summary.h"
#include "model/asig.h"
#include "model/minmax_summary.h"

namespace {

namespace fs = std::filesystem;
using orv::formats::StoredSummaries;

constexpr std::size_t kSignals = 4;
constexpr std::size_t kSamples = 25'000'000; // per signal

fs::path bench_dir() {
    static const fs::path dir = [] {
        fs::path d =
            fs::temp_directory_path() / ("orv-summary-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Noise that compresses like a measured signal: a slow wave plus a little noise, rounded to
// the resolution of a 16-bit converter.
const orv::model::SignalContainer& signals() {
    static const orv::model::SignalContainer c = [] {
        orv::model::SignalContainer s;
        std::mt19937_64 rng(1);
        std::normal_distribution<double> noise(0.0, 0.01);
        for (std::size_t k = 0; k < kSignals; ++k) {
            std::vector<double> v(kSamples);
            for (std::size_t i = 0; i < v.size(); ++i) {
                const double x = std::sin(double(i) * 1e-4 * double(k + 1)) + noise(rng);
                v[i] = std::round(x * 32768.0) / 32768.0;
            }
            s.add_signal(
                orv::model::Asig::create(std::nullopt, std::move(v), "s" + std::to_string(k)));
        }
        return s;
    }();
    return c;
}

orv::formats::h5::DatasetOptions options(std::int64_t gzip) {
    orv::formats::h5::DatasetOptions o;
    if (gzip > 0) {
        o.gzip_level = static_cast<int>(gzip);
    }
    return o;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Counters of the times of both variants: the least and the median time of each, and the median
// of the ratios of the two runs of each iteration, which a slow drift of the machine (other work
// beside the benchmark) cancels out of.
void set_counters(benchmark::State& state, const std::vector<double>& with,
                  const std::vector<double>& without) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < with.size(); ++i) {
        ratios.push_back(with[i] / without[i]);
    }
    state.counters["with_min_s"] = *std::min_element(with.begin(), with.end());
    state.counters["without_min_s"] = *std::min_element(without.begin(), without.end());
    state.counters["with_median_s"] = median(with);
    state.counters["without_median_s"] = median(without);
    state.counters["ratio_median"] = median(ratios);
}

// Saves with and without summaries.
void BM_Save(benchmark::State& state) {
    const auto& c = signals();
    const auto opts = options(state.range(0));
    const auto with = bench_dir() / "with.hdf5";
    const auto without = bench_dir() / "without.hdf5";
    // One untimed save of each first: the first writes of a run pay for fresh page cache.
    orv::formats::hdf5_save(c, with.string(), opts, StoredSummaries::Use);
    orv::formats::hdf5_save(c, without.string(), opts, StoredSummaries::Omit);
    std::vector<double> t_with;
    std::vector<double> t_without;
    bool with_first = true;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            const bool summary = (pass == 0) == with_first;
            const auto start = std::chrono::steady_clock::now();
            orv::formats::hdf5_save(c, (summary ? with : without).string(), opts,
                                    summary ? StoredSummaries::Use : StoredSummaries::Omit);
            (summary ? t_with : t_without).push_back(seconds_since(start));
        }
        with_first = !with_first;
    }
    set_counters(state, t_with, t_without);
    fs::remove(with);
    fs::remove(without);
}
BENCHMARK(BM_Save)->ArgName("gzip")->Arg(0)->Arg(1)->Iterations(9)->Unit(benchmark::kSecond);

// Reads a file with summaries: checked and adopted, against left unread.
void BM_Read(benchmark::State& state) {
    const auto file = bench_dir() / "read.hdf5";
    orv::formats::hdf5_save(signals(), file.string(), options(state.range(0)));
    // One untimed read first: the first read of a freshly written file is slower.
    {
        orv::model::SignalContainer c;
        orv::formats::read_hdf5_file(file.string(), c);
    }
    std::vector<double> t_with;
    std::vector<double> t_without;
    bool with_first = true;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            const bool summary = (pass == 0) == with_first;
            const auto start = std::chrono::steady_clock::now();
            {
                orv::model::SignalContainer c;
                orv::formats::read_hdf5_file_with(
                    file.string(), c, {}, summary ? StoredSummaries::Use : StoredSummaries::Omit);
                benchmark::DoNotOptimize(c.len());
            }
            (summary ? t_with : t_without).push_back(seconds_since(start));
        }
        with_first = !with_first;
    }
    set_counters(state, t_with, t_without);
    fs::remove(file);
}
BENCHMARK(BM_Read)->ArgName("gzip")->Arg(0)->Arg(1)->Iterations(9)->Unit(benchmark::kSecond);

// The parts: whole summary (levels and checksum), checksum only, levels only (one thread).
void BM_SummaryFromSamples(benchmark::State& state) {
    const auto& c = signals();
    for (auto _ : state) {
        for (const auto& sig : c) {
            const auto& a = static_cast<const orv::model::Asig&>(*sig);
            benchmark::DoNotOptimize(orv::formats::compute_stored_summary(a.get_data()));
        }
    }
}
BENCHMARK(BM_SummaryFromSamples)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChecksumOnly(benchmark::State& state) {
    const auto& c = signals();
    for (auto _ : state) {
        for (const auto& sig : c) {
            const auto& a = static_cast<const orv::model::Asig&>(*sig);
            benchmark::DoNotOptimize(orv::formats::samples_crc32(a.get_data()));
        }
    }
}
BENCHMARK(BM_ChecksumOnly)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LevelsOnlyOneThread(benchmark::State& state) {
    const auto& c = signals();
    const std::size_t block = orv::formats::summary_fine_block;
    for (auto _ : state) {
        for (const auto& sig : c) {
            const auto data = static_cast<const orv::model::Asig&>(*sig).get_data();
            double acc = 0;
            for (std::size_t i = 0; i + block <= data.size(); i += block) {
                acc += orv::model::scan_minmax(data.subspan(i, block)).mx;
            }
            benchmark::DoNotOptimize(acc);
        }
    }
}
BENCHMARK(BM_LevelsOnlyOneThread)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(bench_dir());
    return 0;
}
