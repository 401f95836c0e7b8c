/*
 * Turns an analog signal's samples into a list of level changes and hands it to the Highlight base
 * for display.
 */
#include "render/threshold.h"

namespace orv::render {

Threshold::Threshold(const model::SignalPtr& sig)
    : Highlight(sig) {
    if (sig) {
        const model::MinMax r = sig->get_min_and_max();
        threshold = r.min + 0.9 * (r.max - r.min);
    }
}

void Threshold::mktreshold(std::span<const double> samples) {
    int active = 3;
    int idle = 0;
    if (polarity == 1) {
        std::swap(active, idle);
    }
    model::Transitions out;
    int last = -1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A missing sample is never greater than the level.
        const int level = samples[i] > threshold ? active : idle;
        // last starts at -1, which neither level equals, so sample 0 always opens the list: levels
        // 0, 0, 3, 3, 0 give entries at 0, 2 and 4.
        if (level != last) {
            out.push_back({static_cast<std::int64_t>(i), model::Level(level)});
            last = level;
        }
    }
    set_data(std::move(out));
}

} // namespace orv::render
