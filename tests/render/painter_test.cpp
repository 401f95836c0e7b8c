// Pixel checks of the row painters at chosen points.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <QPainter>

#include <gtest/gtest.h>

#include "model/asig.h"
#include "model/bsig.h"
#include "render/g_analog.h"
#include "render/g_digital.h"
#include "render/highlight.h"
#include "render/row_painter.h"
#include "render_fixture.h"
#include "support/log_capture.h"

namespace orv::render {
namespace {

using test::any_pixel;
using test::any_red_dot;
using test::at;
using test::draw;
using test::FakeView;
using test::near;
using test::over_white;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QColor kBlue(10, 10, 200); // default colour of binary traces
const QColor kTrace(10, 25, 10); // default colour of analog traces
const QColor kRed4(250, 30, 30);
const QColor kMissing(250, 120, 150, 150);

model::BsigPtr bsig(model::Transitions t, std::int64_t n = 100) {
    return model::Bsig::create(n, std::move(t), "b");
}

model::AsigPtr asig(std::vector<double> v) {
    return model::Asig::create(std::nullopt, std::move(v), "a");
}

TEST(GDigital, RunsEdgesAndDotsOfThreeTransitions) {
    GDigital painter;
    FakeView view;
    view.ze = 30;
    // 300-pixel graph area over 30 steps: 10 pixels per step. Levels in a 27-pixel row: high
    // y = 9, low y = 24.
    const QImage img = draw(painter, bsig({{0, 0}, {10, 1}, {20, 0}}), view, 425, 27);
    EXPECT_EQ(at(img, 175, 24), QColor(Qt::black)) << "low run 125-225";
    EXPECT_EQ(at(img, 225, 16), kBlue) << "rising edge at 225";
    EXPECT_EQ(at(img, 275, 9), kBlue) << "high run 225-325";
    EXPECT_EQ(at(img, 275, 24), QColor(Qt::white));
    EXPECT_EQ(at(img, 325, 16), kBlue) << "falling edge at 325";
    EXPECT_EQ(at(img, 420, 24), QColor(Qt::black)) << "low run to the right edge";
    EXPECT_TRUE(any_pixel(img, 123, 22, 126, 25, kRed4)) << "dot at 125 on the low level";
    EXPECT_TRUE(any_pixel(img, 223, 7, 226, 10, kRed4)) << "dot at 225 on the high level";
    EXPECT_TRUE(any_pixel(img, 323, 22, 326, 25, kRed4)) << "dot at 325 on the low level";
    EXPECT_FALSE(any_pixel(img, 150, 0, 200, 26, kRed4));

    view.ze = 3000; // 0.1 pixel per step: no dots
    const QImage far = draw(painter, bsig({{0, 0}, {10, 1}, {20, 0}}, 5000), view, 425, 27);
    EXPECT_FALSE(any_pixel(far, 0, 0, 424, 26, kRed4));
}

TEST(GDigital, LevelTwoMissingStretchesAndTheValueArea) {
    GDigital painter;
    FakeView view;
    view.ze = 100; // 3 pixels per step on a 300-pixel graph area
    // A 2 is drawn like a 1. NaN at 50 and 1 again at 60: a pink mark at x(50), no run inside
    // the stretch, a recovery dot on the high level at x(60).
    const QImage img = draw(painter, bsig({{0, 2}, {50, kNaN}, {60, 1}, {80, 0}}), view, 425, 27);
    EXPECT_EQ(at(img, 200, 9), kBlue) << "high run of the 2";
    EXPECT_TRUE(near(at(img, 275, 2), over_white(kMissing))) << "missing mark at x(50)";
    EXPECT_EQ(at(img, 290, 9), QColor(Qt::white)) << "no run inside the missing stretch";
    EXPECT_EQ(at(img, 290, 24), QColor(Qt::white));
    EXPECT_TRUE(any_pixel(img, 303, 7, 306, 10, kRed4)) << "recovery dot at x(60)";
    // A run that began before the window is washed out in the value area.
    view.zs = 20;
    view.ze = 120;
    const QImage shifted = draw(painter, bsig({{0, 1}, {50, 0}}, 200), view, 425, 27);
    EXPECT_EQ(at(shifted, 130, 9), kBlue);
    EXPECT_NE(at(shifted, 60, 9), kBlue);
}

TEST(GDigital, ComparedSignalIsDrawn19PixelsHigher) {
    GDigital painter;
    FakeView view;
    view.ze = 30;
    auto own = bsig({{0, 0}});
    auto other = bsig({{0, 1}});
    own->setcmp_sigobj(other);
    const QImage img = draw(painter, own, view, 425, 50);
    EXPECT_EQ(at(img, 200, 47), QColor(Qt::black)) << "own low level";
    EXPECT_EQ(at(img, 200, 13), kBlue) << "compared high level 19 pixels up";
}

TEST(GDigital, MergedColumnStrokesGiveTheSamePixelsAsDrawingEveryTransition) {
    // Dense random transitions: bursts of many per column, missing stretches, 2s, repeated
    // steps; windows from full zoom down to several pixels per step.
    std::mt19937_64 rng(99);
    const double levels[] = {0, 1, 1, 0, 2, kNaN};
    model::Transitions t;
    std::int64_t step = 0;
    for (int i = 0; i < 60000; ++i) {
        t.push_back({step, model::Level(levels[rng() % 6])});
        step += static_cast<std::int64_t>(rng() % 4 == 0 ? rng() % 40 : rng() % 2);
    }
    const auto sig = bsig(std::move(t), step + 10);
    auto other = bsig({{0, 1}, {500, 0}, {501, 1}, {502, 0}}, step + 10);
    sig->setcmp_sigobj(other);
    GDigital painter;
    FakeView view;
    const std::pair<std::int64_t, std::int64_t> windows[] = {
        {0, step}, {1000, 60000}, {5000, 5400}, {20000, 20060}, {0, 3}};
    for (const auto& [zs, ze] : windows) {
        view.zs = zs;
        view.ze = ze;
        for (int h : {27, 50}) {
            painter.merge_column_strokes = true;
            const QImage merged = draw(painter, sig, view, 725, h);
            painter.merge_column_strokes = false;
            const QImage plain = draw(painter, sig, view, 725, h);
            EXPECT_TRUE(merged == plain) << "window " << zs << ".." << ze << " height " << h;
        }
    }
    // The merge must not hide anything: a burst still shows both levels and its edges.
    view.zs = 0;
    view.ze = step;
    painter.merge_column_strokes = true;
    const QImage img = draw(painter, sig, view, 725, 27);
    EXPECT_TRUE(any_pixel(img, 125, 9, 724, 9, kBlue));
    EXPECT_TRUE(any_pixel(img, 125, 24, 724, 24, QColor(Qt::black)));
}

TEST(GAnalog, SimplePathFromHalfAPixelPerStep) {
    // A valid sample followed by a missing one gets a red dot on the simple path only.
    std::vector<double> v(300);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<double>(i % 7);
    }
    v[101] = kNaN;
    GAnalog painter;
    FakeView view;
    view.ze = 200; // 100 pixels over 200 steps: exactly 0.5
    const QImage simple = draw(painter, asig(v), view, 225, 100);
    EXPECT_TRUE(any_red_dot(simple, 170, 0, 180, 99));
    view.ze = 201; // just below 0.5: decimated, no dots at all
    const QImage decimated = draw(painter, asig(v), view, 225, 100);
    EXPECT_FALSE(any_red_dot(decimated, 125, 0, 224, 99));
    // Both paths mark the missing sample over the full height.
    EXPECT_TRUE(near(at(simple, 175, 2), over_white(kMissing)));
    EXPECT_TRUE(near(at(decimated, 175, 2), over_white(kMissing)))
        << at(decimated, 175, 2).name().toStdString() << " "
        << at(decimated, 174, 2).name().toStdString() << " "
        << at(decimated, 176, 2).name().toStdString();
}

TEST(GAnalog, ASignalShorterThanTheWindowIsDrawnUpToItsLastSample) {
    // A file's step count may lie beyond a signal's samples: 100 samples in a window of 1000
    // steps over 100 columns (10 steps a column) fill the first 10 columns, and nothing fails.
    std::vector<double> v(100);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<double>(i % 2); // every column spans 0 ... 1
    }
    GAnalog painter;
    FakeView view;
    orv::test::LogCapture logs;
    for (const std::int64_t start : {0, 95, 100, 500}) {
        SCOPED_TRACE(start);
        view.zs = start;
        view.ze = start + 1000;
        const QImage img = draw(painter, asig(v), view, 225, 100);
        const int columns = start >= 100 ? 0 : static_cast<int>((100 - start + 9) / 10);
        if (columns > 0) {
            EXPECT_TRUE(any_pixel(img, 125, 0, 125 + columns - 1, 99, kTrace));
        }
        EXPECT_FALSE(any_pixel(img, 125 + columns, 0, 224, 99, kTrace));
    }
    EXPECT_TRUE(logs.records().empty()) << logs.records().front().message;
}

