#pragma once
// The common painter of one signal row: background, decoder backgrounds and texts, markers,
// annotations and the horizontal grid; the subclasses draw the trace (GAnalog, GDigital).
// A painter is bound to a signal and a view before each render and keeps nothing between
// renders.

#include <cstdint>
#include <functional>
#include <optional>

#include <QColor>
#include <QPixmap>

#include "model/abstract_signal.h"
#include "model/meta_info.h"
#include "render/common.h"
#include "render/graph_view.h"

class QPainter;

namespace orv::render {

QColor to_qcolor(const model::Color& c);

class AbstractSignalGraph {
public:
    AbstractSignalGraph() = default;
    virtual ~AbstractSignalGraph() = default;
    AbstractSignalGraph(const AbstractSignalGraph&) = delete;
    AbstractSignalGraph& operator=(const AbstractSignalGraph&) = delete;

    // Binds the painter to a signal and a view; pixperstep_x becomes 0.
    void gsigreset(model::SignalPtr sigobj, const GraphView* view);
    // A w x h pixmap filled white with the row painted on it. An error while painting is logged
    // and the pixmap is returned as far as it was painted.
    QPixmap mkpixmap(int w, int h);
    // Paints onto a painter the caller opened; w and h must be set. Errors reach the caller.
    void render(QPainter& painter);

    // 125 + (step - zoom_start) * pixperstep_x.
    double x_from_step(double step) const;
    std::int64_t zoom_start() const;
    std::int64_t zoom_end() const;
    QColor line_color() const;
    int line_thick() const;

    void paint_background(QPainter& painter);
    void paint_expected_background(QPainter& painter);
    void paint_expected_text(QPainter& painter);
    void paint_annotations(QPainter& painter);
    void paint_markers(QPainter& painter);
    void paint_local_markers(QPainter& painter);
    // The notes of the view's markers (a file's and the session's, the cell menu's and
    // plug-ins'), beside the top of their lines in the graph area; painted last, over the trace.
    void paint_marker_notes(QPainter& painter);
    void paint_horizontal_grid(QPainter& painter);

    // Full target size in pixels (value area included).
    int w = 0;
    int h = 0;
    double pixperstep_x = 0.0;
    double pixperstep_y = 0.0;

protected:
    // The trace and everything the subclass paints after the background.
    virtual void draw_me(QPainter& painter) = 0;

    const GraphView& view() const;
    model::AbstractSignal& sig() const;
    const model::SignalPtr& sigobj() const { return sigobj_; }
    // The compare and threshold highlights, when the signal carries them.
    void paint_compare(QPainter& painter);
    void paint_threshold(QPainter& painter);
    // A light hatch over the pixel columns [x_from, x_to) of the row: data still to come.
    void paint_incomplete(QPainter& painter, int x_from, int x_to) const;

private:
    void recompute_scales();

    model::SignalPtr sigobj_;
    const GraphView* view_ = nullptr;
    std::optional<QColor> _lastbrush;
};

} // namespace orv::render
