/*
 * Plots the other selected analog signals against the first. draw() works only from selected_ and
 * swap_, so swapping the axes means flipping the flag and refreshing. The curves hold copies of
 * their points, and a budget shared among them limits how many a drawing creates.
 */
#include "dialogs/xy_view_widget.h"

#include <QCheckBox>

#include "dialogs/plot_tool_bar.h"
#include "dialogs/qcp.h"
#include "model/asig.h"
#include "render/plot_curves.h"

namespace orv::dialogs {

namespace {

const model::Asig* analog(const model::SignalPtr& sig) {
    return dynamic_cast<const model::Asig*>(sig.get());
}

QString label(const model::AbstractSignal& sig) {
    return QString::fromStdString(render::get_label(sig));
}

} // namespace

XYViewWidget::XYViewWidget(QWidget* parent, const std::vector<model::SignalPtr>& selected,
                           const QString& title)
    : AbstractViewWidget(parent, title)
    , selected_(hold(selected)) {
    toolbar->set_home([this] { fit_axes(); });
    refresh();
    swap_box = new QCheckBox(QStringLiteral("YX"), toolbar);
    toolbar->addWidget(swap_box);
    // Uses clicked, not toggled: setChecked() in toggle_swap() emits toggled, which would flip the
    // swap straight back.
    connect(swap_box, &QCheckBox::clicked, this, &XYViewWidget::toggle_swap);
    addquitbutton();
}

void XYViewWidget::toggle_swap() {
    // The flag is the state and the box follows it, so a call from code leaves both in agreement.
    swap_ = !swap_;
    if (swap_box != nullptr) {
        swap_box->setChecked(swap_);
    }
    refresh();
}

void XYViewWidget::draw() {
    QCPAxisRect* axes = add_axes(0);
    const std::vector<model::SignalPtr> signals = alive(selected_);
    const model::Asig* x = signals.empty() ? nullptr : analog(signals.front());
    // Also guards the division below, which needs at least one signal besides X. An empty
    // selection gets bare axes without a note.
    if (x == nullptr || signals.size() < 2) {
        if (!signals.empty()) {
            add_note(QStringLiteral("An X-Y plot needs two or more analog signals: the first is "
                                    "X, the others are drawn against it."));
        }
        return;
    }
    // Five signals leave four shares of 50,000 points. Binary signals count here although they are
    // skipped later.
    const std::size_t per_curve = kMaxPoints / (signals.size() - 1);
    const model::AbstractSignal* last_y = nullptr;
    std::int64_t stride = 1;
    std::int64_t pairs = 0;
    std::size_t drawn = 0;
    std::size_t index = 0;
    for (std::size_t i = 1; i < signals.size(); ++i) {
        const model::Asig* y = analog(signals[i]);
        if (y == nullptr) {
            add_note(QStringLiteral("%1 is binary: not drawn.")
                         .arg(QString::fromStdString(signals[i]->name())));
            continue;
        }
        const render::XYPoints xy =
            render::xy_points(x->get_data(), y->get_data(), per_curve, swap_);
        // The sample order is the curve's parameter, so the line runs from sample to sample.
        QVector<QCPCurveData> data(static_cast<int>(xy.points.size()));
        QCPCurveData* to = data.data();
        for (std::size_t k = 0; k < xy.points.size(); ++k) {
            *to++ = QCPCurveData(static_cast<double>(k), xy.points[k].key, xy.points[k].value);
        }
        auto* curve = new QCPCurve(axes->axis(QCPAxis::atBottom), axes->axis(QCPAxis::atLeft));
        curve->setName(label(*y));
        // The index advances only for drawn curves, so skipped signals use up no pen.
        curve->setPen(curve_pen(index++));
        // `true` promises data already sorted by the parameter, which holds because k only rises,
        // and saves a sort.
        curve->data()->set(data, true);
        last_y = y;
        // Keeps the figures of the most strongly thinned curve, all three from the same one, so
        // the note is consistent.
        if (xy.stride > stride) {
            stride = xy.stride;
            pairs = xy.pairs;
            drawn = xy.points.size();
        }
    }
    // Null when all the others were binary; the axes then stay unlabelled. With several curves,
    // the Y label names the last one drawn.
    if (last_y != nullptr) {
        axes->axis(QCPAxis::atBottom)->setLabel(swap_ ? label(*last_y) : label(*x));
        axes->axis(QCPAxis::atLeft)->setLabel(swap_ ? label(*x) : label(*last_y));
    }
    if (stride > 1) {
        add_note(QStringLiteral("Long signals are thinned: one pair of samples in %1 is drawn "
                                "(%2 of %3).")
                     .arg(stride)
                     .arg(static_cast<qulonglong>(drawn))
                     .arg(pairs));
    }
    fit_axes();
}

} // namespace orv::dialogs
