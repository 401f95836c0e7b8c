// Benchmarks of measurements and searches: the measurements of 20 rows of 10 million samples
// for one cursor move (summaries against a plain pass over each span), the next level
// crossing in 100 million samples (block skipping against a plain scan) and the next edge
// among 10 million transitions. bench/measure_ratio.sh runs them and prints the figures
// against their targets.
//
//   build/bench/measure_bench --benchmark_filter=Measure

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/asig.h"
#include "model/bsig.h"
#include "model/measure.h"
#include "model/minmax_summary.h"
#include "model/search.h"
#include "model/span_sums.h"
#include "model/transition_summary.h"

namespace {

using namespace orv::model;

constexpr std::uint64_t kSeed = 20240601;
constexpr std::int64_t kRowSteps = 10'000'000;

// A noisy sine, each row with its own phase, one NaN in every 1000 samples.
AsigPtr analog_row(int row) {
    auto buf = SampleBuffer::uninitialized(kRowSteps);
    std::mt19937_64 rng(kSeed + row);
    std::normal_distribution<double> noise(0.0, 0.1);
    double* p = buf->data();
    for (std::int64_t i = 0; i < kRowSteps; ++i) {
        p[i] = (i % 1000 == 999)
                   ? std::numeric_limits<double>::quiet_NaN()
                   : 100.0 + std::sin(static_cast<double>(i) * 1e-4 + row) + noise(rng);
    }
    return Asig::create(std::nullopt, buf, "a", "", SamplePeriod(1, "us"));
}

// A clock-like signal with a million transitions over 10 million steps.
BsigPtr binary_row(int row) {
    std::mt19937_64 rng(kSeed + 100 + row);
    Transitions t{{0, Level(0)}};
    t.reserve(1'000'001);
    while (t.size() < 1'000'000) {
        t.push_back({t.back().step + 1 + static_cast<std::int64_t>(rng() % 18),
                     Level(static_cast<int>(t.size() % 2))});
    }
    return Bsig::create(kRowSteps, std::move(t), "b", "", SamplePeriod(1, "us"));
}

struct Rows {
    std::vector<AsigPtr> analog;
    std::vector<BsigPtr> binary;
};

// 20 rows, `analog` of them analog and the others binary, with their summaries built (as after
// the first panel update). The signals are made once and shared by all row mixes.
Rows rows(int analog) {
    static std::vector<AsigPtr> analog_rows;
    static std::vector<BsigPtr> binary_rows;
    Rows out;
    for (int r = 0; r < 20; ++r) {
        if (r < analog) {
            while (static_cast<int>(analog_rows.size()) <= r) {
                analog_rows.push_back(analog_row(r));
                analog_rows.back()->minmax_summary();
                analog_rows.back()->sum_summary();
            }
            out.analog.push_back(analog_rows[r]);
        } else {
            const int b = r - analog;
            while (static_cast<int>(binary_rows.size()) <= b) {
                binary_rows.push_back(binary_row(b));
                binary_rows.back()->transition_summary();
            }
            out.binary.push_back(binary_rows[b]);
        }
    }
    return out;
}

// Cursor positions of a user dragging over the whole signal, the fixed step at 1/3.
std::vector<std::int64_t> cursor_moves() {
    std::mt19937_64 rng(kSeed);
    std::uniform_int_distribution<std::int64_t> pos(0, kRowSteps - 1);
    std::vector<std::int64_t> out(256);
    for (auto& p : out) {
        p = pos(rng);
    }
    return out;
}

// One iteration per cursor move of a user dragging over the signals, measuring from a fixed
// step at a third of them: measure(rows, fixed step, cursor).
template <class Measure>
void per_cursor_move(benchmark::State& state, const Measure& measure) {
    const Rows r = rows(static_cast<int>(state.range(0)));
    const auto moves = cursor_moves();
    std::size_t k = 0;
    for (auto _ : state) {
        measure(r, kRowSteps / 3, moves[k++ % moves.size()]);
    }
}

void BM_MeasureRowsSummary(benchmark::State& state) {
    per_cursor_move(state, [](const Rows& r, std::int64_t ref, std::int64_t cursor) {
        for (const auto& a : r.analog) {
            benchmark::DoNotOptimize(measure_analog(*a, ref, cursor));
        }
        for (const auto& b : r.binary) {
            benchmark::DoNotOptimize(measure_binary(*b, ref, cursor));
        }
    });
}
BENCHMARK(BM_MeasureRowsSummary)->Arg(20)->Arg(10)->Unit(benchmark::kMicrosecond);

// The same spans by a plain pass (min, max, NaN count, compensated sums) over each analog
// span: what the panel would cost without the summaries.
void BM_MeasureRowsPlainPass(benchmark::State& state) {
    per_cursor_move(state, [](const Rows& r, std::int64_t ref, std::int64_t cursor) {
        const auto lo = static_cast<std::size_t>(std::min(ref, cursor));
        const auto hi = static_cast<std::size_t>(std::max(ref, cursor)) + 1;
        for (const auto& a : r.analog) {
            const auto x = std::as_const(*a).get_data().subspan(lo, hi - lo);
            benchmark::DoNotOptimize(scan_minmax(x));
            benchmark::DoNotOptimize(scan_sums(x));
        }
    });
}
BENCHMARK(BM_MeasureRowsPlainPass)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(20);

// 100 million samples around 0 with a single excursion above 0.5 near the end.
const AsigPtr& long_signal() {
    static AsigPtr sig;
    if (!sig) {
        constexpr std::int64_t n = 100'000'000;
        auto buf = SampleBuffer::uninitialized(n);
        std::mt19937_64 rng(kSeed);
        std::normal_distribution<double> noise(0.0, 0.05);
        double* p = buf->data();
        for (std::int64_t i = 0; i < n; ++i) {
            p[i] = noise(rng) * 0.2 + (i >= n - 1000 && i < n - 900 ? 1.0 : 0.0);
        }
        sig = Asig::create(std::nullopt, buf, "long", "", SamplePeriod(1, "us"));
        sig->minmax_summary();
    }
    return sig;
}

void BM_NextCrossingSummary(benchmark::State& state) {
    const Asig& sig = *long_signal();
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_level(sig, LevelCondition::Crossing, 0.5, 0, true));
    }
}
BENCHMARK(BM_NextCrossingSummary)->Unit(benchmark::kMicrosecond);

