#pragma once
// The view the painters see while printing: every step of the signal being drawn, no decoder
// display and no file or session markers (a signal's own local markers are still drawn).

#include <cstdint>
#include <vector>

#include "render/graph_view.h"

namespace orv::render {

class PrintView : public GraphView {
public:
    std::int64_t zoom_start() const override { return 0; }
    // Set to each signal's length before it is drawn.
    std::int64_t zoom_end() const override { return zoom_end_; }
    void set_zoom_end(std::int64_t steps) { zoom_end_ = steps; }
    ProtoDecMode protodecoder() const override { return ProtoDecMode::NONE; }
    const std::vector<model::Marker>& get_stepsmarkers() const override { return none_; }
    const std::vector<model::Marker>& get_stepsmarkers2() const override { return none_; }

private:
    std::int64_t zoom_end_ = 0;
    std::vector<model::Marker> none_;
};

} // namespace orv::render