TEST(AbstractSignalGraph, FailedPaintingLeavesAWhiteRowAndLogsTheErrorWithItsTrace) {
    const auto sig = asig({1, 2, 3});
    GAnalog painter;
    FakeView view;
    view.ze = 3;
    sig->destroy();
    orv::test::LogCapture logs;
    const QImage img = draw(painter, sig, view, 50, 20);
    EXPECT_FALSE(any_pixel(img, 0, 0, 49, 19, kTrace));
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, log::Level::Error);
    EXPECT_EQ(records[0].message, "painting ? failed");
    EXPECT_NE(records[0].error.find("SignalError"), std::string::npos) << records[0].error;
    EXPECT_NE(records[0].error.find("Traceback"), std::string::npos) << records[0].error;
}

TEST(GAnalog, SampleDotsOnlyAboveEightPixelsPerStep) {
    const std::vector<double> ramp{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    GAnalog painter;
    FakeView view;
    view.ze = 10;
    const QImage eight = draw(painter, asig(ramp), view, 205, 100); // 80 px / 10 steps
    const QImage nine = draw(painter, asig(ramp), view, 215, 100);  // 90 px / 10 steps
    EXPECT_FALSE(any_red_dot(eight, 125, 0, 204, 99));
    EXPECT_TRUE(any_red_dot(nine, 125 + 4 * 9 - 3, 0, 125 + 4 * 9 + 2, 99));
}

TEST(GAnalog, ConstantSignalAtMidHeightOnBothPaths) {
    GAnalog painter;
    FakeView view;
    view.ze = 50;
    const QImage simple = draw(painter, asig(std::vector<double>(100, 3.0)), view, 225, 80);
    EXPECT_EQ(at(simple, 170, 40), kTrace);
    view.ze = 99;
    const QImage decimated = draw(painter, asig(std::vector<double>(100, 3.0)), view, 160, 80);
    EXPECT_EQ(at(decimated, 140, 40), kTrace);
    EXPECT_EQ(at(decimated, 140, 30), QColor(Qt::white));
}

TEST(GAnalog, DecimatedStrokesJoinTheColumns) {
    // 4 steps per column: columns (0,3) and (10,13): each stroke spans its column's range and
    // the join from the previous column's last sample (3) reaches down in column 1.
    std::vector<double> v{0, 1, 2, 3, 10, 11, 12, 13};
    GAnalog painter;
    FakeView view;
    view.ze = 8;
    const QImage img = draw(painter, asig(v), view, 127, 138); // pixperstep_y = 9
    // y = 127 - v * 9
    EXPECT_EQ(at(img, 126, 127 - 12 * 9), kTrace) << "column 1 stroke";
    EXPECT_EQ(at(img, 126, 127 - 5 * 9), kTrace) << "join down to the previous last value";
    EXPECT_EQ(at(img, 124, 127 - 2 * 9), kTrace) << "column 0 stroke (2 pixels wide)";
    EXPECT_EQ(at(img, 124, 127 - 8 * 9), QColor(Qt::white));
}

TEST(GAnalog, MergedColumnStrokesGiveTheSamePixelsWithAnOpaquePen) {
    // Spikes, flat stretches, gaps and a fast ripple, so that the joins to the previous column
    // reach above, below and inside each stroke, and past the cell's edges.
    std::mt19937_64 rng(7);
    std::vector<double> v(200000);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = std::sin(static_cast<double>(i) * 1e-4) * 50 + static_cast<double>(rng() % 7);
        if (rng() % 5000 == 0) {
            v[i] = (rng() % 2 == 0 ? 1 : -1) * 400.0;
        }
        if (i % 37000 < 40) {
            v[i] = kNaN;
        }
    }
    const auto sig = asig(v);
    sig->minmax_override(-80, 80); // strokes beyond the cell end just past its edges
    GAnalog painter;
    FakeView view;
    const std::pair<std::int64_t, std::int64_t> windows[] = {
        {0, 200000}, {1000, 31000}, {50000, 50900}, {0, 1290}};
    for (const model::Color& colour : {model::Color{10, 25, 10}, model::Color{200, 30, 30, 120}}) {
        sig->info().set_sig_color(colour);
        for (const int thick : {1, 2, 3}) {
            sig->info().line_thick = thick;
            for (const auto& [zs, ze] : windows) {
                view.zs = zs;
                view.ze = ze;
                painter.merge_column_strokes = true;
                const QImage merged = draw(painter, sig, view, 725, 60);
                painter.merge_column_strokes = false;
                const QImage plain = draw(painter, sig, view, 725, 60);
                EXPECT_TRUE(merged == plain)
                    << "alpha " << colour.a << " width " << thick << " window " << zs << ".." << ze;
            }
        }
    }
}

