/*
 * Exercises a signal stored as a list of transitions, where a level holds from its step until the
 * next transition. Most tests build a signal from a literal list through make, apply one operation
 * and compare the complete list. The last tests build signals on shared compact changes instead.
 * There shared_changes() tells the state: it returns the changes while the list is undecoded and
 * null once the signal has a list of its own or is destroyed.
 */
#include "model/bsig.h"

#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "bit_changes_fixture.h"
#include "model/transition_summary.h"
#include "support/log_capture.h"

namespace {

using namespace orv::model;
using orv::test::LogCapture;
using LogLevel = orv::log::Level;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The step count is independent of the transitions and defaults to 100. Resampling tests rely on
// the 1 ms period.
BsigPtr make(Transitions data, std::int64_t nbsteps = 100) {
    return Bsig::create(nbsteps, std::move(data), "b", "", SamplePeriod(1, "ms"));
}

TEST(Bsig, NewSignalHoldsOneLowTransition) {
    // The single low transition at step 0 covers the whole signal, so step 99 reads low as well.
    auto sig = Bsig::create(100, "b");
    ASSERT_EQ(sig->get_data().size(), 1u);
    EXPECT_TRUE(sig->get_data()[0].value.same_as(Level(false)));
    EXPECT_EQ(sig->get_data()[0].step, 0);
    EXPECT_TRUE(sig->get(99)->same_as(Level(false)));
    EXPECT_FALSE(sig->is_interesting());
    EXPECT_EQ(sig->count_transitions(), 1);
    // The first transition is counted with a limit too, whereas a sampled signal leaves its first
    // sample out of a limited count.
    EXPECT_EQ(sig->count_transitions(6), 1);
    // The length is in steps, the data length in transitions.
    EXPECT_EQ(sig->len(), 100);
    EXPECT_EQ(sig->data_length(), 1);
    EXPECT_EQ(sig->get_min_and_max(), (MinMax{0, 2}));
}

TEST(Bsig, ReadingSteps) {
    // A read takes the last transition at or before the step: 9 still gives 0 and 10 gives 1. Step
    // 5000 lies beyond the 100 steps and reads the last level, while a step before the first
    // transition has no level.
    auto sig = make({{0, 0}, {10, 1}, {20, 0}});
    const struct {
        std::int64_t step;
        double level;
    } cases[] = {{0, 0}, {9, 0}, {10, 1}, {19, 1}, {20, 0}, {5000, 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(sig->get(c.step).has_value()) << c.step;
        EXPECT_EQ(sig->get(c.step)->value(), c.level) << c.step;
    }
    EXPECT_FALSE(sig->get(-1).has_value());
    EXPECT_TRUE(sig->is_interesting());
}

TEST(Bsig, WritingALevelEditsTheTransitions) {
    const Transitions base{{0, 0}, {10, 1}, {20, 0}};
    // A write replaces the transition at exactly that step, or inserts one if the level there
    // differs. An absent value removes the transition at the step, if there is one. Step 12
    // already reads 1, so writing 1 or true there adds nothing. Neighbours are not merged: a 1
    // written at step 5 leaves the 1 at step 10 in place.
    const struct {
        std::int64_t step;
        std::optional<Level> value;
        Transitions expected;
    } cases[] = {
        {5, Level(1), {{0, 0}, {5, 1}, {10, 1}, {20, 0}}},
        {10, Level(0), {{0, 0}, {10, 0}, {20, 0}}},
        {10, std::nullopt, {{0, 0}, {20, 0}}},
        {12, std::nullopt, base},
        {12, Level(1), base},
        {12, Level(true), base},
        {25, Level(1), {{0, 0}, {10, 1}, {20, 0}, {25, 1}}},
        {0, Level(1), {{0, 1}, {10, 1}, {20, 0}}},
    };
    for (const auto& c : cases) {
        auto sig = make(base);
        sig->get_min_and_max();
        sig->set(c.step, c.value);
        EXPECT_EQ(sig->get_data(), c.expected) << "step " << c.step;
        // The signal is tainted even by writes that leave the list as it was.
        EXPECT_TRUE(sig->tainted());
    }
}

TEST(Bsig, WritingBeforeTheFirstTransitionPutsTheNewOneFirst) {
    auto sig = make({{5, 0}, {15, 1}});
    // No level is in force at step 2, so the write inserts a transition ahead of the one at step
    // 5.
    sig->set(2, Level(1));
    EXPECT_EQ(sig->get_data(), (Transitions{{2, 1}, {5, 0}, {15, 1}}));
    sig->set(1, std::nullopt); // no level and no transition there: nothing
    EXPECT_EQ(sig->get_data().size(), 3u);
}

TEST(Bsig, DeletingAStepIsNotImplemented) {
    // A sampled signal writes NaN here; for transitions, set with an absent value is the call that
    // removes one.
    EXPECT_THROW(make({{0, 0}})->del_item(0), orv::NotImplementedError);
}

TEST(Bsig, CleanDigitalRangeKeepsTheEnds) {
    auto sig = make({{0, 0}, {10, 1}, {15, 0}, {20, 0}});
    sig->get_min_and_max();
    // Transitions strictly between 10 and 20 go and those on the two ends stay, so the 1 from step
    // 10 now lasts until 20.
    sig->clean_digital_range(10, 20);
    EXPECT_EQ(sig->get_data(), (Transitions{{0, 0}, {10, 1}, {20, 0}}));
}

TEST(Bsig, ChangesBetween) {
    auto sig = make({{0, 0}, {10, 1}, {20, 0}});
    // The end is exclusive, and the first entry carries the level in force at the start: 12 to 20
    // gives a 1 at step 12, although the transition itself is at 10. A start that falls on a
    // transition is not listed twice.
    const struct {
        std::int64_t start, end;
        Transitions expected;
    } cases[] = {
        {12, 20, {{12, 1}}}, {5, 21, {{5, 0}, {10, 1}, {20, 0}}},
        {10, 20, {{10, 1}}}, {0, 5, {{0, 0}}},
        {3, 10, {{3, 0}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sig->get_changes_between(c.start, c.end), c.expected) << c.start << ".." << c.end;
    }
    // The signal's own list is not changed.
    EXPECT_EQ(sig->get_data(), (Transitions{{0, 0}, {10, 1}, {20, 0}}));
    LogCapture log;
    // An empty range logs an error and returns an empty list; it does not throw.
    EXPECT_TRUE(sig->get_changes_between(10, 10).empty());
    EXPECT_TRUE(log.contains(LogLevel::Error, "get_changes_between idx error"));
}

TEST(Bsig, ShiftMovesEveryTransition) {
    auto later = make({{0, 0}, {10, 1}});
    later->get_min_and_max();
    later->shift(5);
    EXPECT_EQ(later->get_data(), (Transitions{{5, 0}, {15, 1}}));
    // After the move the first transition is at step 5, and nothing fills the steps before it.
    EXPECT_FALSE(later->get(3).has_value());
    EXPECT_FALSE(later->tainted());

    auto earlier = make({{0, 0}, {10, 1}});
    earlier->shift(-5);
    // Transitions may move to negative steps and are kept, because the one at -5 still supplies
    // the level at step 0.
    EXPECT_EQ(earlier->get_data(), (Transitions{{-5, 0}, {5, 1}}));
    EXPECT_EQ(earlier->get(0)->value(), 0);
}

TEST(Bsig, ConstructionWarnsAboutDuplicatedStepsAndMissingValues) {
    LogCapture log;
    auto dup = Bsig::create(10, Transitions{{0, 0}, {0, 1}}, "d");
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Bsig d with duplicated time!"));
    // Both transitions at step 0 are kept, and a read takes the later one in the list.
    EXPECT_EQ(dup->get(0)->value(), 1);

    log.clear();
    // An entry without a value becomes a NaN level, and one message gives the number of such
    // entries.
    auto missing = Bsig::create(
        10, std::vector<RawTransition>{{0, Level(0)}, {3, std::nullopt}, {6, std::nullopt}}, "m");
    EXPECT_TRUE(log.contains(LogLevel::Warning, "2 missing values in Bsig m"));
    EXPECT_FALSE(log.contains(LogLevel::Warning, "Bsig m with duplicated time!"));
    EXPECT_TRUE(missing->get(4)->is_nan());

    log.clear();
    make({{0, 0}, {10, 1}});
    EXPECT_TRUE(log.messages(LogLevel::Warning).empty());
}

TEST(Bsig, LengthChangesTouchOnlyTheCount) {
    auto sig = make({{0, 0}, {90, 1}}, 100);
    sig->get_min_and_max();
    sig->expand_or_shrink(100);
    EXPECT_FALSE(sig->tainted());
    // The transition at step 90 stays in the list although the signal now ends at 50.
    sig->expand_or_shrink(50);
    EXPECT_EQ(sig->len(), 50);
    EXPECT_TRUE(sig->tainted());
    EXPECT_EQ(sig->get_data(), (Transitions{{0, 0}, {90, 1}}));
    sig->set_nbsteps(70);
    EXPECT_EQ(sig->nbsteps(), 70);
}

TEST(Bsig, ResampleScalesStepsByTheExactPeriodRatio) {
    auto sig = make({{0, 0}, {10, 1}, {15, 0}}, 20);
    // Steps are scaled by 1/2 and rounded down, so 15 becomes 7. The call also sets the step
    // count, which resampling a sampled signal leaves alone.
    sig->resample(SamplePeriod(2, "ms"), 10);
    EXPECT_EQ(sig->get_data(), (Transitions{{0, 0}, {5, 1}, {7, 0}}));
    EXPECT_EQ(sig->nbsteps(), 10);
    EXPECT_EQ(sig->period(), SamplePeriod(2, "ms"));

    // 1 ms -> 3 ms: step 3 is exactly step 1, not 0.999...
    auto third = make({{0, 0}, {3, 1}, {7, 0}}, 9);
    third->resample(SamplePeriod(3, "ms"), 3);
    EXPECT_EQ(third->get_data(), (Transitions{{0, 0}, {1, 1}, {2, 0}}));

    // Pairs landing on the same step all remain.
    auto dense = make({{0, 0}, {1, 1}, {2, 0}}, 3);
    // Steps 1 and 2 scaled by 1/10 both round down to 0, so three transitions share step 0.
    dense->resample(SamplePeriod(10, "ms"), 0);
    EXPECT_EQ(dense->get_data().size(), 3u);
}

TEST(Bsig, InterestingWithExpectedData) {
    auto sig = Bsig::create(10);
    EXPECT_FALSE(sig->is_interesting());
    // Attaching expected results is enough to make a constant signal interesting, even when they
    // are default constructed.
    sig->set_exp_obj(ExpectedResults{});
    EXPECT_TRUE(sig->is_interesting());
}

TEST(Bsig, DemoTransitions) {
    auto sig = Bsig::create(1400);
    sig->set_demo_data();
    // The repeated highs at steps 40 and 50 remain entries of their own.
    EXPECT_EQ(
        sig->get_data(),
        (Transitions{{0, 0}, {10, 1}, {20, 0}, {30, 1}, {40, 1}, {50, 1}, {300, 0}, {670, 1}}));
}

// Bit signals made from shared compact changes: counts come from the changes, the list is
// decoded on first use into the signal's own list, and whatever uses it first, the signal then
// behaves as one made from the decoded list, while a signal sharing the changes stays as read.
TEST(Bsig, SharedChangesDecodeOnFirstUseIntoTheSignalsOwnList) {
    // Bit 0 decodes to 0=1 4=0 9=x and bit 1 to 0=0 4=1. The change at step 12 repeats the levels
    // of step 9 and adds no transition.
    const auto changes = orv::test::make_changes(2, {{0, "10"}, {4, "01"}, {9, "x1"}, {12, "x1"}});
    // Each call makes a new signal on the same changes object.
    const auto lazy = [&](std::uint32_t j) {
        return std::make_shared<Bsig>(20, changes, j, "b", "", SamplePeriod(1, "ms"));
    };
    // Each operation runs on a still undecoded signal and must end the sharing, including
    // set_data, which replaces the list. Step 4 is an edge in both bits, so removing it has an
    // effect on either.
    const struct {
        const char* what;
        std::function<void(Bsig&)> use;
    } uses[] = {
        {"get_data", [](Bsig& s) { (void)s.get_data(); }},
        {"const get_data", [](Bsig& s) { (void)std::as_const(s).get_data(); }},
        {"get", [](Bsig& s) { EXPECT_TRUE(s.get(5).has_value()); }},
        {"set", [](Bsig& s) { s.set(6, Level(1)); }},
        {"set none on an edge", [](Bsig& s) { s.set(4, std::nullopt); }},
        {"set_data",
         [](Bsig& s) {
             s.set_data({{0, Level(1)}, {3, Level(0)}});
         }},
        {"clean_digital_range", [](Bsig& s) { s.clean_digital_range(0, 10); }},
        {"shift", [](Bsig& s) { s.shift(3); }},
        {"resample", [](Bsig& s) { s.resample(SamplePeriod(2, "ms"), 10); }},
        {"transition_summary", [](Bsig& s) { (void)s.transition_summary(); }},
        {"get_changes_between", [](Bsig& s) { (void)s.get_changes_between(2, 10); }},
    };
    for (std::uint32_t j = 0; j < 2; ++j) {
        for (const auto& u : uses) {
            SCOPED_TRACE(std::string(u.what) + " on bit " + std::to_string(j));
            const BsigPtr sig = lazy(j);
            const BsigPtr alias = lazy(j);
            const BsigPtr plain = make(changes->decode(j), 20);
            // Copied before the operation runs, because plain is edited along with sig and the
            // alias is later compared with the unedited list.
            const Transitions as_read = plain->get_data();
            EXPECT_EQ(sig->shared_changes(), changes);
            u.use(*sig);
            u.use(*plain);
            EXPECT_EQ(sig->shared_changes(), nullptr);
            // Compared as text, where a missing level is written x, so that the x of bit 0 at step
            // 9 matches without comparing NaN.
            EXPECT_EQ(orv::test::transitions_text(sig->get_data()),
                      orv::test::transitions_text(plain->get_data()));
            EXPECT_EQ(sig->period(), plain->period());
            EXPECT_EQ(sig->nbsteps(), plain->nbsteps());
            // The alias still shares the changes and reads them as they were.
            EXPECT_EQ(alias->shared_changes(), changes);
            // Reading the alias decodes it too, so this has to follow the check that it still
            // shares the changes.
            EXPECT_EQ(orv::test::transitions_text(alias->get_data()),
                      orv::test::transitions_text(as_read));
        }
    }
}

TEST(Bsig, SharedChangesAnswerCountsWithoutDecoding) {
    // Bit 0: 0=1 4=0 9=x; bit 1: 0=0 4=1; bit 2 never changes: 0=1; bit 3 never has a level.
    const auto changes = orv::test::make_changes(4, {{0, "101x"}, {4, "011x"}, {9, "x11x"}});
    const struct {
        std::uint32_t bit;
        std::int64_t count;
        bool interesting;
    } cases[] = {{0, 3, true}, {1, 2, true}, {2, 1, false}, {3, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bit);
        Bsig sig(20, changes, c.bit, "b");
        EXPECT_EQ(sig.data_length(), c.count);
        EXPECT_EQ(sig.count_transitions(), c.count);
        EXPECT_EQ(sig.is_interesting(), c.interesting);
        EXPECT_EQ(sig.len(), 20);
        // This must come before the get_data() call below, which decodes the list and would end
        // the sharing.
        EXPECT_EQ(sig.shared_changes(), changes) << "a count decoded the list";
        EXPECT_EQ(static_cast<std::int64_t>(sig.get_data().size()), c.count);
    }
}

TEST(Bsig, DestroyedSharedSignalRefusesAccess) {
    const auto changes = orv::test::make_changes(1, {{0, "1"}, {3, "0"}});
    Bsig sig(10, changes, 0, "b");
    // Destroying the signal drops its hold on the changes. From then on even the length, otherwise
    // answered without decoding, throws.
    sig.destroy();
    EXPECT_EQ(sig.shared_changes(), nullptr);
    EXPECT_THROW((void)sig.get_data(), orv::SignalError);
    EXPECT_THROW((void)sig.data_length(), orv::SignalError);
}

} // namespace
