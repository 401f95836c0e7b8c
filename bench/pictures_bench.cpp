// Pictures and printing at realistic sizes:
// - the picture dialog's picture of 20 rows (15 analog, 5 binary) of 10-million-sample
//   signals, 8000 pixels wide at the default row heights (8000 x 1925), target < 300 ms;
// - printing 100 signals (80 analog of 1 million samples, 20 binary of 10 000 transitions) to
//   a PDF file with the printer's defaults, target < 5 s.
// The signals' min/max summaries are built once before the timed runs, as they are after the
// table has shown the signals once.
// Run: build/bench/pictures_bench --benchmark_min_time=1
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <QApplication>
#include <QPrinter>
#include <QSpinBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "dialogs/screenshot.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/signal_container.h"
#include "render/document.h"
#include "view/sig_view.h"

namespace {

using orv::model::SignalPtr;

// A random walk of n samples.
SignalPtr analog(std::size_t n, std::uint64_t seed, const std::string& name) {
    std::vector<double> v(n);
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> step(0.0, 1.0);
    double x = 0;
    for (auto& s : v) {
        x += step(rng);
        s = x;
    }
    auto sig = orv::model::Asig::create(std::nullopt, std::move(v), name);
    sig->minmax_summary();
    return sig;
}

// n steps with about `transitions` level changes at random steps.
SignalPtr binary(std::int64_t n, std::int64_t transitions, std::uint64_t seed,
                 const std::string& name) {
    orv::model::Transitions t;
    t.reserve(static_cast<std::size_t>(transitions));
    std::mt19937_64 rng(seed);
    const std::int64_t mean_gap = n / transitions;
    std::int64_t step = 0;
    for (std::int64_t i = 0; step < n; ++i) {
        t.push_back({step, orv::model::Level(static_cast<int>(i % 2))});
        step += 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(2 * mean_gap));
    }
    return orv::model::Bsig::create(n, std::move(t), name);
}

// `count` signals of n steps: every `binary_every`-th one binary with about `transitions` level
// changes, the others analog.
orv::model::SignalContainer make_file(int count, int binary_every, std::int64_t n,
                                      std::int64_t transitions, std::uint64_t seed) {
    orv::model::SignalContainer c;
    for (int i = 0; i < count; ++i) {
        const std::string name = "sig" + std::to_string(i);
        c.add_signal(i % binary_every == binary_every - 1
                         ? binary(n, transitions, seed + i, name)
                         : analog(static_cast<std::size_t>(n), seed + i, name));
    }
    return c;
}

// The 20 rows held by one view for all picture benchmarks.
orv::view::SigView& picture_view() {
    static orv::view::SigView view;
    if (view.signals().empty()) {
        view.load_allsig(make_file(20, 4, 10'000'000, 1'000'000, 100));
    }
    return view;
}

std::vector<SignalPtr> picture_rows() {
    const auto& all = picture_view().signals();
    return {all.begin(), all.end()};
}

// Repeated pictures of one dialog (Refresh, Copy, Save): the picture's memory is reused.
void BM_Picture20Rows10M(benchmark::State& state) {
    orv::dialogs::Screenshot dialog(nullptr, &picture_view(), picture_rows());
    dialog.spinBox_x->setValue(8000);
    for (auto _ : state) {
        const QImage picture = dialog.mkpixmap(dialog.selected());
        benchmark::DoNotOptimize(picture.constBits());
        state.counters["height"] = picture.height();
    }
}

// The first picture of a new dialog, in fresh memory (its page faults included).
void BM_FirstPicture20Rows10M(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto dialog =
            std::make_unique<orv::dialogs::Screenshot>(nullptr, &picture_view(), picture_rows());
        dialog->spinBox_x->setValue(8000);
        state.ResumeTiming();
        const QImage picture = dialog->mkpixmap(dialog->selected());
        benchmark::DoNotOptimize(picture.constBits());
        state.PauseTiming();
        dialog.reset();
        state.ResumeTiming();
    }
}

// F5 in the dialog: a new picture shown in the preview.
void BM_Refresh20Rows10M(benchmark::State& state) {
    orv::dialogs::Screenshot dialog(nullptr, &picture_view(), picture_rows());
    dialog.spinBox_x->setValue(8000);
    for (auto _ : state) {
        dialog._refresh();
    }
}

void BM_Print100SignalsToPdf(benchmark::State& state) {
    orv::view::SigView view;
    view.load_allsig(make_file(100, 5, 1'000'000, 10'000, 500));
    QTemporaryDir dir;
    for (auto _ : state) {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("print.pdf"));
        const orv::render::Document document(view.signals(), printer);
        document.print(printer);
        state.counters["pages"] = static_cast<double>(document.pagelst.size());
    }
}

} // namespace

BENCHMARK(BM_Picture20Rows10M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPicture20Rows10M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh20Rows10M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Print100SignalsToPdf)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