TEST(GAnalog, GridLinesAndLabels) {
    GAnalog painter;
    FakeView view;
    view.ze = 50;
    const QColor grey(100, 100, 100);
    const QColor zero_blue(80, 80, 250);
    // -2 ... 0: min line at the bottom margin (y = h - 11), no max line, no zero line.
    std::vector<double> neg(60);
    for (std::size_t i = 0; i < neg.size(); ++i) {
        neg[i] = -2.0 + 2.0 * static_cast<double>(i % 2);
    }
    const QImage img = draw(painter, asig(neg), view, 225, 121);
    EXPECT_TRUE(any_pixel(img, 121, 110, 124, 110, grey));
    EXPECT_FALSE(any_pixel(img, 121, 10, 124, 10, grey));
    EXPECT_FALSE(any_pixel(img, 0, 0, 124, 120, zero_blue));
    const auto label_pixels = [&](int y0, int y1) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = 0; x < 119; ++x) {
                if (at(img, x, y) != QColor(Qt::white)) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(label_pixels(100, 115)) << "label of the min line";
    EXPECT_FALSE(label_pixels(0, 20)) << "no label at the top";
    // Constantly 0: one zero line at mid-height, no min/max lines.
    const QImage zero = draw(painter, asig(std::vector<double>(60, 0.0)), view, 225, 121);
    EXPECT_TRUE(any_pixel(zero, 123, 60, 124, 60, zero_blue));
    EXPECT_FALSE(any_pixel(zero, 0, 0, 124, 120, grey));
}

