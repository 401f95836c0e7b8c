#pragma once
// A time marker: a step and a note text.

#include <cmath>
#include <cstdint>
#include <string>

namespace orv::model {

struct Marker {
    Marker() = default;
    Marker(std::int64_t step_, std::string txt_)
        : step(step_)
        , txt(std::move(txt_)) {}
    // A fractional step is truncated toward zero.
    Marker(double step_, std::string txt_)
        : step(static_cast<std::int64_t>(std::trunc(step_)))
        , txt(std::move(txt_)) {}
    Marker(int step_, std::string txt_)
        : Marker(static_cast<std::int64_t>(step_), std::move(txt_)) {}

    std::int64_t step = 0;
    std::string txt;

    friend bool operator==(const Marker&, const Marker&) = default;
};

} // namespace orv::model
