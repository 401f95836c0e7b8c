/*
 * Provides a plot window with a canvas, a tool bar and a line of notes. refresh() empties the
 * figure, lets draw() build it again and replots. Curves registered with follow() or
 * follow_owned() get their points in update_curves(), which runs after each layout of the canvas
 * and recomputes a curve only when its visible key range or pixel width has changed. Signals of
 * the view are held weakly, so they can vanish while the window is open; the notes then tell the
 * user.
 */
#include "dialogs/abstract_view_widget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/error_report.h"
#include "base/log.h"
#include "dialogs/plot_tool_bar.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/minmax_summary.h"

namespace orv::dialogs {

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return log::get("plot");
}

// Curve colours, in order, repeated for more curves.
constexpr std::array<QRgb, 10> kCycle{0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                                      0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};
constexpr int kOpacity = 191; // 0.75

QVector<QCPGraphData> to_graph_data(const std::vector<render::CurvePoint>& points) {
    // Written through the data pointer: append() costs more than the curve itself.
    QVector<QCPGraphData> out(static_cast<int>(points.size()));
    // Taken once, after the vector has its final size: a later resize would leave the pointer
    // dangling.
    QCPGraphData* to = out.data();
    for (const render::CurvePoint& p : points) {
        *to++ = QCPGraphData(p.key, p.value);
    }
    return out;
}

} // namespace

// Nothing is drawn here; the canvas gets its content with the first refresh().
AbstractViewWidget::AbstractViewWidget(QWidget* parent, const QString& title)
    : QMainWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("%1 %2").arg(QLatin1String(render::PLOT_FACILITY), title));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    canvas = new QCustomPlot(central);
    canvas->setBackground(Qt::white);
    // Lines drawn segment by segment: stroking a curve of thousands of points as one path
    // costs the raster engine a hundred times more.
    canvas->setPlottingHint(QCP::phFastPolylines, true);
    toolbar = new PlotToolBar(canvas, central);
    refresh_button = new QPushButton(QStringLiteral("&Refresh"), toolbar);
    toolbar->addWidget(refresh_button);
    connect(refresh_button, &QPushButton::clicked, this, &AbstractViewWidget::refresh);
    note_ = new QLabel(central);
    note_->setWordWrap(true);
    note_->hide();
    // The stretch of 10 against 0 gives all extra height to the canvas; tool bar and note keep
    // their own height.
    layout->addWidget(canvas, 10);
    layout->addWidget(toolbar, 0);
    layout->addWidget(note_, 0);
    setCentralWidget(central);
    resize(900, 600);
    // Following curves are worked out after the layout, before the canvas is drawn.
    connect(canvas, &QCustomPlot::afterLayout, this, &AbstractViewWidget::update_curves);
}

AbstractViewWidget::~AbstractViewWidget() = default;

void AbstractViewWidget::addquitbutton() {
    // A second call adds no second button.
    if (quit_button != nullptr) {
        return;
    }
    quit_button = new QPushButton(QStringLiteral("&Quit"), toolbar);
    toolbar->addWidget(quit_button);
    connect(quit_button, &QPushButton::clicked, this, &QWidget::close);
}

QString AbstractViewWidget::note() const {
    return note_lines_.join('\n');
}

void AbstractViewWidget::add_note(const QString& line) {
    // update_curves() may report the same loss at every layout, so a line already shown is not
    // added again.
    if (note_lines_.contains(line)) {
        return;
    }
    note_lines_ << line;
    note_->setText(note());
    note_->show();
}

// Failures end here: a half-built figure is cleared away and a note stands in its place. The
// replot at the end runs in either case, so the canvas never keeps showing the previous picture.
void AbstractViewWidget::refresh() {
    // Old notes go first, since draw() may add new ones for this picture.
    note_lines_.clear();
    note_->clear();
    note_->hide();
    try {
        clear_figure();
        draw();
    } catch (...) {
        log::exception(logger(), log::Level::Error, "The plot cannot be drawn",
                       std::current_exception());
        // Clearing has its own guard, because clear_figure() may be the very call that failed
        // above.
        try {
            clear_figure();
        } catch (...) {
            log::exception(logger(), log::Level::Error, "The plot cannot be cleared",
                           std::current_exception());
        }
        add_note(QStringLiteral("The plot could not be drawn: the message window says why."));
    }
    // The replot lays out the canvas, which triggers update_curves(): followed curves get their
    // points here, not in draw().
    canvas->replot();
}

