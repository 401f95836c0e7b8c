/*
 * Fills an analog signal's existing samples with computed curves or a fixed castle outline. Each
 * generator writes straight through the span from get_data() and calls taint() once its last
 * sample is written, because the signal cannot notice writes through a span. Values that would
 * fall past the stored samples are dropped, and two of the generators log how many. Two also add
 * annotations, so calling them again adds those again.
 */
#include "model/demo_data.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/log.h"
#include "model/asig.h"

namespace orv::model {

namespace {

// The castle outline: 369 values between 0 and 6.
std::vector<double> castle_outline() {
    std::vector<double> v;
    v.reserve(369);
    // rise
    for (int k = 0; k < 4; ++k) {
        v.push_back(1.25 * k);
    }
    // first tower: 5.0 up to 6.0 by 0.05, back down to 5.05
    for (int k = 0; k <= 20; ++k) {
        v.push_back(5.0 + 0.05 * k);
    }
    // Runs from 19 down to 1, so neither the peak 6.0 nor the foot 5.0 appears a second time.
    for (int k = 19; k >= 1; --k) {
        v.push_back(5.0 + 0.05 * k);
    }
    // wall
    v.insert(v.end(), 185, 4.0);
    // second tower: 5.0 up to 5.5 by 0.025, back down to 5.025
    for (int k = 0; k <= 20; ++k) {
        v.push_back(5.0 + 0.025 * k);
    }
    for (int k = 19; k >= 1; --k) {
        v.push_back(5.0 + 0.025 * k);
    }
    // slope 4.2 down to 3.8, two decimals
    for (int k = 0; k < 60; ++k) {
        // Dividing by 59, not 60, makes the last of the 60 values land on 3.8.
        v.push_back(std::round((4.2 - 0.4 * k / 59.0) * 100.0) / 100.0);
    }
    // last tower: 4.5 up to 5.2, down to 4.25
    for (int k = 0; k <= 20; ++k) {
        v.push_back(4.5 + 0.035 * k);
    }
    for (int k = 1; k <= 19; ++k) {
        v.push_back(5.2 - 0.05 * k);
    }
    return v;
}

} // namespace

void set_demo_data(Asig& sig) {
    sig.info().add_annotation(MyAnn{1000.0, 35.0, std::string(DEMO_WEB_ADDRESS)});
    const std::span<double> s = sig.get_data();
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double x = static_cast<double>(i);
        const double value = 0.2 * x * std::sin(x / 100.0);
        // Only the upper side is clipped; the negative swings keep their full, growing depth.
        s[i] = value > 160.0 ? 160.0 : value;
    }
    sig.taint();
}

void set_demo_sinus(Asig& sig) {
    const std::span<double> s = sig.get_data();
    // A negative step count is raised to 0 before the cast, which would otherwise turn it into a
    // huge unsigned number.
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(sig.get_nbsteps(), 0));
    const std::size_t count = std::min(n, s.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i);
        const double sn = std::sin((x + x * x / 1000.0) / 100.0);
        // The absolute value plus 15 keeps the argument at 15 or more, so the logarithm is always
        // defined.
        s[i] = std::log10(std::fabs(-25.0 + 40.0 * sn) + 15.0);
    }
    // Overwrites what the first loop stored from sample 50 on; with 50 samples or fewer it does
    // nothing.
    for (std::size_t i = 50; i < count; ++i) {
        const double x = static_cast<double>(i);
        s[i] = std::sin((x + x / 1000.0) / 100.0);
    }
    if (count < n) {
        log::get("demo")->debug("set_demo_sinus: {} steps beyond the stored samples skipped",
                                n - count);
    }
    sig.taint();
}

void set_demo_data_bratislava(Asig& sig) {
    sig.info().add_annotation(MyAnn{8000.0, 60.0, "Bratislava\ncastle"});
    sig.info().add_annotation(MyAnn{47000.0, 35.0, std::string(DEMO_WEB_ADDRESS)});
    const std::vector<double> outline = castle_outline();
    const std::span<double> s = sig.get_data();
    std::size_t skipped = 0;
    for (std::size_t k = 0; k < outline.size(); ++k) {
        // A signal of 100 samples takes the first 50 outline values and skips the other 319.
        // Samples before 50 and after 418 keep their old content.
        const std::size_t i = 50 + k;
        if (i < s.size()) {
            s[i] = outline[k];
        } else {
            ++skipped;
        }
    }
    if (skipped > 0) {
        log::get("demo")->debug(
            "set_demo_data_bratislava: {} values beyond the end of the signal skipped", skipped);
    }
    sig.taint();
}

} // namespace orv::model
