// Plot windows on long signals, on the running window system (or offscreen): two analog signals
// of 50 million samples each (noisy sine waves from fixed seeds, 10 us per step, a missing
// stretch in each) with three file markers, in a 1200 x 700 window.
//
//   xvfb-run -a -s '-screen 0 1600x1000x24' build/bench/plot_bench [--samples N]
//
// BM_TimePlotOpen:    the time plot of both signals made, shown and painted (the signals' min/max
//                     summaries already built, as the signal table builds them when it paints
//                     its rows; their build is timed once and printed before the runs)
// BM_TimePlotPan/V:   one pan step of a tenth of the time range on screen, left and right in
//                     turn, with V samples of each signal on screen, redrawn at once
// BM_TimePlotZoom/V:  one zoom step around the centre (x0.8, then x1.25), V samples on screen
// BM_SpectrumOpen:    the spectrum of the first 10 million samples of a signal made, shown and
//                     painted
// BM_MagnitudeSpectrum: the transform of the spectrum alone
// BM_XYPlotOpen:      the X-Y plot of the two signals (thinned) made, shown and painted
// BM_XYPlotPan:       one pan step of the X-Y plot zoomed to half its x range
//
// Counters: plot_MB is the heap in use (mallinfo2) with the window open beyond the heap in use
// before it was made, i.e. what the window holds beyond the signals; closed_MB is the same once
// the window was closed and deleted (what it failed to give back).
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>

#include <benchmark/benchmark.h>

#include "dialogs/qcp.h"
#include "dialogs/view_widget.h"
#include "dialogs/view_widget_spectrum.h"
#include "dialogs/xy_view_widget.h"
#include "model/asig.h"
#include "model/minmax_summary.h"
#include "orv_resources.h"
#include "paint_watch.h"
#include "render/spectrum.h"
#include "widgets_fixture.h"

namespace {

using namespace orv;
using Clock = std::chrono::steady_clock;

std::int64_t samples = 50'000'000;
constexpr std::int64_t kSpectrumSamples = 10'000'000;

double heap_mb() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Notes when a plot canvas has been painted.
class PaintWatch : public bench::PaintWatch {
protected:
    void seen(QObject* object) override {
        painted = painted || qobject_cast<QCustomPlot*>(object) != nullptr;
    }
};

PaintWatch& watch() {
    static PaintWatch w;
    return w;
}

// Two sines with noise and no missing sample (a missing sample leaves nothing to transform).
model::SignalPtr spectrum_signal(std::int64_t n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    std::mt19937_64 rng(3000);
    std::normal_distribution<double> noise(0.0, 0.05);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) * 1e-5;
        v[i] = std::sin(2 * M_PI * 1000.0 * t) + 0.1 * std::sin(2 * M_PI * 7300.0 * t) + noise(rng);
    }
    return model::Asig::create(n, std::move(v), "vibration", "", model::SamplePeriod(10, "us"));
}

struct Signals {
    std::vector<model::SignalPtr> analog;
    std::vector<model::Marker> markers;
    model::SignalPtr spectrum_input;

    Signals() {
        for (int i = 0; i < 2; ++i) {
            analog.push_back(bench::make_analog(i, samples));
        }
        markers = {{samples / 5, "first"}, {samples / 2, "second"}, {samples * 4 / 5, "third"}};
        spectrum_input = spectrum_signal(std::min(samples, kSpectrumSamples));
        const auto t0 = Clock::now();
        for (const model::SignalPtr& sig : analog) {
            static_cast<const model::Asig&>(*sig).minmax_summary();
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        double summary_mb = 0.0;
        for (const model::SignalPtr& sig : analog) {
            summary_mb +=
                static_cast<double>(
                    static_cast<const model::Asig&>(*sig).minmax_summary().memory_bytes()) /
                (1024.0 * 1024.0);
        }
        std::printf("min/max summaries of 2 x %lld samples: built in %.3f s, %.1f MB\n",
                    static_cast<long long>(samples), s, summary_mb);
    }
};

Signals& sigs() {
    static Signals s;
    return s;
}

// Makes a window, shows it and waits for its first paint: the timed part of the open benchmarks.
template <class Make>
std::unique_ptr<dialogs::AbstractViewWidget> open(Make&& make) {
    watch().painted = false;
    std::unique_ptr<dialogs::AbstractViewWidget> w(make());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->resize(1200, 700);
    w->show();
    watch().wait();
    return w;
}

// Times opening a plot window; plot_MB and closed_MB as described at the top.
template <class Make>
void open_benchmark(benchmark::State& state, Make&& make) {
    QApplication::processEvents();
    double held = 0.0;
    double left = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = heap_mb();
        state.ResumeTiming();
        std::unique_ptr<dialogs::AbstractViewWidget> w = open(make);
        state.PauseTiming();
        held = heap_mb() - before;
        w->close();
        w.reset();
        QApplication::processEvents();
        left = heap_mb() - before;
        state.ResumeTiming();
    }
    state.counters["plot_MB"] = held;
    state.counters["closed_MB"] = left;
}