void AbstractViewWidget::clear_figure() {
    // The records refer to graphs that clearPlottables() deletes, so they go first.
    curves_.clear();
    // Colours start over, so a refresh gives the curves the same colours if draw() adds them in
    // the same order.
    next_pen_ = 0;
    canvas->clearItems();
    canvas->clearPlottables();
    // Deletes the axis rectangles together with their axes and inset legends. Items and plottables
    // are attached to those axes and are therefore removed before.
    canvas->plotLayout()->clear();
    // Margin groups of the old axes would only hold dangling members.
    for (QCPMarginGroup* group : canvas->findChildren<QCPMarginGroup*>()) {
        delete group;
    }
}

// Null and destroyed signals are skipped. The name is stored beside the weak pointer because
// alive() still needs it when the signal itself can no longer be asked.
std::vector<AbstractViewWidget::Held>
AbstractViewWidget::hold(const std::vector<model::SignalPtr>& signals) {
    std::vector<Held> held;
    for (const model::SignalPtr& sig : signals) {
        if (sig != nullptr && !sig->destroyed()) {
            held.push_back({sig, sig->name()});
        }
    }
    return held;
}

// The returned pointers keep the signals in existence while the caller draws. With A, B and C held
// and B gone, the result is A and C, in that order, and the note names B. An empty `held` gives no
// note.
std::vector<model::SignalPtr> AbstractViewWidget::alive(const std::vector<Held>& held) {
    std::vector<model::SignalPtr> out;
    QStringList gone;
    for (const Held& h : held) {
        model::SignalPtr sig = h.sig.lock();
        // Both tests are needed: a signal marked as destroyed can still be locked while something
        // else owns it.
        if (sig != nullptr && !sig->destroyed()) {
            out.push_back(std::move(sig));
        } else {
            gone << QString::fromStdString(h.name);
        }
    }
    if (!gone.isEmpty() && out.empty()) {
        add_note(QStringLiteral("The signals of this plot have left the view (another file was "
                                "loaded or they were deleted): there is nothing to draw."));
    } else if (!gone.isEmpty()) {
        add_note(
            QStringLiteral("Left the view, not drawn: %1").arg(gone.join(QStringLiteral(", "))));
    }
    return out;
}

QCPAxisRect* AbstractViewWidget::add_axes(int row, Qt::Orientations orientations) {
    auto* axes = new QCPAxisRect(canvas);
    canvas->plotLayout()->addElement(row, 0, axes);
    axes->setRangeDrag(orientations);
    axes->setRangeZoom(orientations);
    if (!orientations.testFlag(Qt::Vertical)) {
        // Also the rectangle zoom leaves the value axis alone.
        axes->setRangeDragAxes({axes->axis(QCPAxis::atBottom)}, {});
        axes->setRangeZoomAxes({axes->axis(QCPAxis::atBottom)}, {});
    }
    for (QCPAxis* axis : axes->axes()) {
        axis->grid()->setVisible(true);
        // Enough digits for neighbouring ticks far from 0 (a millisecond after 20 000 s).
        axis->setNumberPrecision(12);
        // In the default layer order the grid lies below the curves and the axes lie above them.
        axis->setLayer(QStringLiteral("axes"));
        axis->grid()->setLayer(QStringLiteral("grid"));
    }
    return axes;
}

QCPLegend* AbstractViewWidget::add_legend(QCPAxisRect* axes) {
    auto* legend = new QCPLegend;
    axes->insetLayout()->addElement(legend, Qt::AlignRight | Qt::AlignTop);
    // Only possible after addElement(): a layer is looked up by name in the legend's plot, and the
    // legend has no plot before it is added.
    legend->setLayer(QStringLiteral("legend"));
    legend->setBrush(QColor(255, 255, 255, 200));
    legend->setVisible(true);
    return legend;
}

