#pragma once
// The signals the widget benchmark and the manual test window show: analog signals (noisy
// sine waves of different frequencies with a missing stretch) and binary signals (random
// pulse trains), all of one length, from fixed seeds.

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/asig.h"
#include "model/bsig.h"
#include "model/signal_container.h"

namespace orv::bench {

inline model::AsigPtr make_analog(int index, std::int64_t steps) {
    std::vector<double> v(static_cast<std::size_t>(steps));
    std::mt19937_64 rng(1000 + static_cast<unsigned>(index));
    std::normal_distribution<double> noise(0.0, 0.05);
    const double cycles = 3.0 + 4.0 * index;
    const double amplitude = 1.0 + index;
    for (std::int64_t i = 0; i < steps; ++i) {
        const double phase =
            2 * M_PI * cycles * static_cast<double>(i) / static_cast<double>(steps);
        v[static_cast<std::size_t>(i)] = amplitude * std::sin(phase) + noise(rng);
    }
    // A missing stretch of 1 % somewhere in the middle.
    const std::int64_t gap = steps * (30 + 4 * index) / 100;
    for (std::int64_t i = gap; i < gap + steps / 100; ++i) {
        v[static_cast<std::size_t>(i)] = std::numeric_limits<double>::quiet_NaN();
    }
    auto sig = model::Asig::create(steps, std::move(v), "analog" + std::to_string(index),
                                   "sine " + std::to_string(static_cast<int>(cycles)) + " cycles",
                                   model::SamplePeriod(10, "us"));
    sig->info().set_unit("V");
    return sig;
}

inline model::BsigPtr make_binary(int index, std::int64_t steps, std::int64_t transitions) {
    model::Transitions data;
    data.reserve(static_cast<std::size_t>(transitions));
    std::mt19937_64 rng(2000 + static_cast<unsigned>(index));
    // Random gaps averaging steps / transitions.
    const double mean = static_cast<double>(steps) / static_cast<double>(transitions);
    std::uniform_real_distribution<double> gap(0.2 * mean, 1.8 * mean);
    double at = 0;
    bool level = false;
    while (static_cast<std::int64_t>(data.size()) < transitions) {
        const auto step = static_cast<std::int64_t>(at);
        if (step >= steps) {
            break;
        }
        if (data.empty() || step > data.back().step) {
            data.push_back({step, model::Level(level ? 1 : 0)});
            level = !level;
        }
        at += gap(rng);
    }
    return model::Bsig::create(steps, std::move(data), "binary" + std::to_string(index), "pulses",
                               model::SamplePeriod(10, "us"));
}

// `analog` analog and `binary` binary signals, interleaved (analog first), with three file
// markers.
inline model::SignalContainer make_container(int analog, int binary, std::int64_t steps,
                                             std::int64_t transitions) {
    model::SignalContainer c;
    for (int i = 0; i < std::max(analog, binary); ++i) {
        if (i < analog) {
            c.add_signal(make_analog(i, steps));
        }
        if (i < binary) {
            c.add_signal(make_binary(i, steps, transitions));
        }
    }
    c.add_stepsmarker(steps / 5, "first");
    c.add_stepsmarker(steps / 2, "second");
    c.add_stepsmarker(steps * 4 / 5, "third");
    return c;
}

} // namespace orv::bench
