#include "widgets/ruler_math.h"

#include <cmath>

#include "base/num_text.h"

namespace orv::widgets {

int ruler_hue(double period_value) {
    double p = period_value;
    // The multiplying rule never ends for 0 or less; such a view has no signals to tell apart.
    if (!(p > 0) || std::isinf(p)) {
        p = 0;
    }
    while (p > 0 && p < 20) {
        p *= 100;
    }
    return static_cast<int>(std::trunc(20 + 2 * std::fmod(p, 170.0)));
}

std::string tick_label(double seconds) {
    std::string text = repr_double(seconds);
    if (text.size() > 2 && text.ends_with(".0")) {
        text.resize(text.size() - 2);
    }
    return text;
}

} // namespace orv::widgets
