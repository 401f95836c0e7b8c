/*
 * Checks the searches that start at a given step and look forward or backward for a level
 * condition, an edge, a pulse or a non-zero stretch. Throughout, a match at the starting step
 * itself does not count, and an empty result means there is none in that direction. Small
 * hand-made signals fix the meaning of each condition and the behaviour at the ends. Long random
 * signals with fixed seeds are then searched and compared with a plain scan over every sample or
 * transition, which would expose a match lost by skipping ahead.
 */
#include "model/search.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "model/asig.h"
#include "model/bsig.h"

namespace orv::model {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
using Step = std::optional<std::int64_t>;

TEST(FindLevel, SmallSignal) {
    const Asig sig(std::nullopt, std::vector<double>{0, 1, 2, 3, 2, 1, 0, NaN, 5, 5}, "a");
    using C = LevelCondition;
    // Samples 0 to 9 are 0 1 2 3 2 1 0 NaN 5 5. A condition is hit where it starts to hold, not
    // wherever it holds: Equal 5 is hit at 8 but not at 9, and Below 2 searched backward from 5
    // passes over sample 1 and gives 0. A gap ends a condition, so Above 2 is hit anew at 8.
    // Starting steps outside the signal, such as -5 or 100, search it from the nearer end.
    const struct {
        C condition;
        double level;
        std::int64_t from;
        bool forward;
        Step want;
    } cases[] = {
        // The crossing lands on the sample that equals the level.
        {C::Crossing, 2, 0, true, 2},
        {C::Crossing, 2, 2, true, 4},
        // A gap of missing samples crosses nothing.
        {C::Crossing, 2, 4, true, std::nullopt},
        {C::Crossing, 2, 9, false, 4},
        {C::Crossing, 2, 4, false, 2},
        {C::Crossing, 2, 2, false, std::nullopt},
        {C::Crossing, 2, -5, true, 2},
        {C::Crossing, 2, 100, false, 4},
        {C::Above, 2, 0, true, 3},
        {C::Above, 2, 3, true, 8},
        {C::Below, 2, 0, true, 5},
        {C::Below, 2, 5, false, 0},
        {C::Equal, 5, 0, true, 8},
        {C::Equal, 5, 8, true, std::nullopt},
        {C::Above, NaN, 0, true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_level(sig, c.condition, c.level, c.from, c.forward), c.want)
            << int(c.condition) << " level " << c.level << " from " << c.from << " "
            << (c.forward ? "forward" : "backward");
    }
}

// Reference answer found by testing one sample after another. It shares level_hit with the
// library, so comparing with it checks which samples the search visits, not the meaning of the
// conditions; the small table above covers that.
Step brute_level(const std::vector<double>& x, LevelCondition c, double level, std::int64_t from,
                 bool forward) {
    const auto n = static_cast<std::int64_t>(x.size());
    const auto hit = [&](std::int64_t j) {
        // The first sample has no predecessor, so it is treated as following a missing one.
        return level_hit(c, level, j == 0 ? NaN : x[j - 1], x[j]);
    };
    if (forward) {
        for (std::int64_t j = std::max<std::int64_t>(from + 1, 0); j < n; ++j) {
            if (hit(j)) {
                return j;
            }
        }
    } else {
        // Clamping to n makes a start past the end begin at the last sample, n - 1; a start of 0
        // or less leaves nothing to visit.
        for (std::int64_t j = std::min(from, n) - 1; j >= 0; --j) {
            if (hit(j)) {
                return j;
            }
        }
    }
    return std::nullopt;
}

TEST(FindLevel, LongSignalsEqualAScanOfEverySample) {
    // Slow drifts with rare excursions: most blocks are skipped, hits lie far apart, and
    // levels sit exactly on sample values.
    std::mt19937_64 rng(5);
    std::normal_distribution<double> step(0.0, 0.01);
    std::uniform_int_distribution<int> rare(0, 20000);
    // 4097 is one more than 4096, so cutting the signal into power-of-two blocks up to that size
    // leaves a single sample in the last one.
    for (std::size_t n : {100u, 4097u, 300000u}) {
        std::vector<double> x(n);
        double v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            v += step(rng);
            const int r = rare(rng);
            // In the longest signal about 15 samples go missing and about 15 jump by 5. The jump
            // is not added to v, so the drift carries on undisturbed at the next sample.
            x[i] = r == 0 ? NaN : (r == 1 ? v + 5 : v);
        }
        const Asig sig(std::nullopt, x, "a");
        std::uniform_int_distribution<std::int64_t> pos(0, static_cast<std::int64_t>(n) - 1);
        for (int k = 0; k < 60; ++k) {
            // Every third level is exactly a sample's value; the others lie 0 to 1.2 above one. If
            // the chosen sample is missing, the level is NaN, which must find nothing.
            const double level = k % 3 == 0 ? x[pos(rng)] : x[pos(rng)] + 0.3 * (k % 5);
            const std::int64_t from = pos(rng);
            for (auto c : {LevelCondition::Crossing, LevelCondition::Above, LevelCondition::Below,
                           LevelCondition::Equal}) {
                for (bool forward : {true, false}) {
                    EXPECT_EQ(find_level(sig, c, level, from, forward),
                              brute_level(x, c, level, from, forward))
                        << "n " << n << " condition " << int(c) << " level " << level << " from "
                        << from << (forward ? " forward" : " backward");
                }
            }
        }
    }
}

