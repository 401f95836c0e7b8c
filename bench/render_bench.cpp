// Rendering a whole row pixmap: an analog row of 100 million samples at full zoom
// (1625 x 100 pixels, the decimated path through the min/max summary) and a binary row of
// 10 million transitions at full zoom (every transition is drawn).
// Run: build/bench/render_bench --benchmark_min_time=1
#include <cstdint>
#include <random>
#include <vector>

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include "model/asig.h"
#include "model/bsig.h"
#include "render/g_analog.h"
#include "render/g_digital.h"
#include "render/graph_view.h"

namespace {

// Measures how long painting one signal row into a pixmap takes, with the whole signal in view.
// Two functions build the long test signals on first use and keep them, so every benchmark that
// needs one shares the same object. Each benchmark points a view at steps 0 to length minus one,
// then binds signal and view to a painter and renders inside the timed loop. The summary state
// lives in the shared analog signal, so each analog benchmark sets the state it needs before
// rendering.
struct FullView : orv::render::GraphView {
    // Stays 0 until a benchmark sets it, which would show only the first step.
    std::int64_t end = 0;
    // The marker getters return references, so the empty list has to live as long as the view.
    std::vector<orv::model::Marker> none;
    std::int64_t zoom_start() const override { return 0; }
    std::int64_t zoom_end() const override { return end; }
    orv::render::ProtoDecMode protodecoder() const override {
        return orv::render::ProtoDecMode::NONE;
    }
    const std::vector<orv::model::Marker>& get_stepsmarkers() const override { return none; }
    const std::vector<orv::model::Marker>& get_stepsmarkers2() const override { return none; }
};

orv::model::AsigPtr analog_100m() {
    static orv::model::AsigPtr sig = [] {
        constexpr std::size_t n = 100'000'000;
        std::vector<double> v(n);
        // The fixed seed repeats the same walk in each run, keeping timings comparable.
        std::mt19937_64 rng(7);
        std::normal_distribution<double> step(0.0, 1.0);
        double x = 0;
        for (auto& s : v) {
            x += step(rng);
            s = x;
        }
        return orv::model::Asig::create(std::nullopt, std::move(v), "a");
    }();
    return sig;
}

orv::model::BsigPtr digital_10m() {
    static orv::model::BsigPtr sig = [] {
        constexpr std::int64_t transitions = 10'000'000;
        orv::model::Transitions t;
        t.reserve(transitions);
        std::mt19937_64 rng(9);
        std::int64_t step = 0;
        for (std::int64_t i = 0; i < transitions; ++i) {
            t.push_back({step, orv::model::Level(static_cast<int>(i % 2))});
            // Gaps run from 1 to 19 steps, 10 on average, so positions strictly increase and the
            // signal spans about 100 million steps.
            step += 1 + static_cast<std::int64_t>(rng() % 19);
        }
        // step is already past the last transition here, so this length keeps every transition
        // inside the signal.
        return orv::model::Bsig::create(step + 1, std::move(t), "d");
    }();
    return sig;
}

void BM_MkPixmapAnalog100M(benchmark::State& state) {
    auto sig = analog_100m();
    sig->minmax_summary(); // built once per data version, outside the timed renders
    FullView view;
    view.end = sig->len() - 1;
    orv::render::GAnalog painter;
    for (auto _ : state) {
        painter.gsigreset(sig, &view);
        // At 1625 columns, each one covers about 61,500 samples.
        QPixmap pm = painter.mkpixmap(1625, 100);
        benchmark::DoNotOptimize(pm.cacheKey());
    }
}

void BM_FirstMkPixmapAnalog100M(benchmark::State& state) {
    // The first render after a change of the samples also builds the summary.
    auto sig = analog_100m();
    FullView view;
    view.end = sig->len() - 1;
    orv::render::GAnalog painter;
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed, and repeated per iteration because the previous render left a summary behind.
        sig->taint();
        state.ResumeTiming();
        painter.gsigreset(sig, &view);
        QPixmap pm = painter.mkpixmap(1625, 100);
        benchmark::DoNotOptimize(pm.cacheKey());
    }
}

void BM_MkPixmapDigital10MTransitions(benchmark::State& state) {
    auto sig = digital_10m();
    FullView view;
    view.end = sig->len() - 1;
    orv::render::GDigital painter;
    for (auto _ : state) {
        painter.gsigreset(sig, &view);
        QPixmap pm = painter.mkpixmap(1625, 27);
        benchmark::DoNotOptimize(pm.cacheKey());
    }
    // Repeats the count in digital_10m(); change both together.
    state.counters["transitions"] = 10'000'000;
}

void BM_MkPixmapDigital10MTransitionsEveryStroke(benchmark::State& state) {
    // The same row drawing every run and edge of every transition (no merging per column).
    auto sig = digital_10m();
    FullView view;
    view.end = sig->len() - 1;
    orv::render::GDigital painter;
    painter.merge_column_strokes = false;
    for (auto _ : state) {
        painter.gsigreset(sig, &view);
        QPixmap pm = painter.mkpixmap(1625, 27);
        benchmark::DoNotOptimize(pm.cacheKey());
    }
}

} // namespace

BENCHMARK(BM_MkPixmapAnalog100M)->Unit(benchmark::kMillisecond);
// The fixed count overrides the minimum time option.
BENCHMARK(BM_FirstMkPixmapAnalog100M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MkPixmapDigital10MTransitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MkPixmapDigital10MTransitionsEveryStroke)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv) {
    // Must precede the application object, which picks its platform on construction. An empty
    // value counts as unset.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Pixmaps need this object, so it must exist before any benchmark runs.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
