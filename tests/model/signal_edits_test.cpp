// The signal editor's span operations and its undo memory.
#include "model/signal_edits.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "model/asig.h"
#include "model/bsig.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace {

using orv::model::Asig;
using orv::model::Bsig;
using orv::model::EditUndo;
using orv::model::Level;
using orv::model::SnapshotScope;
using orv::model::StepSpan;
using orv::model::Transition;
using orv::model::Transitions;

// Stands for a missing sample. It is unequal even to itself, which is why expect_samples tests for
// it separately.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Same values, NaN equal to NaN.
void expect_samples(const Asig& sig, const std::vector<double>& want, const std::string& what) {
    const auto got = sig.get_data();
    // A size mismatch leaves this function here, so the loop cannot read past the end of got. The
    // calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << what << " step " << i;
        } else {
            // Leaves room for rounding in the last bits, which ramps and rescaling can produce.
            EXPECT_DOUBLE_EQ(got[i], want[i]) << what << " step " << i;
        }
    }
}

// Gives 0, 1, ... n - 1. Each sample equals its step, so a value restored to the wrong place is
// noticed. n must not be negative, as the cast would turn it into a huge size.
std::vector<double> iota(int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        v[static_cast<std::size_t>(i)] = i;
    }
    return v;
}

TEST(SpanOperations, AnalogExamples) {
    struct Case {
        const char* what;
        std::vector<double> before;
        StepSpan span;
        // The operations called in the cases have no using declaration; they are found through the
        // namespace of their arguments.
        std::function<void(Asig&, StepSpan)> op;
        std::vector<double> after;
    };
    std::vector<double> constant(30, 0.0);
    // An analog span includes both its ends: steps 10 to 20 are 11 samples, so the end iterator is
    // 21.
    std::fill(constant.begin() + 10, constant.begin() + 21, 2.5);
    // The ramp reaches its end value on the last step of the span, so 0 to 10 over 11 samples
    // rises by 1 a step. Over a single step there is no slope and the sample stays. Rescaling maps
    // the smallest value of the span to the first target and the largest to the second: in 2, 4, 6
    // the 4 becomes (4 - 2) / (6 - 2) * 100 = 50. Equal or missing values give no range to divide
    // by, so the call returns false and writes nothing.
    const Case cases[] = {
        {"constant 2.5 on steps 10-20",
         std::vector<double>(30, 0.0),
         {10, 20},
         [](Asig& s, StepSpan p) { fill_span(s, p, 2.5); },
         constant},
        {"ramp 0 to 10",
         std::vector<double>(12, -1.0),
         {0, 10},
         [](Asig& s, StepSpan p) { ramp_span(s, p, 0, 10); },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1}},
        {"ramp over one step",
         {1, 2, 3},
         {1, 1},
         [](Asig& s, StepSpan p) { ramp_span(s, p, 7, 9); },
         {1, 2, 3}},
        {"offset keeps NaN",
         {1, nan, 3, 4},
         {0, 2},
         [](Asig& s, StepSpan p) { offset_span(s, p, -1.5); },
         {-0.5, nan, 1.5, 4}},
        {"multiply by 0 keeps NaN",
         {1, nan, 3, 4},
         {1, 3},
         [](Asig& s, StepSpan p) { multiply_span(s, p, 0); },
         {1, nan, 0, 0}},
        {"rescale 2,4,6 to 0..100",
         {9, 2, 4, 6, 9},
         {1, 3},
         [](Asig& s, StepSpan p) { EXPECT_TRUE(rescale_span(s, p, 0, 100)); },
         {9, 0, 50, 100, 9}},
        {"rescale upside down, NaN kept",
         {2, nan, 6},
         {0, 2},
         [](Asig& s, StepSpan p) { EXPECT_TRUE(rescale_span(s, p, 10, 0)); },
         {10, nan, 0}},
        {"rescale of equal values refused",
         {5, 5, 5},
         {0, 2},
         [](Asig& s, StepSpan p) { EXPECT_FALSE(rescale_span(s, p, 0, 100)); },
         {5, 5, 5}},
        {"rescale of missing values refused",
         {nan, nan, 1},
         {0, 1},
         [](Asig& s, StepSpan p) { EXPECT_FALSE(rescale_span(s, p, 0, 100)); },
         {nan, nan, 1}},
    };
    for (const Case& c : cases) {
        Asig sig(std::nullopt, c.before);
        c.op(sig, c.span);
        expect_samples(sig, c.after, c.what);
    }
}

