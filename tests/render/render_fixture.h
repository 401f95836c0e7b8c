#pragma once
// A view double for the painters and helpers to render a signal and read pixels.

#include <cstdint>
#include <vector>

#include <QColor>
#include <QImage>

#include "model/marker.h"
#include "render/abstract_signal_graph.h"
#include "render/graph_view.h"

namespace orv::render::test {

struct FakeView : GraphView {
    std::int64_t zs = 0;
    std::int64_t ze = 0;
    ProtoDecMode mode = ProtoDecMode::NONE;
    std::vector<model::Marker> file_markers;
    std::vector<model::Marker> session_markers;

    std::int64_t zoom_start() const override { return zs; }
    std::int64_t zoom_end() const override { return ze; }
    ProtoDecMode protodecoder() const override { return mode; }
    const std::vector<model::Marker>& get_stepsmarkers() const override { return file_markers; }
    const std::vector<model::Marker>& get_stepsmarkers2() const override { return session_markers; }
};

inline QImage draw(AbstractSignalGraph& painter, const model::SignalPtr& sig, const GraphView& view,
                   int w, int h) {
    painter.gsigreset(sig, &view);
    return painter.mkpixmap(w, h).toImage().convertToFormat(QImage::Format_ARGB32);
}

inline QColor at(const QImage& img, int x, int y) {
    return QColor::fromRgba(img.pixel(x, y));
}

// Whether any pixel of the rectangle has the colour (exactly).
inline bool any_pixel(const QImage& img, int x0, int y0, int x1, int y1, const QColor& c) {
    for (int y = std::max(0, y0); y <= std::min(img.height() - 1, y1); ++y) {
        for (int x = std::max(0, x0); x <= std::min(img.width() - 1, x1); ++x) {
            if (img.pixel(x, y) == c.rgba()) {
                return true;
            }
        }
    }
    return false;
}

// Whether any pixel of the rectangle is reddish: what the red sample dots leave, blended over
// white or over the trace.
inline bool any_red_dot(const QImage& img, int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y <= std::min(img.height() - 1, y1); ++y) {
        for (int x = std::max(0, x0); x <= std::min(img.width() - 1, x1); ++x) {
            const QColor c = at(img, x, y);
            if (c.red() > 150 && c.green() < 80 && c.blue() < 80) {
                return true;
            }
        }
    }
    return false;
}

// White blended with a colour of the given alpha, as painted over a white background.
inline QColor over_white(const QColor& c) {
    const double a = c.alpha() / 255.0;
    const auto mix = [a](int v) { return static_cast<int>(255 * (1 - a) + v * a + 0.5); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

inline bool near(const QColor& a, const QColor& b, int tol = 2) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

} // namespace orv::render::test
