// A small window for looking at the table, the ruler and the scroll bar by hand (and taking
// screenshots): a time-difference button with its label, the ruler, the signal table and the
// horizontal scroll bar, wired to a view holding generated signals.
//
//   build/bench/widgets_window [--steps N] [--transitions N] [--analog N] [--binary N]
//                              [--zoom START END] [--cursor STEP] [--unlocked] [--compare]
//                              [--select S0 S1 ROW] [--measure]
//
// --measure times, on the running window system, 200 cursor moves (Right key in the first
// cell) and 10 zoom steps ("+15%" / "-15%" around the cursor), each with the painting it
// causes, prints the mean wall and GUI-thread CPU times and exits.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "bench_window.h"
#include "view/sig_view.h"
#include "widgets/ctablewidget.h"
#include "widgets/horizontal_scroll_bar.h"
#include "widgets/my_selector.h"
#include "widgets/q_graph.h"
#include "widgets/ruler_widget.h"
#include "widgets/timediff_button.h"
#include "widgets_fixture.h"

namespace {

using namespace orv;

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs `action` n times, each followed by the event processing that paints its result; prints
// the mean wall and thread CPU milliseconds.
template <class F>
void measure(const char* what, int n, F action) {
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = thread_cpu_ms();
    for (int i = 0; i < n; ++i) {
        action(i);
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = thread_cpu_ms() - cpu0;
    std::printf("%-12s mean wall %8.3f ms   mean GUI-thread CPU %8.3f ms   (%d runs)\n", what,
                wall / n, cpu / n, n);
}

void run_measurements(view::SigView& view, widgets::Ctablewidget& table) {
    QApplication::processEvents();
    widgets::QGraph* cell = table.visible_graphs().at(0);
    cell->setFocus();
    view.set_actualstep(view.nbsteps() / 2);
    QApplication::processEvents();
    std::printf("rows on screen: %zu, cell width %d px\n", table.visible_graphs().size(),
                cell->width());
    measure("cursor move", 200, [&](int i) {
        QKeyEvent press(QEvent::KeyPress, i % 2 == 0 ? Qt::Key_Right : Qt::Key_Left,
                        Qt::NoModifier);
        QApplication::sendEvent(cell, &press);
    });
    measure("zoom step", 10,
            [&](int i) { view.set_zoom_str(i % 2 == 0 ? "+15%" : "-15%", view.actualstep()); });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::int64_t steps = 10'000'000;
    std::int64_t transitions = 100'000;
    int analog = 10;
    int binary = 10;
    std::int64_t zoom_start = -1;
    std::int64_t zoom_end = -1;
    std::int64_t cursor = 0;
    bool unlocked = false;
    bool compare = false;
    bool measure_only = false;
    std::int64_t sel0 = -1;
    std::int64_t sel1 = -1;
    int sel_row = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto next = [&] { return args.value(++i).toLongLong(); };
        if (a == "--steps") {
            steps = next();
        } else if (a == "--transitions") {
            transitions = next();
        } else if (a == "--analog") {
            analog = static_cast<int>(next());
        } else if (a == "--binary") {
            binary = static_cast<int>(next());
        } else if (a == "--zoom") {
            zoom_start = next();
            zoom_end = next();
        } else if (a == "--cursor") {
            cursor = next();
        } else if (a == "--unlocked") {
            unlocked = true;
        } else if (a == "--measure") {
            measure_only = true;
        } else if (a == "--compare") {
            compare = true;
        } else if (a == "--select") {
            sel0 = next();
            sel1 = next();
            sel_row = static_cast<int>(next());
        } else {
            std::cerr << "unknown argument " << a.toStdString() << "\n";
            return 2;
        }
    }

    bench::BenchWindow window(true);
    window.button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    view::SigView view;
    window.view = &view;
    view.set_ruler(window.ruler);
    view.set_form(&window);
    view.set_tablewidget(window.table);
    window.button->set_view(&view);
    // Measurements want all 20 rows on screen (10 x 100 + 10 x 27 pixels).
    window.resize(1600, measure_only ? 1420 : 1000);
    window.show();

    view.load_allsig(bench::make_container(analog, binary, steps, transitions));
    view.setfilename(QStringLiteral("generated"), false);
    if (compare) {
        // A second file whose first signals differ a little: compare highlights and a 50-pixel
        // binary row.
        model::SignalContainer other = bench::make_container(1, 1, steps, transitions / 2);
        view.add_to_compare(other);
    }
    view.set_locked(!unlocked);
    if (zoom_start >= 0) {
        view.set_zoom(zoom_start, zoom_end);
    }
    view.set_actualstep(cursor);
    if (sel0 >= 0) {
        const auto list = window.table->get_signallist();
        if (auto* cell =
                window.table->get_graphwidget(list.at(static_cast<std::size_t>(sel_row)))) {
            cell->selector()->enable();
            cell->selector()->set_s0(sel0);
            cell->selector()->set_s1(sel1);
        }
    }
    if (measure_only) {
        run_measurements(view, *window.table);
        return 0;
    }
    return app.exec();
}
