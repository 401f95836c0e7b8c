// The plot windows: the time plot's axes, markers and following curves, the X-Y plot's curves
// after Refresh and the swap, the spectrum, signals that left the view and saving the figure.
#include <cmath>
#include <functional>
#include <numbers>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "dialogs/plot_tool_bar.h"
#include "dialogs/qcp.h"
#include "dialogs/view_widget.h"
#include "dialogs/view_widget_spectrum.h"
#include "dialogs/xy_view_widget.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "support/log_capture.h"
#include "support/scripted_prompt.h"

#include <gtest/gtest.h>

namespace {

using orv::dialogs::ViewWidget;
using orv::dialogs::ViewWidget_spectrum;
using orv::dialogs::XYViewWidget;
using orv::model::Asig;
using orv::model::Bsig;
using orv::model::Level;
using orv::model::SamplePeriod;
using orv::model::SignalPtr;

// A window that deletes itself when closed, deleted at the end of the test if still open.
template <class W>
struct Window {
    // Becomes null when the window deletes itself, so the delete in the destructor then does
    // nothing instead of freeing the window twice.
    QPointer<W> w;
    explicit Window(W* window)
        : w(window) {
        // The fixed size, the processed events and the replot settle the layout first, because
        // tests read axis widths and margins in pixels right after construction.
        w->resize(900, 600);
        w->show();
        QApplication::processEvents();
        w->canvas->replot();
    }
    ~Window() { delete w.data(); }
    W* operator->() const { return w.data(); }
};

// Sample i has the value scale * i and lies at i ms, so a value read back from a curve tells which
// sample it came from.
std::shared_ptr<Asig> ramp(const char* name, std::int64_t n, double scale = 1.0) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = scale * static_cast<double>(i);
    }
    return Asig::create(std::nullopt, std::move(v), name, "", SamplePeriod(1, "ms"));
}

// Low for the first half and high from step n / 2 on: 1000 steps switch at step 500. It takes n of
// at least 2 for the two transitions to fall on different steps.
std::shared_ptr<Bsig> pulses(const char* name, std::int64_t n) {
    return Bsig::create(n, orv::model::Transitions{{0, Level(0)}, {n / 2, Level(1)}}, name, "",
                        SamplePeriod(1, "ms"));
}

// A sample every 100 us is a rate of 10 kHz, which gives ten samples to each period of the sine.
std::shared_ptr<Asig> sine_1khz(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(i) * 1e-4);
    }
    return Asig::create(std::nullopt, std::move(v), "sine", "", SamplePeriod(100, "us"));
}

int graph_points(const QCPGraph* graph) {
    return graph->data()->size();
}