void BM_TimePlotOpen(benchmark::State& state) {
    sigs();
    open_benchmark(state, [] {
        return new dialogs::ViewWidget(nullptr, sigs().analog, sigs().markers,
                                       QStringLiteral("/data/large.hdf5"));
    });
}
BENCHMARK(BM_TimePlotOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Pan or zoom steps on the bottom axis of a window's first axes; plot_MB is the peak of the
// heap beyond the signals, curve_MB what the plotted points take of it.
template <class Make, class Setup>
void navigation_benchmark(benchmark::State& state, bool zoom, Make&& make, Setup&& setup) {
    const double before = heap_mb();
    std::unique_ptr<dialogs::AbstractViewWidget> w = open(make);
    QCPAxis* keys = w->canvas->axisRect()->axis(QCPAxis::atBottom);
    setup(keys);
    w->canvas->replot(QCustomPlot::rpImmediateRefresh);
    double peak = heap_mb() - before;
    int step = 0;
    for (auto _ : state) {
        if (zoom) {
            keys->scaleRange(step % 2 == 0 ? 0.8 : 1.25, keys->range().center());
        } else {
            keys->moveRange((step % 2 == 0 ? 0.1 : -0.1) * keys->range().size());
        }
        w->canvas->replot(QCustomPlot::rpImmediateRefresh);
        ++step;
        state.PauseTiming();
        peak = std::max(peak, heap_mb() - before);
        state.ResumeTiming();
    }
    double points = 0;
    for (int i = 0; i < w->canvas->plottableCount(); ++i) {
        points += w->canvas->plottable(i)->interface1D()->dataCount();
    }
    state.counters["points"] = points;
    state.counters["curve_MB"] = points * sizeof(QCPGraphData) / (1024.0 * 1024.0);
    state.counters["plot_MB"] = peak;
    w->close();
    w.reset();
    QApplication::processEvents();
    state.counters["closed_MB"] = heap_mb() - before;
}

// The time plot with `state.range(0)` samples of each signal on screen.
void time_plot_navigation(benchmark::State& state, bool zoom) {
    sigs();
    const double width = static_cast<double>(state.range(0)) * 1e-5;
    const double centre = static_cast<double>(samples) * 1e-5 / 2;
    navigation_benchmark(
        state, zoom,
        [] { return new dialogs::ViewWidget(nullptr, sigs().analog, sigs().markers, QString()); },
        [&](QCPAxis* time) { time->setRange(centre - width / 2, centre + width / 2); });
}

void BM_TimePlotPan(benchmark::State& state) {
    time_plot_navigation(state, false);
}
void BM_TimePlotZoom(benchmark::State& state) {
    time_plot_navigation(state, true);
}

void visible_samples(benchmark::internal::Benchmark* b) {
    for (std::int64_t v : {std::int64_t{50'000'000}, std::int64_t{5'000'000},
                           std::int64_t{1'000'000}, std::int64_t{450'000}, std::int64_t{10'000}}) {
        b->Arg(std::min(v, samples));
    }
}
BENCHMARK(BM_TimePlotPan)->Apply(visible_samples)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TimePlotZoom)->Apply(visible_samples)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpectrumOpen(benchmark::State& state) {
    sigs();
    open_benchmark(
        state, [] { return new dialogs::ViewWidget_spectrum(nullptr, {sigs().spectrum_input}); });
    state.counters["samples"] = static_cast<double>(sigs().spectrum_input->len());
}
BENCHMARK(BM_SpectrumOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The transform alone (FFTW's plan and run, the decibels), for the breakdown of the above.
void BM_MagnitudeSpectrum(benchmark::State& state) {
    const auto& sig = static_cast<const model::Asig&>(*sigs().spectrum_input);
    const double rate = sig.period().samples_per_second();
    for (auto _ : state) {
        benchmark::DoNotOptimize(render::magnitude_spectrum(sig.get_data(), rate));
    }
}
BENCHMARK(BM_MagnitudeSpectrum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_XYPlotOpen(benchmark::State& state) {
    sigs();
    open_benchmark(state, [] { return new dialogs::XYViewWidget(nullptr, sigs().analog); });
}
BENCHMARK(BM_XYPlotOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_XYPlotPan(benchmark::State& state) {
    sigs();
    navigation_benchmark(
        state, false, [] { return new dialogs::XYViewWidget(nullptr, sigs().analog); },
        [](QCPAxis* x) { x->scaleRange(0.5, x->range().center()); });
}
BENCHMARK(BM_XYPlotPan)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--samples") {
            samples = std::stoll(argv[i + 1]);
        }
    }
    QApplication app(argc, argv);
    orv::resources::init();
    app.installEventFilter(&watch());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