TEST(SpanOperations, AnalogWriteTaintsOnceAndRangeFollows) {
    Asig sig(std::nullopt, std::vector<double>{0, 0, 0, 0});
    (void)sig.get_min_and_max();
    // The range was asked for before the write, so the 0 to 7 expected below also shows that an
    // earlier answer is not reused.
    const auto generation = sig.data_generation();
    fill_span(sig, {1, 2}, 7);
    // Two samples are written but the generation rises by one: it counts the write, not the
    // samples.
    EXPECT_EQ(sig.data_generation(), generation + 1);
    EXPECT_EQ(sig.get_min_and_max(), (orv::model::MinMax{0, 7}));
}

TEST(SpanOperations, SpansAreClampedToTheData) {
    struct Case {
        const char* what;
        std::int64_t nbsteps;
        std::int64_t samples;
        std::int64_t s0, s1;
        std::optional<StepSpan> want;
    };
    // Reversed ends are swapped and each end is limited to the samples held. 12 to 30 in 10
    // samples becomes 9 to 9, still one step and not an empty span. With 6 samples in 10 steps the
    // last usable step is 5. A signal without steps has no span at all.
    const Case cases[] = {
        {"inside", 10, 10, 2, 5, StepSpan{2, 5}},
        {"reversed", 10, 10, 5, 2, StepSpan{2, 5}},
        {"past the end", 10, 10, 5, 999999, StepSpan{5, 9}},
        {"all past the end", 10, 10, 12, 30, StepSpan{9, 9}},
        {"negative", 10, 10, -3, 4, StepSpan{0, 4}},
        {"fewer samples than steps", 10, 6, 2, 9, StepSpan{2, 5}},
        {"no steps", 0, 0, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        Asig sig(c.nbsteps, std::vector<double>(static_cast<std::size_t>(c.samples), 1.0));
        EXPECT_EQ(clamp_span(sig, c.s0, c.s1), c.want) << c.what;
    }
    Bsig bin(10);
    // For a binary signal the step count sets the limit, so 50 becomes 9.
    EXPECT_EQ(clamp_span(bin, 3, 50), (StepSpan{3, 9}));
}

TEST(SpanOperations, BinaryConstant) {
    struct Case {
        const char* what;
        Transitions before;
        StepSpan span;
        int level;
        Transitions after;
        // The transitions themselves, or only the levels they give.
        bool exact = true;
    };
    // Unlike an analog span, the last step is not written: the level holds from the first step up
    // to the one before the last. In the first case the signal turns 1 at 5, the transitions at 10
    // and 20 disappear, and at 25 it returns to the 0 it had there since step 20. A transition
    // already standing on the last step does that job, so no second one is added.
    const Case cases[] = {
        {"over two transitions",
         {{0, 0}, {10, 1}, {20, 0}, {30, 1}},
         {5, 25},
         1,
         {{0, 0}, {5, 1}, {25, 0}, {30, 1}}},
        {"inside one level", {{0, 0}, {30, 1}}, {5, 25}, 1, {{0, 0}, {5, 1}, {25, 0}, {30, 1}}},
        {"from == to changes nothing", {{0, 0}, {10, 1}}, {5, 5}, 1, {{0, 0}, {10, 1}}, false},
        {"first transition takes the level",
         {{0, 0}, {30, 1}},
         {0, 10},
         1,
         {{0, 1}, {10, 0}, {30, 1}}},
        {"transition at to keeps its value",
         {{0, 0}, {10, 1}, {20, 0}},
         {5, 20},
         1,
         {{0, 0}, {5, 1}, {20, 0}}},
    };
    for (const Case& c : cases) {
        Bsig sig(40, c.before);
        binary_constant(sig, c.span, Level(c.level));
        // Where exact is false, an extra pair that changes no level is accepted; the loop below
        // still compares the level of all 40 steps.
        if (c.exact) {
            EXPECT_EQ(sig.get_data(), c.after) << c.what;
        }
        const Bsig want(40, c.after);
        for (std::int64_t step = 0; step < 40; ++step) {
            EXPECT_EQ(sig.get(step)->value(), want.get(step)->value())
                << c.what << " step " << step;
        }
    }
    // Levels of the third example: 0 up to 24, 1 on 25 to 29, 0 from 30.
    Bsig sig(40, Transitions{{0, 0}, {10, 1}, {20, 0}, {22, 1}, {30, 0}});
    // The transitions at 10, 20 and 22 fall inside the span. The level at 25 is the 1 that began
    // at 22, so that is what returns there.
    binary_constant(sig, {5, 25}, Level(0));
    for (std::int64_t step = 0; step < 40; ++step) {
        const int want = step >= 25 && step < 30 ? 1 : 0;
        EXPECT_EQ(sig.get(step)->value(), want) << "step " << step;
    }
}

TEST(EditUndo, MakeMakeUndoUndoRestoresEachState) {
    Asig sig(std::nullopt, iota(30));
    EditUndo undo;
    // The push must come before the edit, since it stores the samples about to be overwritten, and
    // its span must cover all the steps the edit writes.
    undo.push(sig, SnapshotScope::Span, {10, 20});
    fill_span(sig, {10, 20}, 2.5);
    // Copied out, because the next edit changes the signal's own samples.
    const std::vector<double> after_first(sig.get_data().begin(), sig.get_data().end());
    undo.push(sig, SnapshotScope::Span, {0, 29});
    offset_span(sig, {0, 29}, 1);
    EXPECT_EQ(undo.size(), 2u);

    // Newest first: each undo writes back the latest snapshot and removes it from the memory.
    EXPECT_TRUE(undo.undo(sig));
    EXPECT_EQ(undo.size(), 1u);
    expect_samples(sig, after_first, "after one undo");
    EXPECT_TRUE(undo.undo(sig));
    EXPECT_EQ(undo.size(), 0u);
    expect_samples(sig, iota(30), "after two undos");
    EXPECT_FALSE(undo.undo(sig));
    EXPECT_EQ(undo.bytes(), 0u);
}

TEST(EditUndo, SnapshotHoldsOnlyTheSpan) {
    Asig sig(std::nullopt, iota(1000));
    EditUndo undo;
    undo.push(sig, SnapshotScope::Span, {100, 199});
    // Both ends count, so 100 to 199 is 100 samples. The whole signal then adds its 1000.
    EXPECT_EQ(undo.bytes(), 100 * sizeof(double));
    undo.push(sig, SnapshotScope::Whole);
    EXPECT_EQ(undo.bytes(), 1100 * sizeof(double));
}

TEST(EditUndo, MakeAfterUndoReusesTheStorageAndRestoresExactly) {
    Asig sig(std::nullopt, iota(20));
    EditUndo undo;
    undo.push(sig, SnapshotScope::Span, {0, 9});
    fill_span(sig, {0, 9}, -1);
    EXPECT_TRUE(undo.undo(sig));
    // A smaller span fills the storage of the snapshot just undone.
    undo.push(sig, SnapshotScope::Span, {5, 12});
    // Steps 5 to 12 are 8 samples. The count follows the samples held, not the 10 for which the
    // reused storage was first filled.
    EXPECT_EQ(undo.bytes(), 8 * sizeof(double));
    offset_span(sig, {5, 12}, 100);
    undo.push(sig, SnapshotScope::Whole);
    multiply_span(sig, {0, 19}, 2);
    // The first undo takes back the doubling and the second the added 100. The spans overlap, so
    // the other order would not give the start values.
    EXPECT_TRUE(undo.undo(sig));
    EXPECT_TRUE(undo.undo(sig));
    expect_samples(sig, iota(20), "after the undos");
}

TEST(EditUndo, BinarySpanAndWholeSnapshotsRestoreTheTransitions) {
    const Transitions original{{0, 0}, {10, 1}, {20, 0}, {22, 1}, {30, 0}};
    Bsig sig(40, original);
    EditUndo undo;
    undo.push(sig, SnapshotScope::Span, {5, 25});
    binary_constant(sig, {5, 25}, Level(1));
    undo.push(sig, SnapshotScope::Whole);
    sig.set_data({{0, 1}});
    EXPECT_TRUE(undo.undo(sig));
    // The first edit left no transition at 25: the level there was already 1, since step 22, so
    // the 1 that starts at 5 runs on to the drop at 30.
    EXPECT_EQ(sig.get_data(), (Transitions{{0, 0}, {5, 1}, {30, 0}}));
    EXPECT_TRUE(undo.undo(sig));
    EXPECT_EQ(sig.get_data(), original);
}

TEST(EditUndo, CapDropsTheOldestWithALogLine) {
    orv::test::LogCapture log;
    Asig sig(std::nullopt, iota(10));
    // The cap is given in bytes and has room for 10 samples.
    EditUndo undo(10 * sizeof(double));
    undo.push(sig, SnapshotScope::Span, {0, 3}); // 4 samples
    fill_span(sig, {0, 3}, -1);
    undo.push(sig, SnapshotScope::Span, {4, 7}); // 8 samples in all
    fill_span(sig, {4, 7}, -2);
    EXPECT_TRUE(log.records().empty());
    undo.push(sig, SnapshotScope::Span, {6, 9}); // would be 12: the oldest goes
    fill_span(sig, {6, 9}, -3);
    EXPECT_EQ(undo.size(), 2u);
    EXPECT_LE(undo.bytes(), undo.limit());
    bool logged = false;
    for (const auto& r : log.records()) {
        logged = logged || r.message.find("dropped the 1 oldest") != std::string::npos;
    }
    EXPECT_TRUE(logged);
    // The two newest still undo in order.
    EXPECT_TRUE(undo.undo(sig));
    EXPECT_TRUE(undo.undo(sig));
    // The dropped snapshot covered steps 0 to 3, so the -1 written there stays. Steps 6 and 7 were
    // edited twice: the first undo brings back -2, the second the original 6 and 7.
    expect_samples(sig, {-1, -1, -1, -1, 4, 5, 6, 7, 8, 9}, "after the kept undos");
}

TEST(EditUndo, SnapshotLargerThanTheCapIsNotKept) {
    orv::test::LogCapture log;
    Asig sig(std::nullopt, iota(10));
    EditUndo undo(4 * sizeof(double));
    undo.push(sig, SnapshotScope::Span, {0, 1});
    // 10 samples against a cap of 4: dropping older snapshots cannot make room. The one pushed
    // before goes too, since undoing it would skip over an edit that has no snapshot.
    undo.push(sig, SnapshotScope::Whole);
    EXPECT_TRUE(undo.empty());
    EXPECT_FALSE(log.messages(orv::log::Level::Warning).empty());
}

TEST(EditUndo, ReshapedSignalClearsTheMemory) {
    struct Case {
        const char* what;
        std::function<void(Asig&)> reshape;
    };
    const Case cases[] = {
        {"set length", [](Asig& s) { s.expand_or_shrink(15); }},
        {"new period", [](Asig& s) { s.set_period(orv::model::SamplePeriod(5, "ms")); }},
    };
    for (const Case& c : cases) {
        orv::test::LogCapture log;
        Asig sig(std::nullopt, iota(10));
        EditUndo undo;
        undo.push(sig, SnapshotScope::Span, {2, 4});
        fill_span(sig, {2, 4}, 0);
        c.reshape(sig);
        // Taken after the reshape, because this is the state a refused undo must leave alone.
        const std::vector<double> now(sig.get_data().begin(), sig.get_data().end());
        // Steps 2 to 4 still exist after either change, so it is the reshaping and not the bounds
        // that makes the undo refuse and forget its snapshots.
        EXPECT_FALSE(undo.undo(sig)) << c.what;
        EXPECT_TRUE(undo.empty()) << c.what;
        expect_samples(sig, now, c.what);
        EXPECT_FALSE(log.messages(orv::log::Level::Info).empty()) << c.what;
    }
}

} // namespace
