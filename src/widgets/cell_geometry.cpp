#include "widgets/cell_geometry.h"

#include <cmath>

#include "model/asig.h"

namespace orv::widgets {

int row_height(model::AbstractSignal& sig, double min_height) {
    double height = 0;
    if (sig.isdigital()) {
        height = sig.compare() ? ROW_HEIGHT_BINARY_COMPARED : ROW_HEIGHT_BINARY;
    } else {
        // Counting stops past the limit, so a long signal costs only its first changes; one
        // read in order from its file counts what is read so far, and is flat only when that
        // was all of it.
        const auto& analog = static_cast<const model::Asig&>(sig);
        bool flat = sig.data_length() == 0;
        if (!flat) {
            const model::Asig::Changes changes = analog.count_readable_transitions(6);
            flat = changes.complete && changes.count < 5;
        }
        height = flat ? ROW_HEIGHT_ANALOG_FLAT : ROW_HEIGHT_ANALOG;
    }
    if (height < min_height) {
        height = min_height;
    }
    return static_cast<int>(std::ceil(height));
}

std::int64_t round_half_even(double x) {
    const double floor = std::floor(x);
    const double diff = x - floor;
    double r = floor;
    if (diff > 0.5) {
        r = floor + 1;
    } else if (diff == 0.5) {
        r = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
    }
    return static_cast<std::int64_t>(r);
}

std::int64_t step_from_x(double x, std::int64_t zoom_start, double pixperstep) {
    if (!(pixperstep > 0)) {
        return zoom_start;
    }
    const double step = static_cast<double>(zoom_start) + x / pixperstep;
    constexpr double limit = 9.0e18;
    if (!(std::abs(step) < limit)) {
        return zoom_start;
    }
    return round_half_even(step);
}

} // namespace orv::widgets
