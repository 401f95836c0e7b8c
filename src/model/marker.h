#pragma once
// A time marker: a step and a note text.

#include <cstdint>
#include <string>

#include "base/errors.h"
#include "base/num_text.h"

namespace orv::model {

// A fractional step truncated toward zero. NaN, the infinities and numbers beyond the 64-bit
// step range have no step: ValueError.
inline std::int64_t truncated_step(double step) {
    // 2^63 as a double: every double strictly between -2^63 and 2^63 truncates into range.
    constexpr double limit = 9223372036854775808.0;
    if (!(step > -limit && step < limit)) {
        throw ValueError("cannot convert float " + repr_double(step) + " to a step");
    }
    return static_cast<std::int64_t>(step);
}

struct Marker {
    Marker() = default;
    Marker(std::int64_t step_, std::string txt_)
        : step(step_)
        , txt(std::move(txt_)) {}
    // A fractional step is truncated toward zero; a step that is no number is a ValueError.
    Marker(double step_, std::string txt_)
        : step(truncated_step(step_))
        , txt(std::move(txt_)) {}
    Marker(int step_, std::string txt_)
        : Marker(static_cast<std::int64_t>(step_), std::move(txt_)) {}

    std::int64_t step = 0;
    std::string txt;

    friend bool operator==(const Marker&, const Marker&) = default;
};

} // namespace orv::model
