#pragma once
// Where an analog signal's samples lie above (polarity 0) or not above (polarity 1) a level:
// shown magenta (level 3). Driven by the threshold dialog.

#include <span>

#include "model/abstract_signal.h"
#include "render/highlight.h"

namespace orv::render {

class Threshold : public Highlight {
public:
    // The level starts at min + 0.9 * (max - min) of the signal's range.
    explicit Threshold(const model::SignalPtr& sig);

    // Recomputes the ranges from the samples and enables the highlight.
    void mktreshold(std::span<const double> samples);

    double threshold = 0.0;
    int polarity = 0;
    // Display choices kept for the threshold dialog; painting does not use them.
    bool mark_horiz = false;
    bool mark_verti = false;
    bool hightlight = false;
};

} // namespace orv::render
