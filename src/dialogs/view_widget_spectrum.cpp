/*
 * Computes a spectrum per signal and draws it as a curve over frequency. spectrum_of() reports a
 * signal it cannot transform through the `problem` text, so draw() can note it and go on with the
 * next one. A usable result is wrapped in a new analog signal, which lets the curve code for
 * sampled signals serve here too.
 */
#include "dialogs/view_widget_spectrum.h"

#include <cmath>
#include <limits>
#include <optional>

#include "base/errors.h"
#include "base/log.h"
#include "dialogs/plot_tool_bar.h"
#include "dialogs/qcp.h"
#include "model/asig.h"
#include "render/plot_curves.h"
#include "render/spectrum.h"

namespace orv::dialogs {

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return log::get("plot");
}

// The spectrum of one signal, or why it has none.
render::Spectrum spectrum_of(const model::AbstractSignal& sig) {
    // The cast doubles as the type test: whatever is not an Asig is reported as binary.
    const auto* asig = dynamic_cast<const model::Asig*>(&sig);
    if (asig == nullptr) {
        return {0.0, {}, "a binary signal has no samples to transform"};
    }
    double rate = 0.0;
    try {
        // Caught here because the exception would otherwise leave draw() and lose the remaining
        // curves.
        rate = sig.period().samples_per_second();
    } catch (const ZeroDivisionError&) {
        rate = 0.0; // a period of 0: magnitude_spectrum says so
    }
    return render::magnitude_spectrum(asig->get_data(), rate);
}

} // namespace

ViewWidget_spectrum::ViewWidget_spectrum(QWidget* parent, const std::vector<model::SignalPtr>& xsig,
                                         const QString& title)
    : AbstractViewWidget(parent, title)
    , xsig_(hold(xsig)) {
    toolbar->set_home([this] { fit_curves(); });
    refresh();
}

void ViewWidget_spectrum::draw() {
    QCPAxisRect* axes = add_axes(0);
    QCPLegend* legend = add_legend(axes);
    axes->axis(QCPAxis::atBottom)->setLabel(QStringLiteral("[Hz]"));
    axes->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("[dB]"));
    for (const model::SignalPtr& sig : alive(xsig_)) {
        QCPGraph* graph = add_graph(axes, QString::fromStdString(render::get_label(*sig)), legend);
        render::Spectrum spectrum = spectrum_of(*sig);
        if (!spectrum.problem.empty()) {
            logger()->info("no spectrum of {}: {}", sig->name(), spectrum.problem);
            add_note(QStringLiteral("No spectrum of %1: %2")
                         .arg(QString::fromStdString(sig->name()),
                              QString::fromStdString(spectrum.problem)));
            continue;
        }
        // A bin of magnitude 0 has no decibel value: as NaN it is left out of the curve.
        for (double& db : spectrum.db) {
            if (!std::isfinite(db)) {
                db = std::numeric_limits<double>::quiet_NaN();
            }
        }
        // The bin width takes the place of the sample period: at 0.5 Hz, bin 100 stands for 50 Hz.
        // The decibel values are moved out, so spectrum.db must not be read afterwards.
        follow_owned(graph, model::Asig::create(std::nullopt, std::move(spectrum.db), sig->name()),
                     spectrum.bin_width);
    }
    fit_curves();
}

} // namespace orv::dialogs
