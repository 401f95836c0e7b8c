// Benchmarks of the signal model: value range and change counting over long analog signals,
// step reads and resampling of binary signals, and loading 100 million samples.
//
//   build/bench/model_bench --benchmark_filter=MinMax
//   /usr/bin/time -v build/bench/model_bench --benchmark_filter=Load   (peak memory)

#include <sys/resource.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/asig.h"
#include "model/bsig.h"

namespace {

using namespace orv::model;

constexpr std::uint64_t kSeed = 20240601;

// Samples of a noisy sine with one NaN in every 1000 samples.
SampleBufferPtr noisy_samples(std::size_t n) {
    auto buf = SampleBuffer::uninitialized(n);
    std::mt19937_64 rng(kSeed);
    std::normal_distribution<double> noise(0.0, 0.1);
    double* p = buf->data();
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = (i % 1000 == 999) ? std::numeric_limits<double>::quiet_NaN()
                                 : std::sin(static_cast<double>(i) * 1e-4) + noise(rng);
    }
    return buf;
}

const SampleBufferPtr& shared_samples(std::size_t n) {
    static SampleBufferPtr buf;
    if (!buf || buf->size() != n) {
        buf.reset();
        buf = noisy_samples(n);
    }
    return buf;
}

void per_sample(benchmark::State& state, std::size_t n) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * sizeof(double)));
    state.counters["time_per_sample"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// The value range of a tainted signal: one pass over all samples.
void BM_AsigGetMinAndMax(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto sig = Asig::create(std::nullopt, shared_samples(n), "s", "", SamplePeriod(1, "us"));
    for (auto _ : state) {
        sig->taint();
        benchmark::DoNotOptimize(sig->get_min_and_max());
    }
    per_sample(state, n);
}
BENCHMARK(BM_AsigGetMinAndMax)
    ->Arg(1'000'000)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Reference for memory speed: the plainest full read of the same samples.
void BM_MemoryReadSum(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const SampleBufferPtr& buf = shared_samples(n);
    for (auto _ : state) {
        const double* p = buf->data();
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (std::size_t i = 0; i + 4 <= n; i += 4) {
            s0 += p[i];
            s1 += p[i + 1];
            s2 += p[i + 2];
            s3 += p[i + 3];
        }
        benchmark::DoNotOptimize(s0 + s1 + s2 + s3);
    }
    per_sample(state, n);
}
BENCHMARK(BM_MemoryReadSum)
    ->Arg(1'000'000)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_AsigIsInteresting(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto sig = Asig::create(std::nullopt, shared_samples(n), "s");
    for (auto _ : state) {
        benchmark::DoNotOptimize(sig->is_interesting());
    }
    per_sample(state, n);
}
BENCHMARK(BM_AsigIsInteresting)->Arg(100'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The signal table asks with limit 6 for every row: it must stop after a few changes.
void BM_AsigCountTransitionsLimited(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto sig = Asig::create(std::nullopt, shared_samples(n), "s");
    for (auto _ : state) {
        benchmark::DoNotOptimize(sig->count_transitions(6));
    }
}
BENCHMARK(BM_AsigCountTransitionsLimited)->Arg(100'000'000);

void BM_AsigCountTransitionsUnlimited(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto sig = Asig::create(std::nullopt, shared_samples(n), "s");
    for (auto _ : state) {
        benchmark::DoNotOptimize(sig->count_transitions());
    }
    per_sample(state, n);
}
BENCHMARK(BM_AsigCountTransitionsUnlimited)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

Transitions many_transitions(std::size_t n) {
    Transitions t;
    t.reserve(n);
    std::mt19937_64 rng(kSeed);
    std::uniform_int_distribution<int> gap(1, 50);
    std::int64_t step = 0;
    for (std::size_t i = 0; i < n; ++i) {
        t.push_back({step, Level(static_cast<int>(i % 2))});
        step += gap(rng);
    }
    return t;
}

// Reading a step: a binary search, so the cost grows with log(transitions).
void BM_BsigGetStep(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Transitions data = many_transitions(n);
    const std::int64_t last = data.back().step;
    auto sig = Bsig::create(last + 1, std::move(data), "b");
    std::mt19937_64 rng(kSeed);
    std::uniform_int_distribution<std::int64_t> any_step(0, last);
    std::vector<std::int64_t> steps(4096);
    for (auto& s : steps) {
        s = any_step(rng);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sig->get(steps[i++ & 4095]));
    }
}
BENCHMARK(BM_BsigGetStep)->Arg(1'000)->Arg(1'000'000)->Arg(10'000'000);

void BM_BsigResample(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const Transitions data = many_transitions(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto sig = Bsig::create(data.back().step + 1, data, "b", "", SamplePeriod(1, "ms"));
        state.ResumeTiming();
        sig->resample(SamplePeriod(3, "ms"), (data.back().step + 1) / 3);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_BsigResample)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// What a reader does with 100 million samples: an exactly sized, uninitialised buffer filled
// once and handed to the signal without a copy; then the first range request.
void BM_Load100MSamples(benchmark::State& state) {
    const std::size_t n = 100'000'000;
    for (auto _ : state) {
        auto buf = SampleBuffer::uninitialized(n);
        double* p = buf->data();
        for (std::size_t i = 0; i < n; ++i) {
            p[i] = static_cast<double>(i & 1023) * 0.5;
        }
        auto sig = Asig::create(static_cast<std::int64_t>(n), std::move(buf), "big");
        benchmark::DoNotOptimize(sig->get_min_and_max());
    }
    state.counters["peak_rss_MB"] = peak_rss_mb();
    state.counters["bytes_per_sample"] = peak_rss_mb() * 1024.0 * 1024.0 / static_cast<double>(n);
}
BENCHMARK(BM_Load100MSamples)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
