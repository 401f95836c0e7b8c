/*
 * Checks the level a search is offered by default and what find_on() returns for conditions on
 * analog and binary signals. The searches start at step 0 and are compared with the expected step,
 * or with nothing.
 */
#include "view/navigation.h"

#include <gtest/gtest.h>

#include "model/asig.h"
#include "model/bsig.h"
#include "render/threshold.h"

namespace orv::view {
namespace {

using Kind = FindCondition::Kind;
using Step = std::optional<std::int64_t>;

TEST(Navigation, DefaultLevelIsTheThresholdOrTheMiddle) {
    auto sig = model::Asig::create(std::nullopt, std::vector<double>{2, 4, 10}, "a");
    // The middle of the value range, (2 + 10) / 2 = 6, not the mean or the median of the samples.
    EXPECT_EQ(default_level(*sig), 6.0);
    auto threshold = std::make_shared<render::Threshold>(sig);
    threshold->threshold = 3.5;
    sig->set_threshold(threshold);
    EXPECT_EQ(default_level(*sig), 3.5);
}

TEST(Navigation, PulseTimesCompareInSeconds) {
    // Pulses of 100 steps of 10 ms: one second each.
    const auto sig =
        model::Bsig::create(1000, model::Transitions{{0, 0}, {100, 1}, {200, 0}, {300, 1}}, "b", "",
                            model::SamplePeriod(10, "ms"));
    // Both comparisons are strict: a pulse of exactly 1 s is neither longer nor shorter than 1.0.
    // The match is reported at step 100, where the signal changes to 1, and a negative time finds
    // nothing although every pulse is longer.
    const struct {
        Kind kind;
        double seconds;
        Step want;
    } cases[] = {
        {Kind::PulseLonger, 0.999, 100},
        {Kind::PulseLonger, 1.0, std::nullopt},
        {Kind::PulseShorter, 1.0, std::nullopt},
        {Kind::PulseShorter, 1.001, 100},
        {Kind::PulseShorter, 0.9999, std::nullopt},
        {Kind::PulseLonger, -1.0, std::nullopt},
    };
    for (const auto& c : cases) {
        FindCondition condition;
        condition.kind = c.kind;
        condition.seconds = c.seconds;
        EXPECT_EQ(find_on(*sig, condition, 0, true), c.want) << c.seconds;
    }
}

TEST(Navigation, ConditionsOfTheOtherKindFindNothing) {
    const auto analog = model::Asig::create(std::nullopt, std::vector<double>{0, 1, 0, 1}, "a");
    const auto binary = model::Bsig::create(10, model::Transitions{{0, 0}, {5, 1}}, "b");
    FindCondition crossing;
    // The kind stays at its default, which finds the crossing of 0.5 between steps 0 and 1 and
    // reports step 1.
    crossing.level = 0.5;
    FindCondition edge;
    edge.kind = Kind::Edge;
    EXPECT_EQ(find_on(*analog, crossing, 0, true), Step(1));
    EXPECT_EQ(find_on(*binary, crossing, 0, true), std::nullopt);
    EXPECT_EQ(find_on(*binary, edge, 0, true), Step(5));
    EXPECT_EQ(find_on(*analog, edge, 0, true), std::nullopt);
}

} // namespace
} // namespace orv::view