QCPGraph* AbstractViewWidget::add_graph(QCPAxisRect* axes, const QString& label,
                                        QCPLegend* legend) {
    QCPGraph* graph = canvas->addGraph(axes->axis(QCPAxis::atBottom), axes->axis(QCPAxis::atLeft));
    graph->setName(label);
    // The count runs over all axis rectangles, so curves in different rows also get different
    // colours.
    graph->setPen(curve_pen(next_pen_++));
    // QCustomPlot may enter a new graph in the canvas's own legend; here only the legend passed
    // in, if there is one, shall list it.
    graph->removeFromLegend();
    if (legend != nullptr) {
        graph->addToLegend(legend);
    }
    return graph;
}

QPen AbstractViewWidget::curve_pen(std::size_t index) {
    // Index 12 gives kCycle[2], as does index 2. fromRgb() ignores the alpha byte, so the opacity
    // is set separately.
    QColor colour = QColor::fromRgb(kCycle[index % kCycle.size()]);
    colour.setAlpha(kOpacity);
    // One pixel wide: the raster engine draws such lines directly, wider ones as filled
    // outlines at many times the cost.
    return QPen(colour, 1.0);
}

model::SignalPtr AbstractViewWidget::Curve::signal() const {
    // Owned values take precedence. A null result means that the viewed signal is gone and the
    // curve can no longer be recomputed.
    if (owned != nullptr) {
        return owned;
    }
    model::SignalPtr sig = viewed.lock();
    return sig != nullptr && !sig->destroyed() ? sig : nullptr;
}

// The record holds the signal weakly, so an open plot does not keep a deleted signal in memory.
void AbstractViewWidget::follow(QCPGraph* graph, const model::SignalPtr& sig, double period) {
    curves_.push_back(Curve{graph, sig, nullptr, period, {}});
}

// Here the record is an owner: the values live at least until clear_figure() drops it.
void AbstractViewWidget::follow_owned(QCPGraph* graph, model::SignalPtr values, double period) {
    curves_.push_back(Curve{graph, {}, std::move(values), period, {}});
}

void AbstractViewWidget::update_curves() {
    try {
        // The limit for raw points is shared among the curves: if kRawPoints were 1000, four
        // curves would get 250 each. The minimum of 1 avoids a division by zero when there are no
        // curves.
        const std::size_t raw_limit = kRawPoints / std::max<std::size_t>(curves_.size(), 1);
        for (Curve& curve : curves_) {
            if (curve.graph == nullptr) {
                continue;
            }
            const QCPAxis* keys = curve.graph->keyAxis();
            const render::PixelWindow window{keys->range().lower, keys->range().upper,
                                             keys->axisRect()->width()};
            // Panning, zooming and resizing change the window; other replots end here without any
            // work.
            if (window == curve.drawn) {
                continue;
            }
            const model::SignalPtr sig = curve.signal();
            // The graph keeps the points it last had.
            if (sig == nullptr) {
                add_note(QStringLiteral("Some signals have left the view: their curves are no "
                                        "longer worked out again."));
                continue;
            }
            // Stays empty for a signal of neither type, which empties the graph.
            std::vector<render::CurvePoint> points;
            if (const auto* asig = dynamic_cast<const model::Asig*>(sig.get())) {
                // Owned values leave their NaN out; a NaN sample of a view's signal is a gap.
                const bool nan_gaps = curve.owned == nullptr;
                points = render::analog_curve(*asig, curve.period, window, raw_limit, nan_gaps);
            } else if (const auto* bsig = dynamic_cast<const model::Bsig*>(sig.get())) {
                points = render::binary_curve(*bsig, curve.period, window, raw_limit);
            }
            // The flag `true` says that the keys are already in ascending order, so QCustomPlot
            // does not sort them; the curve functions must deliver them that way.
            curve.graph->data()->set(to_graph_data(points), true);
            // Noted only after success: if something above throws, the curve is tried again at the
            // next layout.
            curve.drawn = window;
        }
    } catch (...) {
        // An exception must not travel through Qt's signal delivery, so it is logged and stops
        // here.
        log::exception(logger(), log::Level::Error, "The plot's curves cannot be worked out",
                       std::current_exception());
    }
}

