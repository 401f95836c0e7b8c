#include "base/time_text.h"

#include <cmath>

#include <fmt/format.h>

#include "base/errors.h"

namespace orv {

namespace {

struct DivMod {
    double quotient;
    double remainder;
};

// Floor division with a remainder of the divisor's sign, as the split of a time needs it.
DivMod divmod(double x, double d) {
    const double q = std::floor(x / d);
    double r = std::fmod(x, d);
    if (r != 0.0 && ((r < 0.0) != (d < 0.0))) {
        r += d;
    }
    return {q, r};
}

// Truncation toward zero; adding 0.0 turns -0.0 into 0.0 so no minus sign is printed.
double trunc0(double x) {
    return std::trunc(x) + 0.0;
}

} // namespace

std::string seconds_to_str(double t) {
    if (!std::isfinite(t)) {
        throw ValueError("cannot convert float " + std::string(std::isnan(t) ? "NaN" : "infinity") +
                         " to integer");
    }
    const auto [secs, ms] = divmod(t * 1000.0, 1000.0);
    const auto [mins, s] = divmod(secs, 60.0);
    const auto [h, m] = divmod(mins, 60.0);
    return fmt::format(" {:02.0f}:{:02.0f}:{:02.0f}.{:03.0f} ", trunc0(h), trunc0(m), trunc0(s),
                       trunc0(ms));
}

} // namespace orv