TEST(GAnalog, ComparedTraceInRedUnderTheOwnTrace) {
    // Own signal 0 ... 10, compared signal 0 ... 20: the common range is 0 ... 20.
    std::vector<double> own(40, 0.0);
    std::vector<double> other(40, 0.0);
    own[1] = 10.0;
    other[1] = 20.0;
    for (int decimated = 0; decimated < 2; ++decimated) {
        auto a = asig(own);
        auto b = asig(other);
        b->get_min_and_max(); // the partner's range as the view leaves it when pairing
        a->setcmp_sigobj(b);
        a->set_compare(std::make_shared<Highlight>(a)); // a compare object, not enabled
        GAnalog painter;
        FakeView view;
        view.ze = decimated ? 39 : 10;
        const int h = 221; // pixperstep_y = 10
        const QImage img = draw(painter, a, view, 135, h);
        // Own maximum 10 lies at y = 210 - 100 = 110, the compared 20 at y = 10.
        EXPECT_TRUE(any_pixel(img, 125, 8, 134, 12, QColor(Qt::red))) << decimated;
        EXPECT_TRUE(any_pixel(img, 125, 108, 134, 112, kTrace)) << decimated;
        EXPECT_FALSE(any_pixel(img, 125, 8, 134, 12, kTrace)) << decimated;
    }
}