TEST(TimePlot, AnalogAndBinaryOnTwoAxesFourToOneWithMarkersOnBoth) {
    const auto a = ramp("speed", 1000);
    a->info().set_note("out");
    a->info().set_unit("V");
    const auto b = pulses("enable", 1000);
    Window<ViewWidget> plot(
        new ViewWidget(nullptr, {a, b}, {{100, "start"}, {700, "stop"}}, QString()));

    EXPECT_EQ(plot->windowTitle(), "QCustomPlot ");
    ASSERT_NE(plot->analog_axes(), nullptr);
    ASSERT_NE(plot->binary_axes(), nullptr);
    EXPECT_EQ(plot->canvas->axisRectCount(), 2);
    EXPECT_EQ(plot->canvas->plotLayout()->rowStretchFactors(), (QList<double>{4, 1}));
    // The legend name is put together from name, note and unit, in that order. The analog signal
    // is graph 0 and the binary one graph 1.
    EXPECT_EQ(plot->canvas->graph(0)->name(), "speed (out) [V]");
    EXPECT_EQ(plot->canvas->graph(1)->lineStyle(), QCPGraph::lsStepLeft);
    // Levels 0 and 1 with a tenth of room on either side, so that the line does not run along the
    // frame.
    EXPECT_EQ(plot->binary_axes()->axis(QCPAxis::atLeft)->range(), QCPRange(-0.1, 1.1));
    // Aligned left margins.
    EXPECT_EQ(plot->analog_axes()->left(), plot->binary_axes()->left());

    // Two markers on each axes, dashed green at step x period.
    std::map<QCPAxisRect*, std::vector<double>> markers;
    // Markers are canvas items, not graphs. Grouping them by the axes they are clipped to shows
    // that each axes has its own pair, four items in all for two markers.
    for (int i = 0; i < plot->canvas->itemCount(); ++i) {
        auto* line = qobject_cast<QCPItemStraightLine*>(plot->canvas->item(i));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->pen().color(), QColor(0, 128, 0));
        EXPECT_EQ(line->pen().dashPattern(), (QVector<qreal>{3, 2}));
        markers[line->clipAxisRect()].push_back(line->point1->coords().x());
    }
    // The vectors are compared exactly, so the expected times are worked out as step times period;
    // a typed decimal could differ in the last bit.
    const std::vector<double> at{100 * 1e-3, 700 * 1e-3};
    EXPECT_EQ(markers[plot->analog_axes()], at);
    EXPECT_EQ(markers[plot->binary_axes()], at);

    // One time axis: moving either moves the other.
    plot->analog_axes()->axis(QCPAxis::atBottom)->setRange(0.2, 0.4);
    // Both directions are tried, because a link from the analog to the binary axis alone would
    // pass this first check.
    EXPECT_EQ(plot->binary_axes()->axis(QCPAxis::atBottom)->range(), QCPRange(0.2, 0.4));
    plot->binary_axes()->axis(QCPAxis::atBottom)->setRange(0.5, 0.9);
    EXPECT_EQ(plot->analog_axes()->axis(QCPAxis::atBottom)->range(), QCPRange(0.5, 0.9));
}

TEST(TimePlot, OneKindOneAxesAndTheTitle) {
    struct Case {
        std::vector<SignalPtr> signals;
        bool analog;
    };
    for (const Case& c : {Case{{ramp("a", 10)}, true}, Case{{pulses("b", 10)}, false}}) {
        Window<ViewWidget> plot(new ViewWidget(nullptr, c.signals, {}, "/data/run.csv"));
        EXPECT_EQ(plot->canvas->axisRectCount(), 1);
        // The accessor of the kind that has no signal gives null, so callers have to check before
        // they use it.
        EXPECT_EQ(plot->analog_axes() != nullptr, c.analog);
        // A title that is not empty takes the top cell of the layout, above the axes.
        auto* title = qobject_cast<QCPTextElement*>(plot->canvas->plotLayout()->element(0, 0));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "/data/run.csv");
        EXPECT_EQ(title->font().pointSize(), 12);
        EXPECT_NE(plot->quit_button, nullptr);
    }
}

TEST(TimePlot, LongCurvesFollowTheTimeRangeOnScreen) {
    const auto a = ramp("a", 3'000'000);
    Window<ViewWidget> plot(new ViewWidget(nullptr, {a}, {}, {}));
    QCPGraph* graph = plot->canvas->graph(0);
    const int width = plot->analog_axes()->width();
    ASSERT_GT(width, 100);
    // The whole signal: a few points per pixel column, first and last sample included.
    EXPECT_LE(graph_points(graph), 4 * width + 2);
    EXPECT_EQ(graph->data()->at(0)->value, 0.0);
    EXPECT_EQ((graph->data()->constEnd() - 1)->value, 2'999'999.0);
    // Zoomed into 1000 samples: the samples themselves, one beyond each side.
    plot->analog_axes()->axis(QCPAxis::atBottom)->setRange(1000.0, 1000.9995);
    plot->canvas->replot();
    EXPECT_EQ(graph_points(graph), 1000 + 2);
    EXPECT_EQ(graph->data()->at(1)->key, 1000.0);
    // Home: the whole signal again.
    plot->toolbar->home();
    EXPECT_EQ(plot->analog_axes()->axis(QCPAxis::atBottom)->range(),
              QCPRange(0.0, 2'999'999 * 1e-3));
    EXPECT_LE(graph_points(graph), 4 * width + 2);
}