TEST(FindEdge, ForwardAndBackAtTheEnds) {
    // The edges are at 10, 20 and 30. The entry at step 0 only gives the initial value, so
    // searching backward from 10 finds nothing.
    const Bsig sig(40, Transitions{{0, 0}, {10, 1}, {20, 0}, {30, 1}}, "b");
    const struct {
        EdgeKind kind;
        std::int64_t from;
        bool forward;
        Step want;
    } cases[] = {
        {EdgeKind::Any, 0, true, 10},
        {EdgeKind::Any, 10, true, 20},
        {EdgeKind::Any, 30, true, std::nullopt},
        {EdgeKind::Any, 39, true, std::nullopt},
        {EdgeKind::Any, -5, true, 10},
        {EdgeKind::Any, 30, false, 20},
        {EdgeKind::Any, 31, false, 30},
        {EdgeKind::Any, 10, false, std::nullopt},
        {EdgeKind::Any, 0, false, std::nullopt},
        {EdgeKind::Rising, 10, true, 30},
        {EdgeKind::Rising, 30, false, 10},
        {EdgeKind::Falling, 0, true, 20},
        {EdgeKind::Falling, 20, false, std::nullopt},
        {EdgeKind::Falling, 100, false, 20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_edge(sig, c.kind, c.from, c.forward), c.want)
            << int(c.kind) << " from " << c.from << (c.forward ? " forward" : " backward");
    }
}

TEST(FindEdge, ManyTransitionsEqualAScan) {
    std::mt19937_64 rng(3);
    std::uniform_int_distribution<int> pick(0, 5);
    Transitions t{{0, Level(0)}};
    const double levels[] = {0, 1, 0, 1, 2, NaN};
    while (t.size() < 5000) {
        const double v = levels[pick(rng)];
        const double last = t.back().value.value();
        // Repeated values are dropped so that each entry is a real change. NaN differs from
        // itself, so two missing values in a row need the second test.
        if (v != last && !(std::isnan(v) && std::isnan(last))) {
            t.push_back({t.back().step + 1 + static_cast<std::int64_t>(rng() % 7), Level(v)});
        }
    }
    const Bsig sig(t.back().step + 10, t, "b");
    // Starts reach from before the first step to a little past the last transition.
    std::uniform_int_distribution<std::int64_t> pos(-2, t.back().step + 5);
    for (int k = 0; k < 300; ++k) {
        const std::int64_t from = pos(rng);
        for (auto kind : {EdgeKind::Any, EdgeKind::Rising, EdgeKind::Falling}) {
            // One pass in step order finds both answers: prev is overwritten until the last edge
            // before the start remains, and next keeps the first edge after it. An edge exactly at
            // the start goes into neither.
            Step next, prev;
            for (std::size_t i = 0; i < t.size(); ++i) {
                if (is_edge(t, i, kind)) {
                    if (t[i].step < from) {
                        prev = t[i].step;
                    }
                    if (t[i].step > from && !next) {
                        next = t[i].step;
                    }
                }
            }
            EXPECT_EQ(find_edge(sig, kind, from, true), next) << from << " " << int(kind);
            EXPECT_EQ(find_edge(sig, kind, from, false), prev) << from << " " << int(kind);
        }
    }
}