// Takes the ranges from the signals themselves, because the graphs hold points only for the window
// last drawn. Signals that are not Asig count for the key range but leave their value axis alone.
void AbstractViewWidget::fit_curves() {
    struct Range {
        // Starts inverted, so the first value replaces both ends. An axis for which no value is
        // found stays inverted, and padded() turns that into -1 to 1.
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
    };
    std::map<QCPAxis*, Range> values;
    double last_key = 0.0;
    for (const Curve& curve : curves_) {
        const model::SignalPtr sig = curve.signal();
        // Written as a negation so that a NaN period is skipped too.
        if (curve.graph == nullptr || sig == nullptr || !(curve.period > 0)) {
            continue;
        }
        // Keys start at 0: 1001 samples with a period of 0.001 end at step 1000, key 1.0. An empty
        // signal counts as step 0.
        const auto last_step = std::max<std::int64_t>(sig->len() - 1, 0);
        last_key = std::max(last_key, static_cast<double>(last_step) * curve.period);
        if (const auto* asig = dynamic_cast<const model::Asig*>(sig.get())) {
            Range& range = values[curve.graph->valueAxis()];
            const std::span<const double> data = asig->get_data();
            if (!data.empty()) {
                const model::MinMaxNan r = asig->minmax_summary().query(data, 0, data.size());
                if (!r.empty()) {
                    range.lo = std::min(range.lo, r.mn);
                    range.hi = std::max(range.hi, r.mx);
                }
            }
        }
    }
    // All rows get the same key range, up to the end of the longest curve. If no curve goes past
    // 0, a range of some width is still needed.
    const QCPRange keys = last_key > 0.0 ? QCPRange(0.0, last_key) : QCPRange(-1.0, 1.0);
    for (QCPAxisRect* axes : canvas->axisRects()) {
        axes->axis(QCPAxis::atBottom)->setRange(keys);
    }
    for (const auto& [axis, range] : values) {
        const auto [lo, hi] = padded(range.lo, range.hi);
        axis->setRange(lo, hi);
    }
}

// Fits the axes to the data now in the plottables, unlike fit_curves(). Value axes are always
// padded, key axes only with pad_keys.
void AbstractViewWidget::fit_axes(bool pad_keys) {
    bool any_data = false;
    for (int i = 0; i < canvas->plottableCount(); ++i) {
        // Null for plottables without one-dimensional data; those do not count as data here.
        const QCPPlottableInterface1D* data = canvas->plottable(i)->interface1D();
        any_data = any_data || (data != nullptr && data->dataCount() > 0);
    }
    if (!any_data) {
        return;
    }
    canvas->rescaleAxes();
    for (QCPAxisRect* axes : canvas->axisRects()) {
        for (QCPAxis* axis : axes->axes()) {
            if (pad_keys || axis->orientation() == Qt::Vertical) {
                const auto [lo, hi] = padded(axis->range().lower, axis->range().upper);
                axis->setRange(lo, hi);
            }
        }
    }
}

// Adds 5 % of the span at each end: 0 to 10 becomes -0.5 to 10.5.
std::pair<double, double> AbstractViewWidget::padded(double lo, double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) {
        return {-1.0, 1.0};
    }
    // A constant curve has no span, so the margin comes from the value: 20 gives 19 to 21, and 0
    // gives -1 to 1.
    if (lo == hi) {
        const double d = lo == 0.0 ? 1.0 : std::abs(lo) * 0.05;
        return {lo - d, hi + d};
    }
    const double d = (hi - lo) * 0.05;
    return {lo - d, hi + d};
}

} // namespace orv::dialogs