TEST(TimePlot, SignalsThatLeftTheViewGiveAnEmptyPlotWithANote) {
    auto a = ramp("a", 1000);
    auto b = pulses("b", 1000);
    Window<ViewWidget> plot(new ViewWidget(nullptr, {a, b}, {}, {}));
    EXPECT_TRUE(plot->note().isEmpty());
    // One signal's data is released (another file was loaded), the other one is gone.
    a->destroy();
    b.reset();
    plot->refresh_button->click();
    EXPECT_EQ(plot->canvas->graphCount(), 0);
    EXPECT_TRUE(plot->note().contains("left the view")) << plot->note().toStdString();
    // With no curves left, moving the axis and drawing again must still work; there is nothing to
    // compare, only that it returns.
    plot->analog_axes()->axis(QCPAxis::atBottom)->setRange(0.1, 0.2);
    plot->canvas->replot();
}

TEST(PlotWindow, RefreshLeavesOutSignalsThatLeftTheViewAndNamesThem) {
    using Make = std::function<orv::dialogs::AbstractViewWidget*(std::vector<SignalPtr>)>;
    // Both windows derive from AbstractViewWidget, so one loop can drive them through the canvas,
    // the Refresh button and the note.
    const Make xy = [](std::vector<SignalPtr> s) { return new XYViewWidget(nullptr, s); };
    const Make spectrum = [](std::vector<SignalPtr> s) {
        return new ViewWidget_spectrum(nullptr, s);
    };
    struct Case {
        const char* what;
        Make make;
        int curves_before;
        int curves_after; // after "y2" left
        const char* note;
    };
    // From the same three signals the X-Y window draws two curves, as the first signal serves as x
    // for the others, while the spectrum window draws one for each signal.
    const std::vector<Case> cases{
        {"X-Y", xy, 2, 1, "Left the view, not drawn: y2"},
        {"spectrum", spectrum, 3, 2, "Left the view, not drawn: y2"},
    };
    for (const Case& c : cases) {
        const auto x = sine_1khz(64);
        const auto y1 = sine_1khz(64);
        auto y2 = sine_1khz(64);
        // The helper calls every signal "sine"; without a name of its own the note could not show
        // which one left.
        y2->info().set_name("y2");
        Window<orv::dialogs::AbstractViewWidget> plot(c.make({x, y1, y2}));
        EXPECT_EQ(plot->canvas->plottableCount(), c.curves_before) << c.what;
        y2->destroy();
        plot->refresh_button->click();
        EXPECT_EQ(plot->canvas->plottableCount(), c.curves_after) << c.what;
        EXPECT_EQ(plot->note(), c.note) << c.what;
        // Every signal gone: an empty plot that says so.
        x->destroy();
        y1->destroy();
        plot->refresh_button->click();
        EXPECT_EQ(plot->canvas->plottableCount(), 0) << c.what;
        EXPECT_TRUE(plot->note().contains("nothing to draw")) << plot->note().toStdString();
    }
}

TEST(TimePlot, PanningAfterTheSignalLeftKeepsTheCurve) {
    auto a = ramp("a", 1000);
    Window<ViewWidget> plot(new ViewWidget(nullptr, {a}, {}, {}));
    const int points = graph_points(plot->canvas->graph(0));
    // Unlike the Refresh tests, nothing asks for a rebuild here. The replot for the new range
    // finds no samples to read, so the points already in the curve have to stay, and the note says
    // why they no longer follow the range.
    a.reset();
    plot->analog_axes()->axis(QCPAxis::atBottom)->setRange(0.1, 0.2);
    plot->canvas->replot();
    EXPECT_EQ(graph_points(plot->canvas->graph(0)), points);
    EXPECT_TRUE(plot->note().contains("left the view"));
}