void BM_NextCrossingPlainScan(benchmark::State& state) {
    const auto x = std::as_const(*long_signal()).get_data();
    for (auto _ : state) {
        std::int64_t found = -1;
        for (std::size_t j = 1; j < x.size(); ++j) {
            if (level_hit(LevelCondition::Crossing, 0.5, x[j - 1], x[j])) {
                found = static_cast<std::int64_t>(j);
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_NextCrossingPlainScan)->Unit(benchmark::kMillisecond)->Iterations(5);

// 10 million transitions; the summary for rising edges is built before timing.
const BsigPtr& many_transitions() {
    static BsigPtr sig;
    if (!sig) {
        std::mt19937_64 rng(kSeed);
        Transitions t{{0, Level(0)}};
        t.reserve(10'000'001);
        while (t.size() < 10'000'000) {
            t.push_back({t.back().step + 1 + static_cast<std::int64_t>(rng() % 9),
                         Level(static_cast<int>(t.size() % 2))});
        }
        const std::int64_t steps = t.back().step + 1;
        sig = Bsig::create(steps, std::move(t), "clock", "", SamplePeriod(1, "ns"));
        sig->transition_summary();
    }
    return sig;
}

void BM_NextEdge(benchmark::State& state) {
    const Bsig& sig = *many_transitions();
    const auto kind = static_cast<EdgeKind>(state.range(0));
    std::mt19937_64 rng(kSeed);
    std::uniform_int_distribution<std::int64_t> pos(0, sig.get_data().back().step);
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_edge(sig, kind, pos(rng), true));
    }
}
BENCHMARK(BM_NextEdge)
    ->Arg(static_cast<int>(EdgeKind::Any))
    ->Arg(static_cast<int>(EdgeKind::Rising))
    ->Unit(benchmark::kMicrosecond);

// What the first measurement or search of a signal pays once.
void BM_SummaryBuild(benchmark::State& state) {
    const bool analog = state.range(0) == 0;
    const AsigPtr a = analog ? rows(1).analog.front() : nullptr;
    const BsigPtr b = analog ? nullptr : many_transitions();
    for (auto _ : state) {
        if (analog) {
            benchmark::DoNotOptimize(SumSummary(std::as_const(*a).get_data()));
        } else {
            benchmark::DoNotOptimize(TransitionSummary(b->get_data()));
        }
    }
}
BENCHMARK(BM_SummaryBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
