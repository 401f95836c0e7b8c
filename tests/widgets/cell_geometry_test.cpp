#include <gtest/gtest.h>

#include <vector>

#include "model/asig.h"
#include "model/bsig.h"
#include "widgets/cell_geometry.h"

namespace {

using namespace orv::model;
using orv::widgets::round_half_even;
using orv::widgets::row_height;
using orv::widgets::step_from_x;

// A stand-in for a compare highlight: the row only asks whether there is one.
struct AnyAttachment : SignalAttachment {};

// A staircase with the given number of steps up.
std::vector<double> with_changes(int changes) {
    std::vector<double> v(static_cast<std::size_t>(10 * (changes + 1)), 0.0);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<double>(i / 10);
    }
    return v;
}

TEST(RowHeight, ByKindAndChanges) {
    auto bin = Bsig::create(100);
    EXPECT_EQ(row_height(*bin, 20.0), 27);
    bin->set_compare(std::make_shared<AnyAttachment>());
    EXPECT_EQ(row_height(*bin, 20.0), 50);

    // One pulse back to 0 is two changes; up to 4 changes is a flat row.
    const std::pair<int, int> analog[] = {{0, 60}, {1, 60}, {4, 60}, {5, 100}, {50, 100}};
    for (const auto& [changes, height] : analog) {
        auto a = Asig::create(std::nullopt, with_changes(changes));
        EXPECT_EQ(row_height(*a, 20.0), height) << changes << " changes";
    }
    auto empty = Asig::create(std::nullopt, std::vector<double>{});
    EXPECT_EQ(row_height(*empty, 20.0), 60);
}

TEST(RowHeight, RaisedToTheMinimumInWholePixels) {
    auto bin = Bsig::create(100);
    EXPECT_EQ(row_height(*bin, 27.0), 27);
    EXPECT_EQ(row_height(*bin, 30.2), 31);
    auto a = Asig::create(100);
    EXPECT_EQ(row_height(*a, 75.5), 76);
}

TEST(StepFromX, RoundsHalvesToEven) {
    EXPECT_EQ(round_half_even(0.5), 0);
    EXPECT_EQ(round_half_even(1.5), 2);
    EXPECT_EQ(round_half_even(2.5), 2);
    EXPECT_EQ(round_half_even(2.51), 3);
    EXPECT_EQ(round_half_even(-0.5), 0);
    EXPECT_EQ(round_half_even(-1.5), -2);

    // 1000 visible steps on 500 pixels.
    EXPECT_EQ(step_from_x(250, 0, 0.5), 500);
    EXPECT_EQ(step_from_x(250, 300, 0.5), 800);
    EXPECT_EQ(step_from_x(0, 300, 0.5), 300);
    // 250 visible steps on 500 pixels: pixel 1 is half-way between steps 0 and 1.
    EXPECT_EQ(step_from_x(1, 0, 2.0), 0);
    EXPECT_EQ(step_from_x(3, 0, 2.0), 2);
    EXPECT_EQ(step_from_x(5, 10, 2.0), 12);
    EXPECT_EQ(step_from_x(7, 10, 2.0), 14);
    // No graph area.
    EXPECT_EQ(step_from_x(40, 7, 0.0), 7);
}

} // namespace