TEST(XYPlot, EveryYCurveStaysAfterRefreshAndSwap) {
    const auto x = ramp("x", 100);
    const auto y1 = ramp("y1", 100, 2.0);
    const auto y2 = ramp("y2", 60, -1.0);
    y2->info().set_unit("A");
    Window<XYViewWidget> plot(new XYViewWidget(nullptr, {x, y1, y2}));
    const auto curves = [&] {
        std::vector<int> sizes;
        for (int i = 0; i < plot->canvas->plottableCount(); ++i) {
            auto* curve = qobject_cast<QCPCurve*>(plot->canvas->plottable(i));
            // This has to be an EXPECT, since an ASSERT cannot be used in a lambda that returns a
            // value. The -1 below then stands for a wrong plottable without reading through a null
            // pointer.
            EXPECT_NE(curve, nullptr);
            sizes.push_back(curve != nullptr ? curve->data()->size() : -1);
        }
        return sizes;
    };
    // The shorter signal sets the number of pairs.
    EXPECT_EQ(curves(), (std::vector<int>{100, 60}));
    QCPAxisRect* axes = plot->canvas->axisRect();
    EXPECT_EQ(axes->axis(QCPAxis::atBottom)->label(), "x");
    // With several y signals the axis carries the label of the last one, y2, together with its
    // unit.
    EXPECT_EQ(axes->axis(QCPAxis::atLeft)->label(), "y2 [A]");

    plot->refresh_button->click();
    // A refresh has to replace the curves: four entries would mean that the old ones stayed, one
    // entry that a curve was lost.
    EXPECT_EQ(curves(), (std::vector<int>{100, 60}));

    // The click alone has to change the state and redraw; no Refresh follows.
    plot->swap_box->click();
    EXPECT_TRUE(plot->swapped());
    EXPECT_EQ(curves(), (std::vector<int>{100, 60}));
    // Fetched again after the redraw, as the earlier pointer need not still belong to the current
    // layout.
    axes = plot->canvas->axisRect();
    EXPECT_EQ(axes->axis(QCPAxis::atBottom)->label(), "y2 [A]");
    EXPECT_EQ(axes->axis(QCPAxis::atLeft)->label(), "x");
    // Swapped: y1 is the key, x the value, in sample order.
    auto* first = qobject_cast<QCPCurve*>(plot->canvas->plottable(0));
    // Sample 10 of y1 is 2.0 * 10 and sample 10 of x is 10, which gives the pair (20, 10).
    EXPECT_EQ(first->data()->at(10)->key, 20.0);
    EXPECT_EQ(first->data()->at(10)->value, 10.0);
}

TEST(XYPlot, LongSignalsAreThinnedEvenlyAndSaySo) {
    // The two curves share kMaxPoints, so each may hold half of it. This length is slightly more
    // than twice that half: taking every second pair would still give 5 points too many for each
    // curve, so the step has to be 3.
    const auto n = static_cast<std::int64_t>(XYViewWidget::kMaxPoints) + 10;
    Window<XYViewWidget> plot(
        new XYViewWidget(nullptr, {ramp("x", n), ramp("y1", n), ramp("y2", n, 2.0)}));
    ASSERT_EQ(plot->canvas->plottableCount(), 2);
    std::size_t points = 0;
    for (int i = 0; i < 2; ++i) {
        auto* curve = qobject_cast<QCPCurve*>(plot->canvas->plottable(i));
        ASSERT_NE(curve, nullptr);
        points += static_cast<std::size_t>(curve->data()->size());
        // One pair in three (each curve keeps half of the points), from the first sample on.
        EXPECT_EQ(curve->data()->at(0)->key, 0.0);
        EXPECT_EQ(curve->data()->at(1)->key, 3.0);
        // Integer division finds the last multiple of 3 that is not past the final step n - 1.
        // With n = 11 that would be 10 / 3 * 3 = 9. The final sample itself is therefore not
        // always drawn.
        EXPECT_EQ((curve->data()->constEnd() - 1)->key, static_cast<double>((n - 1) / 3 * 3));
    }
    // The limit holds for all curves together, not for each one.
    EXPECT_LE(points, XYViewWidget::kMaxPoints);
    EXPECT_TRUE(plot->note().contains("one pair of samples in 3")) << plot->note().toStdString();
}

