// The data view and the signal list on large inputs, offscreen (or on the running window
// system), everything painted before the clock stops.
//
//   build/bench/lists_bench [--samples N]      (bench/lists_ratio.sh prints the figures)
//
// BM_DataViewOpen/S:    the data view of one analog signal of S samples made, shown, painted,
//                       and moved to its last row (painted again); S = 1000 is the reference
//                       and the default run uses 100 million samples (800 MB)
// BM_ListFilter/N:      one typed character in the search field of the signal list over N
//                       signals: the filter runs over all six columns and the table is
//                       painted; N = 1000 is the reference for N = 10000
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include "dialogs/data_view_dialog.h"
#include "dialogs/signal_list_dialog.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/signal_container.h"
#include "orv_resources.h"
#include "view/sig_view.h"

namespace {

using namespace orv;

std::int64_t big_samples = 100'000'000;

void paint(QWidget* w) {
    w->repaint();
    QApplication::processEvents();
}

model::SignalPtr analog(std::int64_t n) {
    auto buf = model::SampleBuffer::uninitialized(n);
    double* p = buf->data();
    for (std::int64_t i = 0; i < n; ++i) {
        p[i] = static_cast<double>(i % 1000) * 0.001;
    }
    return model::Asig::create(std::nullopt, buf, "big", "", model::SamplePeriod(1, "us"));
}

void BM_DataViewOpen(benchmark::State& state) {
    const std::int64_t n = state.range(0) == 0 ? big_samples : state.range(0);
    view::SigView view;
    model::SignalContainer c;
    c.add_signal(analog(n));
    view.load_allsig(c);
    const model::SignalPtr sig = view.at(0);
    for (auto _ : state) {
        auto* dialog = new dialogs::DataViewDialog(nullptr, &view, sig);
        dialog->show();
        paint(dialog);
        dialog->go_to_row(n - 1, 2);
        paint(dialog);
        if (dialog->current_row() != n - 1) {
            state.SkipWithError("not on the last row");
        }
        state.PauseTiming();
        delete dialog;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["samples"] = static_cast<double>(n);
}

void BM_ListFilter(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    view::SigView view;
    model::SignalContainer c;
    for (int i = 0; i < n; ++i) {
        const std::string name = (i % 3 == 0   ? "speed_"
                                  : i % 3 == 1 ? "valve_"
                                               : "temp_") +
                                 std::to_string(i);
        if (i % 2 == 0) {
            c.add_signal(model::Asig::create(8, name, "note " + std::to_string(i),
                                             model::SamplePeriod(1, "ms")));
        } else {
            c.add_signal(model::Bsig::create(8, model::Transitions{{0, model::Level(0)}}, name, "",
                                             model::SamplePeriod(1, "ms")));
        }
    }
    view.load_allsig(c);
    auto* dialog = new dialogs::SignalListDialog(nullptr, &view, {});
    paint(dialog);
    // A user typing "valve_12", deleting it and typing again.
    const QString typed = QStringLiteral("valve_12");
    int at = 0;
    for (auto _ : state) {
        at = at % (2 * typed.size());
        const int len = at < typed.size() ? at + 1 : 2 * typed.size() - at - 1;
        dialog->lineEdit->setText(typed.left(len));
        paint(dialog);
        ++at;
    }
    state.counters["shown"] = dialog->proxy()->rowCount();
    delete dialog;
}

BENCHMARK(BM_DataViewOpen)->Arg(1000)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListFilter)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--samples") == 0) {
            big_samples = std::atoll(argv[i + 1]);
            for (int j = i; j + 2 < argc; ++j) {
                argv[j] = argv[j + 2];
            }
            argc -= 2;
            break;
        }
    }
    QApplication app(argc, argv);
    orv::resources::init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
