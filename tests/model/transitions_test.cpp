/*
 * Checks levels and the ordered lists of step and level pairs that describe a binary signal. A
 * level compares as a number but remembers the kind it was given, so the tests use same_as where
 * the kind or NaN matters. Lists are built from plain samples by make_transitions, searched by
 * dig_bisect_right, and read at a step through val_idx_edge.
 */
#include "model/transitions.h"

#include <cmath>

#include <gtest/gtest.h>

#include "base/errors.h"

namespace {

using namespace orv::model;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(Level, ComparesAsNumbersPrintsAsStored) {
    EXPECT_EQ(Level(true), Level(1));
    EXPECT_EQ(Level(false), Level(0.0));
    EXPECT_NE(Level(1), Level(2));
    // As with plain floating point, NaN differs from itself; same_as is the comparison that
    // matches two of them.
    EXPECT_NE(Level::nan(), Level::nan());
    EXPECT_FALSE(Level(true).same_as(Level(1)));
    EXPECT_TRUE(Level::nan().same_as(Level(NaN)));
    const struct {
        Level level;
        const char* text;
    } cases[] = {{Level(false), "False"}, {Level(true), "True"}, {Level(0), "0"},
                 {Level(1), "1"},         {Level(NaN), "nan"},   {Level(0.5), "0.5"},
                 {Level(1.0), "1.0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.level.repr(), c.text);
    }
    // A level other than zero becomes the integer 1, a bool becomes an integer too, and NaN stays
    // NaN.
    EXPECT_TRUE(Level(2.5).to_bit().same_as(Level(1)));
    EXPECT_TRUE(Level(false).to_bit().same_as(Level(0)));
    EXPECT_TRUE(Level(NaN).to_bit().is_nan());
}

// What the user sees of a level: 0 and 1 whatever the kind, x for no level of either kind.
TEST(Level, TextShownIsZeroOneOrX) {
    const struct {
        std::optional<Level> level;
        const char* text;
    } cases[] = {
        {Level(false), "0"}, {Level(true), "1"},       {Level(0), "0"},
        {Level(1), "1"},     {Level(0.0), "0"},        {Level(1.0), "1"},
        {Level(-0.0), "0"},  {Level::nan(), "x"},      {Level(-NaN), "x"},
        {std::nullopt, "x"}, {Level(2), "2"},          {Level(2.0), "2"},
        {Level(0.5), "0.5"}, {Level(INFINITY), "inf"}, {Level(1e300), "1e+300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(level_text(c.level), c.text) << (c.level ? c.level->repr() : "none");
    }
}

TEST(Transitions, RightBisectionLandsAfterEqualSteps) {
    const Transitions data{{0, 0}, {10, 1}, {10, 0}, {20, 1}};
    const struct {
        std::int64_t x;
        std::size_t pos;
    } cases[] = {{-1, 0}, {0, 1}, {9, 1}, {10, 3}, {15, 3}, {20, 4}, {99, 4}};
    // Equal steps are passed over: 10 stands at positions 1 and 2, so searching for 10 gives 3.
    for (const auto& c : cases) {
        EXPECT_EQ(dig_bisect_right(data, c.x), c.pos) << c.x;
    }
    // The two bounds limit the answer: 20 would land at 4 but stops at 2, and 0 would land at 1
    // but starts at 2.
    EXPECT_EQ(dig_bisect_right(data, 20, 1, 2), 2u);
    EXPECT_EQ(dig_bisect_right(data, 0, 2), 2u);
    try {
        dig_bisect_right(data, 5, -1);
        FAIL();
    } catch (const orv::ValueError& e) {
        EXPECT_STREQ(e.what(), "lo must be non-negative");
    }
}

TEST(Transitions, ValIdxEdge) {
    const Transitions data{{0, 0}, {10, 1}, {20, 0}};
    const struct {
        std::int64_t step;
        std::optional<double> value;
        std::optional<std::size_t> index;
        bool edge;
    } cases[] = {
        {10, 1, 1, true},
        {15, 1, 1, false},
        {0, 0, 0, true},
        {25, 0, 2, false},
        {-1, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Step 15 takes its value from the pair at step 10, index 1, and is no edge because no
        // pair stands on 15 itself. -1 lies before the first pair and has neither value nor index.
        const ValIdxEdge r = val_idx_edge(data, c.step);
        EXPECT_EQ(r.value.has_value(), c.value.has_value()) << c.step;
        // A failed EXPECT does not end the test, so both values are checked before they are read.
        if (r.value && c.value) {
            EXPECT_EQ(r.value->value(), *c.value) << c.step;
        }
        EXPECT_EQ(r.index, c.index) << c.step;
        EXPECT_EQ(r.edge, c.edge) << c.step;
    }
    EXPECT_FALSE(val_idx_edge(Transitions{}, 3).value.has_value());
}

TEST(Transitions, MakeTransitionsKeepsOnlyRealChanges) {
    EXPECT_EQ(make_transitions(std::vector<int>{0, 0, 1, 1, 0}),
              (Transitions{{0, 0}, {2, 1}, {4, 0}}));
    EXPECT_EQ(make_transitions(std::vector<int>{1, 1, 1}), (Transitions{{0, 1}}));
    EXPECT_EQ(make_transitions(std::vector<int>{0, 0}), (Transitions{{0, 0}}));
    // true equals 1: no change
    EXPECT_EQ(make_transitions(std::vector<Level>{Level(true), Level(1), Level(0.0)}),
              (Transitions{{0, true}, {2, 0.0}}));
    // every NaN step adds a pair
    const Transitions with_nan = make_transitions(std::vector<double>{0, NaN, NaN, 0});
    // The second NaN is unequal to the first and counts as a change, so there are pairs at 0, 1, 2
    // and 3.
    ASSERT_EQ(with_nan.size(), 4u);
    EXPECT_EQ(with_nan[1].step, 1);
    EXPECT_TRUE(with_nan[2].value.is_nan());
    EXPECT_EQ(with_nan[3].step, 3);
    EXPECT_THROW(make_transitions(std::vector<int>{}), orv::IndexError);
    // kinds are kept as given
    EXPECT_TRUE(make_transitions(std::vector<bool>{false, true})[1].value.same_as(Level(true)));
}

} // namespace