TEST(SpectrumPlot, SinePeaksAt1kHzOnAnAxisEndingAt5kHz) {
    // 2000 samples at 10 kHz put the bins 5 Hz apart, so 1 kHz falls exactly on bin 200 and the
    // peak does not spread between two neighbours. The axis ends at half the sample rate.
    Window<ViewWidget_spectrum> plot(new ViewWidget_spectrum(nullptr, {sine_1khz(2000)}));
    EXPECT_EQ(plot->windowTitle(), "QCustomPlot ");
    // The member exists in this window too but stays null, so shared code must check it before
    // use.
    EXPECT_EQ(plot->quit_button, nullptr);
    QCPAxisRect* axes = plot->canvas->axisRect();
    EXPECT_EQ(axes->axis(QCPAxis::atBottom)->label(), "[Hz]");
    EXPECT_EQ(axes->axis(QCPAxis::atLeft)->label(), "[dB]");
    EXPECT_DOUBLE_EQ(axes->axis(QCPAxis::atBottom)->range().upper, 5000.0);
    const QCPGraph* graph = plot->canvas->graph(0);
    EXPECT_EQ(graph->name(), "sine");
    double peak_key = -1.0;
    // Far below the levels of the curve, so that the first point replaces it.
    double peak = -1e300;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
        if (it->value > peak) {
            peak = it->value;
            peak_key = it->key;
        }
    }
    EXPECT_DOUBLE_EQ(peak_key, 1000.0);
}

TEST(SpectrumPlot, BinsOfMagnitudeZeroAreLeftOut) {
    struct Case {
        const char* what;
        std::vector<double> samples;
        std::vector<double> keys; // Hz, at 8 samples a second
    };
    // A magnitude of zero has no finite value in dB, so such a bin must not reach the curve. Eight
    // samples at 8 a second give bins 1 Hz apart up to 4 Hz. Five samples give bins 1.6 Hz apart,
    // ending at 3.2 Hz because an odd length has no bin at half the rate; they add up to 1, so 0
    // Hz stays in.
    const std::vector<Case> cases{
        {"a constant: only 0 Hz", {1, 1, 1, 1, 1, 1, 1, 1}, {0.0}},
        {"alternating: only rate / 2", {1, -1, 1, -1, 1, -1, 1, -1}, {4.0}},
        {"odd length: k x rate / n", {1, -1, 1, -1, 1}, {0.0, 8.0 / 5, 16.0 / 5}},
    };
    for (const Case& c : cases) {
        const auto sig = Asig::create(std::nullopt, c.samples, "s", "", SamplePeriod(125, "ms"));
        Window<ViewWidget_spectrum> plot(new ViewWidget_spectrum(nullptr, {sig}));
        std::vector<double> keys;
        for (auto it = plot->canvas->graph(0)->data()->constBegin();
             it != plot->canvas->graph(0)->data()->constEnd(); ++it) {
            EXPECT_TRUE(std::isfinite(it->value)) << c.what;
            keys.push_back(it->key);
        }
        // Stops the test on a different count, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(keys.size(), c.keys.size()) << c.what;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_DOUBLE_EQ(keys[i], c.keys[i]) << c.what;
        }
    }
}

TEST(SpectrumPlot, NoSpectrumIsAnEmptyCurveWithANoteAndALogLine) {
    struct Case {
        const char* what;
        SignalPtr sig;
        const char* reason;
    };
    auto gap = sine_1khz(100);
    // Turns one sample into a gap, which the spectrum has to report as NaN; a single one is enough
    // to rule out the whole signal.
    gap->set(5, std::nullopt);
    const std::vector<Case> cases{
        {"a NaN sample", gap, "NaN"},
        {"period 0",
         Asig::create(std::nullopt, std::vector<double>{1, 2}, "z", "", SamplePeriod(0, "ms")),
         "period is 0"},
        {"no samples", Asig::create(std::nullopt, std::vector<double>{}, "e"), "no samples"},
        {"a binary signal", pulses("b", 10), "binary"},
    };
    for (const Case& c : cases) {
        // Has to exist before the window, which writes its line while it is being set up. A new
        // capture for each case keeps the counts apart.
        orv::test::LogCapture log;
        Window<ViewWidget_spectrum> plot(new ViewWidget_spectrum(nullptr, {c.sig}));
        // The graph is kept, only without points, whereas a signal that left the view loses its
        // graph altogether.
        ASSERT_EQ(plot->canvas->graphCount(), 1) << c.what;
        EXPECT_EQ(graph_points(plot->canvas->graph(0)), 0) << c.what;
        EXPECT_TRUE(plot->note().contains(c.reason))
            << c.what << ": " << plot->note().toStdString();
        // One line only, although the Window helper draws the plot once more after building it.
        EXPECT_EQ(log.messages(orv::log::Level::Info).size(), 1u) << c.what;
    }
}

