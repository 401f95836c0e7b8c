#pragma once
// Blank images for large pictures. Filling tens of megabytes of fresh memory is dominated by
// the page faults of its first touch; on Linux the memory of a large canvas is asked for in
// huge pages (where the system grants them on request), which makes a fresh picture many times
// quicker to fill. Elsewhere, and whenever that fails, the canvas is a plain QImage.

#include <QImage>
#include <QSize>

namespace orv::render {

// A w x h image of the format (contents undefined); a null image when the memory cannot be had.
QImage make_canvas(QSize size, QImage::Format format);

} // namespace orv::render
