// Canvases for large pictures: laid out as QImage lays out its own images, whatever their size
// and format, and usable like them (painting, copies that outlive the original).
#include "render/canvas.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace orv::render {
namespace {

TEST(Canvas, LaidOutAndPaintedLikeAPlainImage) {
    const struct Case {
        const char* what;
        QSize size;
        QImage::Format format;
    } cases[] = {
        {"small: a plain image", {30, 20}, QImage::Format_RGB32},
        {"large", {4000, 1000}, QImage::Format_RGB32},
        {"large with padded lines", {3001, 4000}, QImage::Format_Grayscale8},
        {"large with alpha", {2049, 1500}, QImage::Format_ARGB32_Premultiplied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage canvas = make_canvas(c.size, c.format);
        const QImage plain(c.size, c.format);
        ASSERT_FALSE(canvas.isNull());
        EXPECT_EQ(canvas.size(), c.size);
        EXPECT_EQ(canvas.format(), c.format);
        EXPECT_EQ(canvas.bytesPerLine(), plain.bytesPerLine());
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            painter.fillRect(c.size.width() - 2, c.size.height() - 2, 2, 2, Qt::black);
        }
        // A copy keeps the pixels when the canvas itself is gone.
        const QImage copy = canvas;
        canvas = QImage();
        const int right = c.size.width() - 1;
        const int bottom = c.size.height() - 1;
        EXPECT_EQ(QColor(copy.pixel(right, bottom)), QColor(Qt::black));
        EXPECT_EQ(QColor(copy.pixel(right - 2, bottom)), QColor(Qt::white));
        EXPECT_EQ(QColor(copy.pixel(0, 0)), QColor(Qt::white));
    }
}

TEST(Canvas, ImpossibleSizesGiveANullImage) {
    EXPECT_TRUE(make_canvas({0, 10}, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(make_canvas({10, -1}, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(make_canvas({10, 10}, QImage::Format_Invalid).isNull());
}

} // namespace
} // namespace orv::render
