// Responsiveness of the signal table on the GUI thread, offscreen: 20 rows on screen (10 analog
// signals of 10,000,000 samples and 10 binary signals of 100,000 transitions), full zoom, a
// 1600-pixel-wide window. Each iteration runs the action and then the event processing that
// paints its result, as the event loop would.
//
//   build/bench/widgets_bench --benchmark_min_time=2
//
// BM_LoadRows:      load_allsig with the 20 signals (table rebuilt, rows laid out and painted;
//                   the signals' value ranges and min/max summaries already known)
// BM_RenderRows/N:  rendering the row pixmaps alone (what a load and a zoom step spend in
//                   the painters): N = 0 all 20 rows, 1 the analog rows, 2 the binary rows
// BM_CursorMove:    the Right key in a focused graph cell (and Left in the next iteration)
// BM_CursorMoveMeasured: the same with the Measurements panel open on all 20 rows, measuring
//                   from a fixed step at a third of the signals to the cursor (the difference
//                   to BM_CursorMove is the panel's cost per cursor move)
// BM_ZoomStep:      "+15%" around the cursor (and "-15%" in the next iteration): every
//                   visible row rendered again
// The first load (building each analog signal's range and min/max summary) is timed once and
// printed before the runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "bench_window.h"
#include "view/sig_view.h"
#include "widgets/ctablewidget.h"
#include "widgets/horizontal_scroll_bar.h"
#include "widgets/measure_panel.h"
#include "widgets/q_graph.h"
#include "widgets/ruler_widget.h"
#include "widgets/timediff_button.h"
#include "widgets_fixture.h"

namespace {

using namespace orv;
using Clock = std::chrono::steady_clock;

using Window = bench::BenchWindow;

struct Setup {
    Setup()
        : signals_(bench::make_container(10, 10, 10'000'000, 100'000)) {
        view.set_ruler(window.ruler);
        view.set_form(&window);
        view.set_tablewidget(window.table);
        window.button->set_view(&view);
        // Tall enough for all 20 rows (10 x 100 + 10 x 27 pixels).
        window.resize(1600, 1420);
        window.show();
        QApplication::processEvents();
        const auto t0 = Clock::now();
        view.load_allsig(signals_);
        settle();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        std::printf("first load (value ranges and min/max summaries built): %.1f ms\n", ms);
        std::printf("rows on screen: %zu, graph cell width %d px\n",
                    window.table->visible_graphs().size(),
                    window.table->visible_graphs().at(0)->width());
        panel.resize(1600, 700);
        panel.attach(&view, window.table, window.button);
        view.set_actualstep(view.nbsteps() / 2);
        cell = window.table->visible_graphs().at(0);
        cell->setFocus();
        settle();
    }

    // Everything posted (repaint requests included) is handled.
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }

    Window window;
    view::SigView view;
    model::SignalContainer signals_;
    widgets::QGraph* cell = nullptr;
    // Hidden (and so idle) until its benchmark shows it.
    widgets::MeasurePanel panel;
};

// Made on first use and dropped by main() while the application object still exists.
std::unique_ptr<Setup>& the_setup() {
    static std::unique_ptr<Setup> s;
    return s;
}

Setup& setup() {
    if (!the_setup()) {
        the_setup() = std::make_unique<Setup>();
    }
    return *the_setup();
}

void key(QWidget* w, Qt::Key k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void BM_CursorMove(benchmark::State& state) {
    Setup& s = setup();
    bool right = true;
    for (auto _ : state) {
        key(s.cell, right ? Qt::Key_Right : Qt::Key_Left);
        Setup::settle();
        right = !right;
    }
}

void BM_CursorMoveMeasured(benchmark::State& state) {
    Setup& s = setup();
    const std::int64_t cursor = s.view.actualstep();
    s.view.set_actualstep(s.view.nbsteps() / 3);
    s.window.button->setChecked(true);
    s.view.set_actualstep(cursor);
    const auto t0 = Clock::now();
    s.panel.show();
    Setup::settle();
    std::printf("panel shown (sums and transition summaries built): %.1f ms, %d rows\n",
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                s.panel.model()->rowCount());
    s.cell->setFocus();
    Setup::settle();
    bool right = true;
    for (auto _ : state) {
        key(s.cell, right ? Qt::Key_Right : Qt::Key_Left);
        Setup::settle();
        right = !right;
    }
    s.panel.hide();
    s.window.button->setChecked(false);
    Setup::settle();
}

void BM_ZoomStep(benchmark::State& state) {
    Setup& s = setup();
    bool in = true;
    for (auto _ : state) {
        s.view.set_zoom_str(in ? "+15%" : "-15%", s.view.actualstep());
        Setup::settle();
        in = !in;
    }
    s.view.set_zoom();
    Setup::settle();
}

void BM_LoadRows(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        s.view.load_allsig(s.signals_);
        Setup::settle();
    }
}

// Argument: 0 every row, 1 the analog rows, 2 the binary rows.
void BM_RenderRows(benchmark::State& state) {
    Setup& s = setup();
    std::vector<widgets::QGraph*> cells;
    for (widgets::QGraph* c : s.window.table->visible_graphs()) {
        if (state.range(0) == 0 || c->sigobj()->isdigital() == (state.range(0) == 2)) {
            cells.push_back(c);
        }
    }
    for (auto _ : state) {
        QPixmapCache::clear();
        for (widgets::QGraph* c : cells) {
            benchmark::DoNotOptimize(s.view.get_pixmap(c->sigobj(), c->width(), c->height()));
        }
    }
    QPixmapCache::clear();
    s.view.update();
    Setup::settle();
}

} // namespace

BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CursorMoveMeasured)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderRows)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    setup();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    the_setup().reset();
    return 0;
}
