#pragma once
// What a painter reads from the view it draws for: the visible step window, the decoder display
// mode and the markers. The view implements it; screenshots and printing may supply their own.

#include <cstdint>
#include <vector>

#include "model/marker.h"
#include "render/common.h"

namespace orv::render {

class GraphView {
public:
    virtual ~GraphView() = default;
    virtual std::int64_t zoom_start() const = 0;
    virtual std::int64_t zoom_end() const = 0;
    virtual ProtoDecMode protodecoder() const = 0;
    // File markers and session markers.
    virtual const std::vector<model::Marker>& get_stepsmarkers() const = 0;
    virtual const std::vector<model::Marker>& get_stepsmarkers2() const = 0;
};

} // namespace orv::render