TEST(AbstractSignalGraph, MarkersOfTheThreeKindsAndTheSkipRule) {
    GAnalog painter;
    FakeView view;
    view.zs = 10;
    view.ze = 110; // 1 pixel per step
    view.file_markers = {{9, "left of the window"}, {60, "file"}};
    view.session_markers = {{50, "session"}};
    auto sig = asig(std::vector<double>(200, 1.0));
    sig->info().add_localcsigmarker({9, "local"});
    const QImage img = draw(painter, sig, view, 225, 60);
    EXPECT_FALSE(any_pixel(img, 124, 0, 124, 20, over_white(QColor(1, 100, 1, 200))))
        << "file marker left of the graph area is skipped";
    EXPECT_TRUE(any_pixel(img, 124, 0, 124, 20, QColor(0, 0, 150))) << "local marker drawn";
    EXPECT_TRUE(any_pixel(img, 175, 0, 175, 20, over_white(QColor(1, 100, 1, 200))));
    EXPECT_TRUE(any_pixel(img, 165, 0, 165, 20, QColor(100, 0, 0)));
}

// A file's markers and the session's (the cell menu's, a plug-in's) carry their notes beside
// the top of the line, in the marker's colour, in analog and binary rows alike; an empty note
// and a marker left of the graph area write nothing.
TEST(AbstractSignalGraph, MarkerNotesBesideTheirLines) {
    GAnalog analog;
    GDigital digital;
    const model::SignalPtr analog_sig = asig(std::vector<double>(200, 1.0));
    const model::SignalPtr binary_sig = bsig({{0, 0}}, 200);
    struct Case {
        const char* what;
        AbstractSignalGraph* painter;
        model::SignalPtr sig;
        int h;
        bool session;
        QColor colour;
    };
    const Case cases[] = {
        {"analog, session", &analog, analog_sig, 60, true, QColor(100, 0, 0)},
        {"analog, file", &analog, analog_sig, 60, false, over_white(QColor(1, 100, 1, 200))},
        {"binary, session", &digital, binary_sig, 27, true, QColor(100, 0, 0)},
        {"binary, file", &digital, binary_sig, 27, false, over_white(QColor(1, 100, 1, 200))},
    };
    // Pixels of the note's colour (text is antialiased: its strokes' cores) right of the line at
    // x = 225, in the band of the note at the top of the row.
    const auto note_pixels = [](const QImage& img, const QColor& colour) {
        int n = 0;
        for (int y = 0; y < 12; ++y) {
            for (int x = 227; x < 320; ++x) {
                const QColor c = at(img, x, y);
                n += std::abs(c.red() - colour.red()) < 60 &&
                     std::abs(c.green() - colour.green()) < 60 &&
                     std::abs(c.blue() - colour.blue()) < 60;
            }
        }
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto drawn = [&](std::vector<model::Marker> markers) {
            FakeView view;
            view.zs = 10;
            view.ze = 110; // 2 pixels per step: step 60 at x = 225
            (c.session ? view.session_markers : view.file_markers) = std::move(markers);
            return draw(*c.painter, c.sig, view, 325, c.h);
        };
        EXPECT_GT(note_pixels(drawn({{60, "peak 42"}}), c.colour), 10);
        EXPECT_EQ(note_pixels(drawn({{60, ""}}), c.colour), 0);
        // Left of the graph area (step 5 of a window from 10): no note in the value area.
        EXPECT_EQ(drawn({{5, "peak 42"}}), drawn({{5, ""}}));
    }
}