TEST(FindPulse, LongerAndShorter) {
    // Pulses: 10 (2 steps), 12 (18), 30 (20), 50 (1), 51 (9).
    const Bsig sig(100, Transitions{{0, 0}, {10, 1}, {12, 0}, {30, 1}, {50, 0}, {51, 1}, {60, 0}},
                   "b");
    using P = PulseCondition;
    // A pulse is reported by its starting step, and low ones count like high ones: the 18 steps
    // from 12 are low. The limits are strict, so the 20-step pulse at 30 is not longer than 20.
    // The final value from 60 to the end is no pulse, although it lasts 40 steps.
    const struct {
        P condition;
        std::int64_t steps, from;
        bool forward;
        Step want;
    } cases[] = {
        {P::Longer, 15, 0, true, 12},
        {P::Longer, 15, 12, true, 30},
        {P::Longer, 15, 30, true, std::nullopt},
        {P::Shorter, 5, 12, true, 50},
        {P::Shorter, 5, 50, false, 10},
        {P::Longer, 15, 100, false, 30},
        {P::Longer, 20, 0, true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_pulse(sig, c.condition, c.steps, c.from, c.forward), c.want)
            << int(c.condition) << " " << c.steps << " from " << c.from;
    }
}

TEST(FindPulse, ManyTransitionsEqualAScan) {
    std::mt19937_64 rng(11);
    Transitions t{{0, Level(0)}};
    for (int i = 1; i < 4000; ++i) {
        // Mostly short pulses, a long one now and then.
        const std::int64_t len =
            rng() % 500 == 0 ? 1000 : 1 + static_cast<std::int64_t>(rng() % 20);
        // The random length is how long the previous value is held, since it sets the distance to
        // this new transition.
        t.push_back({t.back().step + len, Level(i % 2)});
    }
    const Bsig sig(t.back().step + 10, t, "b");
    std::uniform_int_distribution<std::int64_t> pos(0, t.back().step);
    for (int k = 0; k < 100; ++k) {
        const std::int64_t from = pos(rng);
        for (auto c : {PulseCondition::Longer, PulseCondition::Shorter}) {
            // Lengths are 1 to 20 or 1000, so the limit of 500 picks just the rare long pulses and
            // the limit of 2 just those of one step.
            const std::int64_t limit = c == PulseCondition::Longer ? 500 : 2;
            Step next, prev;
            for (std::size_t i = 0; i < t.size(); ++i) {
                const auto p = pulse_at(t, i);
                // Not every transition begins a pulse, so the length is read only after checking
                // that there is one.
                if (p && (c == PulseCondition::Longer ? *p > limit : *p < limit)) {
                    if (t[i].step < from) {
                        prev = t[i].step;
                    }
                    if (t[i].step > from && !next) {
                        next = t[i].step;
                    }
                }
            }
            EXPECT_EQ(find_pulse(sig, c, limit, from, true), next) << from;
            EXPECT_EQ(find_pulse(sig, c, limit, from, false), prev) << from;
        }
    }
}

TEST(FindStretch, StartsOfNonZeroStretches) {
    // The non-zero stretches run from 5 to 9 and from 20 to 25. The change from 2 to 1 at step 8
    // stays within the first, so it starts nothing.
    const Transitions t{{0, 0}, {5, 2}, {8, 1}, {9, 0}, {20, 1}, {25, 0}};
    EXPECT_EQ(find_stretch(t, 0, true), Step(5));
    EXPECT_EQ(find_stretch(t, 5, true), Step(20));
    EXPECT_EQ(find_stretch(t, 20, true), std::nullopt);
    EXPECT_EQ(find_stretch(t, 20, false), Step(5));
    EXPECT_EQ(find_stretch(t, 5, false), std::nullopt);
    // A difference from the first step on.
    EXPECT_EQ(find_stretch(Transitions{{0, 2}, {4, 0}}, 3, false), Step(0));
}

} // namespace
} // namespace orv::model
