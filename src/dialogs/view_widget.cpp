/*
 * Builds the time plot from top to bottom: draw() lays out the title and axes, adds legends,
 * curves and markers, and sets the initial ranges last. The two axes pointers are assigned there
 * and then used by share_time_axis() and home(), so linking has to wait until both axes exist. The
 * tool bar's home action and draw() use the same home(), so a new drawing starts with the view
 * that Home restores.
 */
#include "dialogs/view_widget.h"

#include "dialogs/plot_tool_bar.h"
#include "model/abstract_signal.h"

namespace orv::dialogs {

namespace {

double period_seconds(const model::AbstractSignal& sig) {
    return sig.period().period().to_double();
}

} // namespace

// The base class gets an empty title because draw() places title_ itself, as a row of the plot
// layout.
ViewWidget::ViewWidget(QWidget* parent, const std::vector<model::SignalPtr>& siglist,
                       std::vector<model::Marker> markers, const QString& title)
    : AbstractViewWidget(parent, QString())
    , siglist_(hold(siglist))
    , markers_(std::move(markers))
    , title_(title) {
    toolbar->set_home([this] { home(); });
    // Has to wait for this body: draw() is virtual and reads members that do not exist while the
    // base constructor runs.
    refresh();
    addquitbutton();
}

void ViewWidget::draw() {
    const std::vector<model::SignalPtr> signals = alive(siglist_);
    bool any_analog = false;
    bool any_binary = false;
    for (const model::SignalPtr& sig : signals) {
        (sig->isdigital() ? any_binary : any_analog) = true;
    }
    // Next free layout row: with a title the axes start at row 1, without one at row 0.
    int row = 0;
    if (!title_.isEmpty()) {
        QFont font = this->font();
        font.setPointSize(12);
        canvas->plotLayout()->addElement(row++, 0, new QCPTextElement(canvas, title_, font));
    }
    // Analog axes on top, binary axes below at a quarter of its height; an empty axes when
    // there is nothing to draw.
    analog_axes_ = nullptr;
    binary_axes_ = nullptr;
    if (any_analog || !any_binary) {
        analog_axes_ = add_axes(row);
        canvas->plotLayout()->setRowStretchFactor(row++, 4);
    }
    if (any_binary) {
        binary_axes_ = add_axes(row, Qt::Horizontal);
        canvas->plotLayout()->setRowStretchFactor(row++, 1);
        // Ticks at the two levels only: finer ones do not fit a quarter of the height.
        auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
        ticker->setTickStep(1.0);
        ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
        binary_axes_->axis(QCPAxis::atLeft)->setTicker(ticker);
    }
    if (analog_axes_ != nullptr && binary_axes_ != nullptr) {
        // Tick labels of different widths would give the two axes different margins, and equal
        // times would no longer line up vertically.
        auto* group = new QCPMarginGroup(canvas);
        analog_axes_->setMarginGroup(QCP::msLeft | QCP::msRight, group);
        binary_axes_->setMarginGroup(QCP::msLeft | QCP::msRight, group);
        share_time_axis();
    }
    QCPLegend* analog_legend = any_analog ? add_legend(analog_axes_) : nullptr;
    QCPLegend* binary_legend = any_binary ? add_legend(binary_axes_) : nullptr;

    for (const model::SignalPtr& sig : signals) {
        const bool binary = sig->isdigital();
        QCPGraph* graph = add_graph(binary ? binary_axes_ : analog_axes_,
                                    QString::fromStdString(render::get_label(*sig)),
                                    binary ? binary_legend : analog_legend);
        if (binary) {
            // Each value holds until the next sample, so a level change is a vertical edge, not a
            // slope.
            graph->setLineStyle(QCPGraph::lsStepLeft);
        }
        const double period = period_seconds(*sig);
        // Written as a negated comparison so that a NaN period is reported too.
        if (!(period > 0.0)) {
            add_note(QStringLiteral("%1: the sample period is 0, nothing to draw.")
                         .arg(QString::fromStdString(sig->name())));
        }
        follow(graph, sig, period);
    }
    // Markers are stored as steps and need a period to become times; front() on an empty list
    // would be undefined.
    if (!signals.empty()) {
        const double period = period_seconds(*signals.front());
        for (QCPAxisRect* axes : canvas->axisRects()) {
            draw_markers(axes, period);
        }
    }
    canvas->axisRects().back()->axis(QCPAxis::atBottom)->setLabel(QStringLiteral("[s]"));
    home();
}

void ViewWidget::draw_markers(QCPAxisRect* axes, double period) {
    QPen pen(QColor(0, 128, 0), 1);
    pen.setDashPattern({3, 2});
    for (const model::Marker& marker : markers_) {
        auto* line = new QCPItemStraightLine(canvas);
        line->setClipAxisRect(axes);
        line->setPen(pen);
        // Step 250 at a period of 0.001 s lands at 0.25 s.
        const double key = static_cast<double>(marker.step) * period;
        for (QCPItemPosition* end : {line->point1, line->point2}) {
            end->setAxisRect(axes);
            end->setAxes(axes->axis(QCPAxis::atBottom), axes->axis(QCPAxis::atLeft));
        }
        // QCPItemStraightLine has no ends, so 0 and 1 only make it vertical; it spans the axes at
        // any value range.
        line->point1->setCoords(key, 0.0);
        line->point2->setCoords(key, 1.0);
    }
}

void ViewWidget::share_time_axis() {
    QCPAxis* top = analog_axes_->axis(QCPAxis::atBottom);
    QCPAxis* bottom = binary_axes_->axis(QCPAxis::atBottom);
    const auto follow_range = [](QCPAxis* to) {
        return [to](const QCPRange& range) {
            // Stops the echo: top moves bottom, bottom signals back, and top already has that
            // range.
            if (to->range() != range) {
                to->setRange(range);
            }
        };
    };
    // With the receiving axis as context, Qt drops the connection when either axis is deleted, so
    // the lambda cannot use a dead pointer.
    connect(top, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), bottom, follow_range(bottom));
    connect(bottom, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), top, follow_range(top));
}

void ViewWidget::home() {
    fit_curves();
    if (binary_axes_ != nullptr) {
        // Set after fit_curves() so that this range wins; the 0.1 on each side keeps lines at 0
        // and 1 off the frame.
        binary_axes_->axis(QCPAxis::atLeft)->setRange(-0.1, 1.1);
    }
}

} // namespace orv::dialogs
