// Main-window timings on the running window system (or offscreen): a new main window up to its
// first painted graph rows, and opening a generated HDF5 file of 100 million samples (two
// analog signals of 50 M samples, noisy sine waves from fixed seeds) up to the first painted
// rows of its signals, through the command layer's file_open as a user's open. The HDF5 file is
// written once, uncompressed (Arg 0) or with gzip level 1 (Arg 1), into a private folder; the
// program's settings are kept in a private HOME. With --vcd, opening that value change dump to
// the first painted rows of its signals (names starting with --vcd-prefix, "tb." by default);
// the best time is printed as "best_s=<seconds>" (bench/vcd_bench.py reads it).
// BM_CancelLargeHdf5Read: a click on Cancel 0.4 s into a read of the gzip file, to the end of
// file_open (the read stopped, its memory freed, the shown signals unchanged).
//
//   build/bench/app_bench [--samples N] [--vcd FILE [--vcd-prefix P]] [benchmark options]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "app/form.h"
#include "app/functions.h"
#include "dialogs/cfile.h"
#include "formats/hdf5_writer.h"
#include "orv_resources.h"
#include "paint_watch.h"
#include "view/sig_view.h"
#include "widgets/q_graph.h"
#include "widgets_fixture.h"

namespace {

std::int64_t samples = 50'000'000;
QTemporaryDir* files = nullptr;
std::string vcd_file;
std::string vcd_prefix = "tb.";
double vcd_best = 1e30;

// Notes when a graph cell of a signal whose name starts with `prefix` is painted, and counts
// the paints of the progress dialog (the window stays responsive while a file is read).
class PaintWatch : public orv::bench::PaintWatch {
public:
    std::string prefix;
    int progress_paints = 0;

protected:
    void seen(QObject* object) override {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget != nullptr && qobject_cast<QProgressDialog*>(widget->window()) != nullptr) {
            ++progress_paints;
        }
        if (auto* cell = qobject_cast<orv::widgets::QGraph*>(object)) {
            if (cell->sigobj() != nullptr && cell->sigobj()->name().rfind(prefix, 0) == 0) {
                painted = true;
            }
        }
    }
};

PaintWatch& watch() {
    static PaintWatch w;
    return w;
}

void BM_MainWindowToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        watch().prefix = "sig";
        watch().painted = false;
        auto form = std::make_unique<orv::app::Form>();
        form->show();
        watch().wait();
        state.PauseTiming();
        form->close();
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

QString large_file(int gzip) {
    const QString path = files->filePath(QStringLiteral("large-%1.hdf5").arg(gzip));
    if (!QFileInfo::exists(path)) {
        orv::model::SignalContainer c;
        c.add_signal(orv::bench::make_analog(0, samples));
        c.add_signal(orv::bench::make_analog(1, samples));
        orv::formats::h5::DatasetOptions opts;
        if (gzip > 0) {
            opts.gzip_level = gzip;
        }
        orv::formats::hdf5_save(c, path.toStdString(), opts);
    }
    return path;
}

void BM_OpenLargeHdf5ToFirstPaint(benchmark::State& state) {
    const QString path = large_file(static_cast<int>(state.range(0)));
    orv::app::Form form;
    form.resize(1400, 600);
    form.show();
    QApplication::processEvents();
    watch().progress_paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        form.view->load_allsig(orv::dialogs::make_dummy());
        QApplication::processEvents();
        watch().prefix = "analog";
        watch().painted = false;
        state.ResumeTiming();
        form.fun->file_open(path);
        watch().wait();
    }
    state.counters["samples"] = static_cast<double>(2 * samples);
    state.counters["progress_paints"] =
        benchmark::Counter(watch().progress_paints, benchmark::Counter::kAvgIterations);
    form.view->setfilename(std::nullopt, false);
}
BENCHMARK(BM_OpenLargeHdf5ToFirstPaint)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Cancel during a read of the gzip file: the time from the click on Cancel (made 0.4 s into
// the read, while the samples are inflated) until file_open has returned with the read stopped
// and its memory freed.
void BM_CancelLargeHdf5Read(benchmark::State& state) {
    const QString path = large_file(1);
    orv::app::Form form;
    form.resize(1400, 600);
    form.show();
    QApplication::processEvents();
    for (auto _ : state) {
        std::chrono::steady_clock::time_point clicked;
        QTimer::singleShot(400, &form, [&] {
            for (QPushButton* b : form.pdialog()->findChildren<QPushButton*>()) {
                if (b->text() == QStringLiteral("Cancel")) {
                    clicked = std::chrono::steady_clock::now();
                    b->click();
                }
            }
        });
        form.fun->file_open(path);
        const auto done = std::chrono::steady_clock::now();
        if (form.view->size() != 2 || form.view->at(0)->name() != "sig1") {
            state.SkipWithError("the read was not cancelled");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(done - clicked).count());
    }
    form.view->setfilename(std::nullopt, false);
}
BENCHMARK(BM_CancelLargeHdf5Read)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_OpenVcdToFirstPaint(benchmark::State& state) {
    orv::app::Form form;
    form.resize(1400, 600);
    form.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        form.view->load_allsig(orv::dialogs::make_dummy());
        QApplication::processEvents();
        watch().prefix = vcd_prefix;
        watch().painted = false;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        form.fun->file_open(QString::fromStdString(vcd_file));
        watch().wait();
        vcd_best =
            std::min(vcd_best, std::chrono::duration<double>(watch().painted_at - t0).count());
    }
    form.view->setfilename(std::nullopt, false);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + "/orvalis-bench-home-XXXXXX");
    const QByteArray home_path = home.path().toLocal8Bit();
    ::setenv("HOME", home_path.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_path + "/.config").constData(), 1);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--samples") {
            samples = std::stoll(argv[i + 1]);
        } else if (std::string(argv[i]) == "--vcd") {
            vcd_file = argv[i + 1];
        } else if (std::string(argv[i]) == "--vcd-prefix") {
            vcd_prefix = argv[i + 1];
        }
    }
    QApplication app(argc, argv);
    orv::resources::init();
    QTemporaryDir dir(QDir::tempPath() + "/orvalis-bench-files-XXXXXX");
    files = &dir;
    app.installEventFilter(&watch());
    if (!vcd_file.empty()) {
        benchmark::RegisterBenchmark("BM_OpenVcdToFirstPaint", BM_OpenVcdToFirstPaint)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!vcd_file.empty() && vcd_best < 1e30) {
        std::printf("best_s=%.4f\n", vcd_best);
    }
    return 0;
}
