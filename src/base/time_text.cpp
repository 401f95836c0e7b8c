#include "base/time_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// t in whole milliseconds, rounded to the nearest from the exact value of t: the product
// t * 1000.0 is rounded itself and can fall just below the millisecond that t names (1.019 s,
// the time of step 1019 at 1 ms, gives 1018.9999999999999).
double rounded_milliseconds(double t) {
    if (std::fabs(t) < 1e15) {
        // printf rounds the exact binary value correctly to three decimals.
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", t);
        std::string digits(text);
        digits.erase(digits.find('.'), 1);
        return std::strtod(digits.c_str(), nullptr);
    }
    return std::nearbyint(t * 1000.0); // no fraction of a millisecond is left at this size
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
    const auto [secs, ms] = divmod(rounded_milliseconds(t), 1000.0);
    const auto [mins, s] = divmod(secs, 60.0);
    const auto [h, m] = divmod(mins, 60.0);
    return fmt::format(" {:02.0f}:{:02.0f}:{:02.0f}.{:03.0f} ", trunc0(h), trunc0(m), trunc0(s),
                       trunc0(ms));
}

} // namespace orv