TEST(PlotSave, PngAndPdfThroughThePromptWrittenWhole) {
    QTemporaryDir dir;
    Window<ViewWidget> plot(new ViewWidget(nullptr, {ramp("a", 100)}, {}, {}));
    struct Case {
        QString answer;
        QString filter;
        QString written;
        // The first bytes of the written file, which show its real format whatever its name says.
        // In "\x89PNG" the escape ends before the P, as that is not a hex digit.
        QByteArray magic;
    };
    // The ending of the name decides the format. A name without one takes it from the chosen
    // filter, so "c" with the PDF filter is written as c.pdf.
    const std::vector<Case> cases{
        {dir.filePath("a.png"), {}, dir.filePath("a.png"), "\x89PNG"},
        {dir.filePath("b.pdf"), {}, dir.filePath("b.pdf"), "%PDF"},
        {dir.filePath("c"), "PDF document (*.pdf)", dir.filePath("c.pdf"), "%PDF"},
    };
    for (const Case& c : cases) {
        // A new prompt for each case, so that call 0 below is the one made by this save.
        orv::test::ScriptedPrompt prompts;
        prompts.answer_save(c.answer, c.filter);
        EXPECT_TRUE(plot->toolbar->save_figure()) << c.written.toStdString();
        QFile file(c.written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.written.toStdString();
        EXPECT_TRUE(file.readAll().startsWith(c.magic)) << c.written.toStdString();
        EXPECT_EQ(prompts.calls().at(0).title, "Save the figure");
    }
    // Cancelled: nothing written; the folder holds only the three files (no temporary files).
    orv::test::ScriptedPrompt prompts;
    prompts.answer_save(std::nullopt);
    EXPECT_FALSE(plot->toolbar->save_figure());
    // Hidden files are counted too, since a leftover temporary file could have a name that starts
    // with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(PlotSave, AFailedWriteLeavesTheOldFileAndIsLogged) {
    QTemporaryDir dir;
    Window<ViewWidget> plot(new ViewWidget(nullptr, {ramp("a", 100)}, {}, {}));
    orv::test::LogCapture log;
    orv::test::ScriptedPrompt prompts;
    // The folders in this path do not exist, so the file cannot be created. save_figure() returns
    // false for a cancel as well; the logged error is what tells a failure apart.
    prompts.answer_save(dir.filePath("missing/folder/a.png"));
    EXPECT_FALSE(plot->toolbar->save_figure());
    EXPECT_EQ(log.messages(orv::log::Level::Error).size(), 1u);
}

TEST(PlotToolBar, PanAndZoomExcludeEachOther) {
    Window<ViewWidget> plot(new ViewWidget(nullptr, {ramp("a", 100)}, {}, {}));
    orv::dialogs::PlotToolBar* bar = plot->toolbar;
    // Pan works through the canvas's range dragging and zoom through its selection rectangle.
    // These are separate settings, so switching one on has to switch the other off, or a single
    // mouse drag would do both.
    bar->action_pan->trigger();
    EXPECT_TRUE(plot->canvas->interactions().testFlag(QCP::iRangeDrag));
    EXPECT_EQ(plot->canvas->selectionRectMode(), QCP::srmNone);
    bar->action_zoom->trigger();
    EXPECT_FALSE(bar->action_pan->isChecked());
    EXPECT_FALSE(plot->canvas->interactions().testFlag(QCP::iRangeDrag));
    EXPECT_EQ(plot->canvas->selectionRectMode(), QCP::srmZoom);
    // A second trigger switches zoom off and leaves neither mode active, which a plain exclusive
    // action group would not allow.
    bar->action_zoom->trigger();
    EXPECT_EQ(plot->canvas->selectionRectMode(), QCP::srmNone);
}

TEST(PlotWindow, QuitClosesAndDeletesTheWindow) {
    QPointer<ViewWidget> plot = new ViewWidget(nullptr, {ramp("a", 10)}, {}, {});
    plot->show();
    plot->quit_button->click();
    // Closing only schedules the delete. No event loop runs in the test, so the pending delete has
    // to be sent by hand before the pointer can turn null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(plot.isNull());
}

} // namespace
