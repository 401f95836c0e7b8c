// Printed pages: the layout of rows on pages (one rule for counting and drawing), the drawn
// page, and a print to a PDF file.
#include <cmath>
#include <string>
#include <vector>

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "model/asig.h"
#include "model/bsig.h"
#include "render/document.h"
#include "render_fixture.h"
#include "support/pdf_pages.h"

namespace orv::render {
namespace {

// One signal per letter: A analog with a trace, a analog constant, B binary with a transition,
// b binary constant. Every signal is 1000 steps long.
std::vector<model::SignalPtr> make_signals(const std::string& kinds) {
    std::vector<model::SignalPtr> out;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const std::string name = std::string(1, kinds[i]) + std::to_string(i);
        switch (kinds[i]) {
        case 'A': {
            std::vector<double> v(1000);
            for (std::size_t k = 0; k < v.size(); ++k) {
                v[k] = std::sin(static_cast<double>(k) / 50.0);
            }
            out.push_back(model::Asig::create(std::nullopt, std::move(v), name));
            break;
        }
        case 'a':
            out.push_back(model::Asig::create(std::nullopt, std::vector<double>(1000, 2.0), name));
            break;
        case 'B':
            out.push_back(model::Bsig::create(1000, model::Transitions{{0, 0}, {400, 1}}, name));
            break;
        default:
            out.push_back(model::Bsig::create(1000, model::Transitions{{0, 1}}, name));
            break;
        }
    }
    return out;
}

// The row heights of each page.
std::vector<std::vector<int>> heights(const Document& doc) {
    std::vector<std::vector<int>> out;
    for (const Page& page : doc.pagelst) {
        out.emplace_back();
        for (const Page::Row& row : page.siglst) {
            out.back().push_back(row.h);
        }
    }
    return out;
}

TEST(Document, LaysOutRowsSoThatEachLiesFullyOnItsPage) {
    using H = std::vector<std::vector<int>>;
    const struct Case {
        const char* what;
        std::string kinds;
        int page_h;
        H expected;
    } cases[] = {
        {"only constant signals: one page, no rows", "aabb", 1100, H{{}}},
        {"three analog rows per page", "AAAAAAA", 1060, H{{300, 300, 300}, {300, 300, 300}, {300}}},
        // 25 + 9 x (35 + 80) = 1060: nine binary rows fill the page exactly.
        {"binary rows up to the exact bottom", "BBBBBBBBBB", 1060,
         H{{80, 80, 80, 80, 80, 80, 80, 80, 80}, {80}}},
        {"one pixel less: one row fewer", "BBBBBBBBBB", 1059,
         H{{80, 80, 80, 80, 80, 80, 80, 80}, {80, 80}}},
        // Counting heights only would put 13 rows on a 1100-pixel page, drawn down to 1520.
        {"many binary rows", "BBBBBBBBBBBBB", 1100,
         H{{80, 80, 80, 80, 80, 80, 80, 80, 80}, {80, 80, 80, 80}}},
        {"constant signals are left out", "AaBbA", 1100, H{{300, 80, 300}}},
        {"a row that does not fit starts the next page", "BAAB", 800, H{{80, 300}, {300, 80}}},
        // 25 + 35 + 300 > 200: the analog row gets a page of its own, 140 high.
        {"a signal taller than an empty page", "BAB", 200, H{{80}, {140}, {80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Document doc(make_signals(c.kinds), 800, c.page_h);
        EXPECT_EQ(heights(doc), c.expected);
        const int total = static_cast<int>(doc.pagelst.size());
        for (int i = 0; i < total; ++i) {
            const Page& page = doc.pagelst[static_cast<std::size_t>(i)];
            EXPECT_EQ(page.pagenumber, QStringLiteral("page: %1 / %2").arg(i + 1).arg(total));
            int y = PRINT_TOP;
            for (const Page::Row& row : page.siglst) {
                EXPECT_EQ(row.y, y) << row.sig->name();
                EXPECT_LE(row.y + row.h + PRINT_GAP, c.page_h) << row.sig->name();
                y += row.h + PRINT_GAP;
            }
        }
    }
}

TEST(Document, ThreePagesAreNumberedOneToThree) {
    const Document doc(make_signals("AAAAAAA"), 800, 1060);
    ASSERT_EQ(doc.pagelst.size(), 3u);
    EXPECT_EQ(doc.pagelst[0].pagenumber, "page: 1 / 3");
    EXPECT_EQ(doc.pagelst[1].pagenumber, "page: 2 / 3");
    EXPECT_EQ(doc.pagelst[2].pagenumber, "page: 3 / 3");
}

// Rows are drawn where they were laid out: nothing below the last row, every row across the
// whole width of the page, and the page number and the names are on the page.
TEST(Document, DrawnPageKeepsInsideItsRows) {
    constexpr int kW = 700;
    constexpr int kH = 1100;
    const Document doc(make_signals("BBBBBBBBBBBBB"), kW, kH);
    const Page& page = doc.pagelst.at(0);
    QImage img(kW, kH, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        // As the names of a previous page leave it.
        painter.setPen(QColor(0, 0, 100));
        page.printpage(painter);
    }
    const Page::Row& last = page.siglst.back();
    const int bottom = last.y + last.h;
    EXPECT_FALSE(test::any_pixel(img, 0, bottom, kW - 1, kH - 1, QColor(Qt::black)));
    for (int y = bottom; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            ASSERT_EQ(img.pixel(x, y), QColor(Qt::white).rgba()) << x << "," << y;
        }
    }
    EXPECT_EQ(page.row_width(), kW);
    // The last row's trace: low before step 400, high after it up to the page's right edge,
    // where the row's last column is drawn as the columns before it.
    EXPECT_EQ(test::at(img, 200, last.y + last.h - 3), QColor(Qt::black));
    int drawn = 0;
    for (int y = last.y; y < last.y + last.h; ++y) {
        const bool edge = img.pixel(kW - 1, y) != QColor(Qt::white).rgba();
        EXPECT_EQ(edge, img.pixel(kW - 50, y) != QColor(Qt::white).rgba()) << y;
        drawn += edge;
    }
    EXPECT_GE(drawn, 2) << "the high level and the frame's bottom line";
    // The page number near the top left, in black on every page, and the name in the row.
    EXPECT_TRUE(test::any_pixel(img, 10, 0, 60, 12, QColor(Qt::black)));
    EXPECT_TRUE(test::any_pixel(img, 50, last.y + 20, 80, last.y + 31, QColor(0, 0, 100)));
}

// The layout uses the printable area (inside the margins), so the drawing is neither shifted
// by the margins nor clipped; the pages come out as laid out.
TEST(Document, PrintsTheLaidOutPagesOnThePrintableArea) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("out.pdf");
    QPdfWriter writer(path);
    writer.setResolution(96);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 30, 20, 30), QPageLayout::Millimeter));
    const Document doc(make_signals("AAAABBBBBBBBBBBa"), writer);
    const QRect printable = writer.pageLayout().paintRectPixels(96);
    ASSERT_LT(printable.height(), writer.pageLayout().fullRectPixels(96).height());
    EXPECT_EQ(doc.pagelst.at(0).w, printable.width());
    EXPECT_EQ(doc.pagelst.at(0).h, printable.height());
    doc.print(writer);
    EXPECT_GT(QFile(path).size(), 0);
    EXPECT_EQ(orv::test::pdf_pages(path), static_cast<int>(doc.pagelst.size()));
    EXPECT_GE(doc.pagelst.size(), 3u);
}

} // namespace
} // namespace orv::render
