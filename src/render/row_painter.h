#pragma once
// One signal's row drawn by the painter of its kind (GAnalog for analog signals, GDigital for
// binary ones) onto any QPainter. The view's cached row pixmaps, the screenshot picture and the
// printed pages all draw through here, so a row looks the same wherever it appears.

#include <QPixmap>
#include <QString>

#include "model/abstract_signal.h"
#include "render/g_analog.h"
#include "render/g_digital.h"
#include "render/graph_view.h"

class QPainter;

namespace orv::render {

class RowPainter {
public:
    // Paints the row of `sig` as `view` shows it, w x h pixels with its top-left corner at the
    // painter's origin and clipped to that rectangle, as on a row pixmap. Nothing is filled
    // under the row. The painter's state is restored afterwards; errors reach the caller.
    void render(QPainter& painter, const model::SignalPtr& sig, const GraphView& view, int w,
                int h);
    // A w x h pixmap filled white with the row on it. An error while painting is logged with its
    // trace and the pixmap is returned as far as it was painted.
    QPixmap mkpixmap(const model::SignalPtr& sig, const GraphView& view, int w, int h);

private:
    // The painter of the signal's kind, bound to the signal and the view.
    AbstractSignalGraph& bind(const model::SignalPtr& sig, const GraphView& view);

    GAnalog analog_;
    GDigital digital_;
};

// Writes a row's name with its baseline at (x, y), in the font and colour of the annotations
// ("Arial" 9 points, (0, 0, 100)).
void draw_row_name(QPainter& painter, const QString& name, int x, int y);

} // namespace orv::render