TEST(AbstractSignalGraph, DecoderBackgroundsAndTexts) {
    GAnalog painter;
    FakeView view;
    view.ze = 100; // 1 pixel per step
    auto sig = asig(std::vector<double>(200, 5.0));
    sig->set_exp_obj(model::ExpectedResults{
        std::make_shared<model::ExpectedResult>(model::ExpectedResult{10, 40, 0.0, "EXP", "OBS"})});
    const QColor fill(255, 180, 180);
    const QImage none = draw(painter, sig, view, 225, 60);
    EXPECT_EQ(at(none, 140, 3), QColor(Qt::white));

    view.mode = ProtoDecMode::SHOW_DATA;
    const QImage shown = draw(painter, sig, view, 225, 60);
    EXPECT_EQ(at(shown, 140, 2), fill);
    EXPECT_EQ(at(shown, 140, 55), fill);
    EXPECT_EQ(at(shown, 140, 1), QColor(Qt::white));
    EXPECT_EQ(at(shown, 140, 56), QColor(Qt::white));
    EXPECT_TRUE(any_pixel(shown, 130, 15, 170, 28, QColor(Qt::red))) << "expected text";
    EXPECT_FALSE(any_pixel(shown, 120, 29, 180, 45, QColor(0, 0, 180)));

    view.mode = ProtoDecMode::SHOW_DATA_EXTENDED;
    const QImage extended = draw(painter, sig, view, 225, 60);
    EXPECT_TRUE(any_pixel(extended, 120, 29, 180, 41, QColor(0, 0, 180))) << "observed text";
}

TEST(AbstractSignalGraph, AnnotationBaselines) {
    GAnalog painter;
    FakeView view;
    view.ze = 100;
    const auto text_pixels = [](const QImage& img, int y0, int y1) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = 125; x < 175; ++x) {
                const QColor c = at(img, x, y);
                if (c.blue() > c.red() + 40 && c.red() < 150) {
                    return true;
                }
            }
        }
        return false;
    };
    auto sig = model::Asig::create(std::nullopt, std::vector<double>(200, 5.0), "a", "",
                                   model::SamplePeriod(1, "ms"));
    sig->info().add_annotation({0.0, 100.0, "HH"});
    const QImage top = draw(painter, sig, view, 225, 100);
    EXPECT_TRUE(text_pixels(top, 14, 25)) << "first baseline 25 pixels from the top";
    EXPECT_FALSE(text_pixels(top, 0, 10));

    auto high = model::Asig::create(std::nullopt, std::vector<double>(200, 5.0), "a", "",
                                    model::SamplePeriod(1, "ms"));
    high->info().add_annotation({0.0, 300.0, "HH"});
    const QImage clipped = draw(painter, high, view, 225, 100);
    EXPECT_TRUE(text_pixels(clipped, 0, 12)) << "a negative top becomes baseline 12";
    EXPECT_FALSE(text_pixels(clipped, 16, 30));
}

// The row drawn on another painter (a picture, a page) at any place is the row of the pixmap,
// and nothing of it falls outside its rectangle, although the painters draw runs and frames
// past the row's right edge.
TEST(RowPainter, DrawsOnAnyPainterAsOnItsPixmap) {
    FakeView view;
    view.ze = 300;
    std::vector<double> ramp(300);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = i == 100 ? kNaN : static_cast<double>(i % 50);
    }
    const model::SignalPtr rows_to_draw[] = {asig(ramp), bsig({{0, 0}, {10, 1}, {200, 0}}, 300)};
    RowPainter rows;
    for (const model::SignalPtr& sig : rows_to_draw) {
        SCOPED_TRACE(sig->name());
        const QImage pixmap =
            rows.mkpixmap(sig, view, 425, 40).toImage().convertToFormat(QImage::Format_RGB32);
        QImage page(600, 120, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            painter.translate(30, 50);
            rows.render(painter, sig, view, 425, 40);
            // The painter's state is given back.
            EXPECT_EQ(painter.transform(), QTransform::fromTranslate(30, 50));
            EXPECT_FALSE(painter.hasClipping());
        }
        EXPECT_TRUE(page.copy(30, 50, 425, 40) == pixmap);
        int outside = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const bool inside = x >= 30 && x < 455 && y >= 50 && y < 90;
                outside += !inside && page.pixel(x, y) != QColor(Qt::white).rgb();
            }
        }
        EXPECT_EQ(outside, 0);
    }
}

} // namespace
} // namespace orv::render
