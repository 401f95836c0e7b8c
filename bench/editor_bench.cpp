// Benchmarks of the signal editor on a signal of 100 million samples: Constant, Offset,
// Multiply and Ramp over the whole span (a Make after an Undo), each with its undo snapshot and
// the rebuild of the signal's value range and min/max summary that the repaint needs; Undo of
// such a Make; and
// colouring a script of 5,000 lines. References measured in the same run: one plain copy of the
// samples into fresh memory, and laying out the script's text without colouring.
//
//   build/bench/editor_bench            bench/editor_ratio.sh prints the figures and targets
//   (needs about 2 GB of memory)

#include <memory>
#include <vector>

#include <QApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include "dialogs/python_highlighter.h"
#include "model/asig.h"
#include "model/minmax_summary.h"
#include "model/signal_edits.h"
#include "scripting/sniplets.h"

namespace {

using namespace orv::model;

constexpr std::int64_t kSamples = 100'000'000;

std::shared_ptr<Asig>& big_signal() {
    static std::shared_ptr<Asig> sig;
    if (!sig) {
        std::vector<double> data(static_cast<std::size_t>(kSamples));
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<double>(i % 1000) * 0.001;
        }
        sig = Asig::create(std::nullopt, std::move(data), "big");
    }
    return sig;
}

// What the repaint after a Make needs: the value range and the min/max summary.
void rebuild(Asig& sig) {
    benchmark::DoNotOptimize(sig.get_min_and_max());
    benchmark::DoNotOptimize(&sig.minmax_summary());
}

enum Op { Constant, Offset, Multiply, Ramp };

void BM_EditMake(benchmark::State& state) {
    Asig& sig = *big_signal();
    const StepSpan span{0, kSamples - 1};
    EditUndo undo(std::size_t{4} << 30);
    // Make after an Undo, as in an editing session: the first Make on a signal pays for fresh
    // memory for its snapshot (about BM_PlainCopy), later ones fill the storage of the last
    // snapshot undone.
    undo.push(sig, SnapshotScope::Span, span);
    undo.undo(sig);
    for (auto _ : state) {
        undo.push(sig, SnapshotScope::Span, span);
        switch (static_cast<Op>(state.range(0))) {
        case Constant:
            fill_span(sig, span, 2.5);
            break;
        case Offset:
            offset_span(sig, span, 0.5);
            break;
        case Multiply:
            multiply_span(sig, span, 1.0001);
            break;
        case Ramp:
            ramp_span(sig, span, 0.0, 10.0);
            break;
        }
        rebuild(sig);
        state.PauseTiming();
        state.counters["snapshot_per_span"] =
            static_cast<double>(undo.bytes()) / (static_cast<double>(span.size()) * 8.0);
        undo.undo(sig);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditMake)
    ->ArgName("op")
    ->Arg(Constant)
    ->Arg(Offset)
    ->Arg(Multiply)
    ->Arg(Ramp)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_EditUndo(benchmark::State& state) {
    Asig& sig = *big_signal();
    const StepSpan span{0, kSamples - 1};
    EditUndo undo(std::size_t{4} << 30);
    undo.push(sig, SnapshotScope::Span, span);
    undo.undo(sig);
    for (auto _ : state) {
        state.PauseTiming();
        undo.push(sig, SnapshotScope::Span, span);
        offset_span(sig, span, 1.0);
        rebuild(sig);
        state.ResumeTiming();
        undo.undo(sig);
        rebuild(sig);
    }
}
BENCHMARK(BM_EditUndo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Reference: one copy of the samples into fresh memory (what any snapshot costs at least).
void BM_PlainCopy(benchmark::State& state) {
    const Asig& sig = *big_signal();
    for (auto _ : state) {
        std::vector<double> copy(sig.get_data().begin(), sig.get_data().end());
        benchmark::DoNotOptimize(copy.data());
        state.PauseTiming();
        copy = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

QString script_of_lines(int lines) {
    const QString unit =
        QString::fromStdString(orv::scripting::sniplets::src_script) +
        QStringLiteral("\ndef f(self, x):\n    return \"a#b\" + '''x''' # 1.5e3\n");
    QString text;
    while (text.count(QLatin1Char('\n')) < lines) {
        text += unit + QLatin1Char('\n');
    }
    return text.section(QLatin1Char('\n'), 0, lines - 1);
}

void BM_Highlight5000Lines(benchmark::State& state) {
    const QString text = script_of_lines(5000);
    QTextDocument doc;
    doc.setPlainText(text);
    orv::dialogs::PythonHighlighter highlighter(&doc);
    for (auto _ : state) {
        highlighter.rehighlight();
    }
}
BENCHMARK(BM_Highlight5000Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: putting the same text into an editor without colouring.
void BM_PlainText5000Lines(benchmark::State& state) {
    const QString text = script_of_lines(5000);
    QTextDocument doc;
    for (auto _ : state) {
        doc.setPlainText(text);
    }
}
BENCHMARK(BM_PlainText5000Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
