/*
 * Copies, cuts, deletes, inserts and pastes blocks on signals whose sample values equal their own
 * steps, so a value found elsewhere tells where it came from. Blocks travel through CLIP, one
 * buffer shared by all tests here, which the fixture therefore empties around each of them. The
 * checks pin down two rules: a range includes its first step but not its last, and an edit keeps
 * the signal's length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "model/asig.h"
#include "widgets/range_edits.h"

namespace {

using namespace orv::model;
using orv::widgets::CLIP;

// Samples 0, 1, 2, ... so every value tells its original step.
AsigPtr ramp(std::int64_t n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 0.0);
    return Asig::create(std::nullopt, std::move(v));
}

class RangeEdits : public ::testing::Test {
protected:
    void SetUp() override { CLIP.clear(); }
    void TearDown() override { CLIP.clear(); }
};

TEST_F(RangeEdits, CopyThenPasteOverwrites) {
    auto s = ramp(1000);
    orv::widgets::copy(*s, 10, 20);
    ASSERT_TRUE(CLIP.filled());
    EXPECT_EQ(CLIP.samples().size(), 10u);
    orv::widgets::paste(*s, 100);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(s->get(100 + i), 10 + i);
    }
    EXPECT_EQ(s->get(110), 110);
    EXPECT_EQ(s->get(99), 99);
    EXPECT_EQ(s->len(), 1000);
}

TEST_F(RangeEdits, CutMovesLaterSamplesLeftAndPadsWithTheLastOne) {
    auto s = ramp(1000);
    // Working out the range first leaves the signal untainted, so the taint checked at the end can
    // only come from the cut.
    s->get_min_and_max();
    orv::widgets::cut(*s, 10, 20);
    EXPECT_EQ(s->len(), 1000);
    EXPECT_EQ(s->get(9), 9);
    EXPECT_EQ(s->get(10), 20);
    // Ten of 1000 samples go, so the old last sample moves from step 999 to 989, and steps 990 ...
    // 999 repeat its value.
    EXPECT_EQ(s->get(989), 999);
    for (int i = 990; i < 1000; ++i) {
        EXPECT_EQ(s->get(i), 999) << i;
    }
    EXPECT_EQ(std::vector<double>(CLIP.samples().begin(), CLIP.samples().end()),
              (std::vector<double>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    // The edit tainted the signal: its range is worked out again.
    EXPECT_TRUE(s->tainted());
}

TEST_F(RangeEdits, DeleteLeavesTheBufferAlone) {
    auto s = ramp(100);
    orv::widgets::copy(*s, 0, 3);
    orv::widgets::delete_(*s, 50, 60);
    EXPECT_EQ(s->get(50), 60);
    EXPECT_EQ(s->get(99), 99);
    // After the delete 90 samples are left: step 89 holds 99, and the padding with that value
    // starts at step 90.
    EXPECT_EQ(s->get(90), 99);
    // Still the three samples copied before; a cut would have replaced them with the ten it
    // removed.
    EXPECT_EQ(CLIP.samples().size(), 3u);
    EXPECT_EQ(CLIP.samples()[2], 2);
}

TEST_F(RangeEdits, InsertShiftsRightAndDropsThePushedOutEnd) {
    std::vector<double> block(10);
    std::iota(block.begin(), block.end(), 5000.0);
    CLIP.set(block);
    auto s = ramp(1000);
    orv::widgets::insert(*s, 5);
    EXPECT_EQ(s->len(), 1000);
    EXPECT_EQ(s->get(4), 4);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(s->get(5 + i), 5000 + i);
    }
    EXPECT_EQ(s->get(15), 5);
    // The samples from step 5 on move by the block's ten steps, so step 999 takes the value of 989
    // and the old 990 ... 999 are lost.
    EXPECT_EQ(s->get(999), 989);
}

TEST_F(RangeEdits, PasteNearTheEndDropsWhatFallsPastIt) {
    std::vector<double> block(10, -1.0);
    // A first value unlike the rest shows that the block's beginning is kept: five of its ten
    // samples fit into 995 ... 999.
    block[0] = -100;
    CLIP.set(block);
    auto s = ramp(1000);
    orv::widgets::paste(*s, 995);
    EXPECT_EQ(s->len(), 1000);
    EXPECT_EQ(s->get(994), 994);
    EXPECT_EQ(s->get(995), -100);
    for (int i = 996; i < 1000; ++i) {
        EXPECT_EQ(s->get(i), -1);
    }
}

TEST_F(RangeEdits, EmptyCopyFillsTheBufferAndChangesNothing) {
    auto s = ramp(50);
    EXPECT_FALSE(CLIP.filled());
    // A range of no steps still counts as a copy, so filled() cannot be replaced by a test for
    // samples.
    orv::widgets::copy(*s, 7, 7);
    EXPECT_TRUE(CLIP.filled());
    EXPECT_TRUE(CLIP.samples().empty());
    orv::widgets::paste(*s, 3);
    orv::widgets::insert(*s, 3);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(s->get(i), i);
    }
}

TEST_F(RangeEdits, BlocksCarryMissingSamplesAndTravelBetweenSignals) {
    auto a = ramp(20);
    a->set(3, std::nullopt);
    orv::widgets::copy(*a, 2, 5);
    auto b = ramp(20);
    orv::widgets::paste(*b, 10);
    EXPECT_EQ(b->get(10), 2);
    // The missing sample arrives as NaN, which is unequal even to itself, so EXPECT_EQ could not
    // check it.
    EXPECT_TRUE(std::isnan(b->get(11)));
    EXPECT_EQ(b->get(12), 4);
    EXPECT_EQ(a->get(11), 11);
}

TEST_F(RangeEdits, BlocksBeyondTheEndKeepTheLength) {
    auto s = ramp(100);
    // The block is limited to the samples: 90 ... 99 are removed, the end padded with 89.
    orv::widgets::cut(*s, 90, 150);
    EXPECT_EQ(s->len(), 100);
    EXPECT_EQ(CLIP.samples().size(), 10u);
    EXPECT_EQ(s->get(99), 89);
    // Pasting and inserting past the last step change nothing.
    CLIP.set({1, 2, 3});
    orv::widgets::paste(*s, 100);
    orv::widgets::insert(*s, 100);
    EXPECT_EQ(s->len(), 100);
    EXPECT_EQ(s->get(99), 89);
}

} // namespace
