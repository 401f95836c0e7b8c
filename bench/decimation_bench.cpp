// Min/max decimation of a 100-million-sample analog signal into 1500 pixel columns at full zoom:
// the plain single pass over the window against the summary, side by side, and the summary's
// build time and memory. Run: build/bench/decimation_bench --benchmark_min_time=1
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/minmax_summary.h"
#include "render/get_slices.h"

namespace {

constexpr std::size_t kSamples = 100'000'000;
constexpr int kColumns = 1500;

// A noisy random walk with a few missing stretches, fixed seed.
const std::vector<double>& samples() {
    static const std::vector<double> data = [] {
        std::vector<double> v(kSamples);
        std::mt19937_64 rng(42);
        std::normal_distribution<double> step(0.0, 1.0);
        double x = 0.0;
        for (std::size_t i = 0; i < kSamples; ++i) {
            x += step(rng);
            v[i] = x;
        }
        for (std::size_t b = 1'000'000; b < kSamples; b += 17'000'000) {
            for (std::size_t i = b; i < b + 5000; ++i) {
                v[i] = std::numeric_limits<double>::quiet_NaN();
            }
        }
        return v;
    }();
    return data;
}

const orv::model::MinMaxSummary& summary() {
    static const orv::model::MinMaxSummary s(samples());
    return s;
}

void BM_GetSlicesPlainPass(benchmark::State& state) {
    const auto& data = samples();
    for (auto _ : state) {
        auto r = orv::render::get_slices(data, kColumns, 0, kSamples, "x");
        benchmark::DoNotOptimize(r.records.data());
    }
    state.SetBytesProcessed(state.iterations() * kSamples * sizeof(double));
}

void BM_GetSlicesSummary(benchmark::State& state) {
    const auto& data = samples();
    const auto& s = summary();
    for (auto _ : state) {
        auto r = orv::render::get_slices(data, kColumns, 0, kSamples, "x", &s);
        benchmark::DoNotOptimize(r.records.data());
    }
}

void BM_SummaryBuild(benchmark::State& state) {
    const auto& data = samples();
    std::size_t bytes = 0;
    for (auto _ : state) {
        orv::model::MinMaxSummary s(data);
        bytes = s.memory_bytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * kSamples * sizeof(double));
    state.counters["memory_percent"] =
        100.0 * static_cast<double>(bytes) / static_cast<double>(kSamples * sizeof(double));
}

} // namespace

BENCHMARK(BM_GetSlicesPlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetSlicesSummary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SummaryBuild)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
