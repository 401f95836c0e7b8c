/*
 * Exercises a signal stored as a buffer of doubles, from construction through reading, writing,
 * resizing and resampling to its range and its transition count. Signals mostly come from make,
 * and sample lists are checked through expect_samples, where NaN marks a step without a value.
 * Tests that assert on tainted() ask for the range before they edit, so that the signal starts out
 * untainted and a later taint can be put down to the edit. The number of steps and the number of
 * samples are separate values here, and several tests let them differ.
 */
#include "model/asig.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "model/minmax_summary.h"
#include "support/log_capture.h"

namespace {

using namespace orv::model;
using orv::test::LogCapture;
using LogLevel = orv::log::Level;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// No step count is passed, so it follows from the samples: make({1, 2}) has two steps. The 1 ms
// period is the starting point for the resampling test.
AsigPtr make(std::vector<double> samples) {
    return Asig::create(std::nullopt, std::move(samples), "a", "", SamplePeriod(1, "ms"));
}

// Copies the samples out, so the result stays as it was when the signal is edited afterwards.
std::vector<double> samples(const Asig& sig) {
    const auto s = sig.get_data();
    return {s.begin(), s.end()};
}

// Compares sample lists treating NaN as equal to NaN.
void expect_samples(const Asig& sig, const std::vector<double>& expected) {
    const auto got = samples(sig);
    // A length mismatch ends this helper before the loop can index past the shorter list, but the
    // calling test carries on.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // NaN compares unequal to itself, so EXPECT_DOUBLE_EQ could not pass for an expected NaN.
        // A NaN where a number is expected still fails in the other branch.
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << "sample " << i;
        } else {
            EXPECT_DOUBLE_EQ(got[i], expected[i]) << "sample " << i;
        }
    }
}

TEST(Asig, ConstructionWithoutDataMakesZerosWithDataTakesItOver) {
    auto zeros = Asig::create(4, "z");
    expect_samples(*zeros, {0, 0, 0, 0});
    EXPECT_EQ(zeros->nbsteps(), 4);
    EXPECT_FALSE(zeros->isstatus());

    auto buf = SampleBuffer::copy_of(std::vector<double>{1, 2, 3});
    // The count of 10 is kept beside three samples: nbsteps() reports the stored count and len()
    // the size of the buffer.
    auto sig = Asig::create(10, buf, "s");
    EXPECT_EQ(sig->get_data().data(), buf->data()); // no copy
    EXPECT_EQ(sig->nbsteps(), 10);                  // stored unchanged
    EXPECT_EQ(sig->len(), 3);

    EXPECT_EQ(make({1, 2})->nbsteps(), 2);
    // A null buffer is refused even when the count is absent too, and so is a negative count.
    EXPECT_THROW(Asig(std::nullopt, SampleBufferPtr{}), orv::ValueError);
    EXPECT_THROW(Asig::create(-1), orv::ValueError);
}

TEST(Asig, NormaliseListReplacesAbsentEntriesByNaN) {
    const auto out = normalise_list({1.0, std::nullopt, 3.0});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_TRUE(std::isnan(out[1]));
}

TEST(Asig, CountTransitionsAndInterest) {
    // Without a limit the first sample counts as a transition, and NaN differs from a number on
    // either side: {1, NaN, 1} gives 3. With a limit the first sample is left out, so the same
    // list gives 2 and a constant list gives 0. Counting ends once the limit is exceeded: nine
    // changes with limit 3 give 4.
    const struct {
        std::vector<double> data;
        std::int64_t unlimited;
        std::optional<std::int64_t> limit;
        std::int64_t limited;
        bool interesting;
    } cases[] = {
        {{0, 0, 0, 0, 0}, 1, 6, 0, false},
        {{1, NaN, 1}, 3, 6, 2, true},
        {{NaN, 1, 1}, 2, 6, 2, true},
        {{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, 10, 3, 4, true}, // stops at limit + 1
        {{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, 10, 6, 7, true},
        {{5, 5, 6}, 2, 1, 1, true},
        {{7}, 1, 6, 0, false},
    };
    for (const auto& c : cases) {
        auto sig = make(c.data);
        EXPECT_EQ(sig->count_transitions(), c.unlimited);
        // A limit of 0 means no limit, the same as passing none.
        EXPECT_EQ(sig->count_transitions(0), c.unlimited);
        EXPECT_EQ(sig->count_transitions(c.limit), c.limited);
        EXPECT_EQ(sig->is_interesting(), c.interesting);
    }
    auto empty = make({});
    // An empty signal has a plain count of 0, but the limited count and the interest check throw,
    // with different error types.
    EXPECT_EQ(empty->count_transitions(), 0);
    EXPECT_THROW(empty->count_transitions(6), orv::IndexError);
    EXPECT_THROW(empty->is_interesting(), orv::ValueError);
}

TEST(Asig, RangeIgnoresNaN) {
    EXPECT_EQ(make({0, 0, 0, 0, 0})->get_min_and_max(), (MinMax{0, 0}));
    EXPECT_EQ(make({1, NaN, 1})->get_min_and_max(), (MinMax{1, 1}));
    EXPECT_EQ(make({3, -2, NaN, 7.5})->get_min_and_max(), (MinMax{-2, 7.5}));
    // With no number at all, both ends are NaN, which has to be tested with isnan because
    // MinMax{NaN, NaN} would not compare equal.
    const MinMax all_nan = make({NaN, NaN})->get_min_and_max();
    EXPECT_TRUE(std::isnan(all_nan.min) && std::isnan(all_nan.max));
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity is a sample like any other, so a minimum of +inf is a real result and must not be
    // taken to mean that no number was found.
    EXPECT_EQ(make({inf, NaN})->get_min_and_max(), (MinMax{inf, inf}));
    EXPECT_EQ(make({-inf})->get_min_and_max(), (MinMax{-inf, -inf}));
    EXPECT_THROW(make({})->get_min_and_max(), orv::ValueError);
}

TEST(Asig, VectorisedRangeMatchesAPlainLoop) {
    // The fixed seed repeats the same engine sequence on every run, so a failing length can be
    // reproduced.
    std::mt19937_64 rng(1234);
    std::normal_distribution<double> value(0.0, 100.0);
    std::uniform_int_distribution<int> one_in(0, 9);
    // Taken in groups of eight, these lengths leave 1, 7, 0, 1, 7, 0, 1, 0 and 1 samples over,
    // which covers full groups, short tails and lists too short for one group.
    for (std::size_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 1000u, 4097u}) {
        std::vector<double> v(n);
        for (auto& x : v) {
            // About one sample in ten becomes NaN.
            x = one_in(rng) == 0 ? NaN : value(rng);
        }
        // The bounds start crossed, +inf below and -inf above. They stay crossed if every sample
        // is NaN, and the check mn > mx further down relies on that.
        double mn = std::numeric_limits<double>::infinity();
        double mx = -mn;
        for (double x : v) {
            if (!std::isnan(x)) {
                mn = std::min(mn, x);
                mx = std::max(mx, x);
            }
        }
        const MinMax got = nan_min_max(v);
        if (mn > mx) {
            EXPECT_TRUE(std::isnan(got.min)) << n;
        } else {
            EXPECT_EQ(got, (MinMax{mn, mx})) << n;
        }
    }
}

// The signal's range and its min/max summary (what the painters use) give the same bits for
// signed zeros and NaN, wherever the zeros sit: in the vector lanes, in the tail, in any block.
TEST(Asig, RangeAndSummaryAgreeOnSignedZerosAndNaN) {
    struct Case {
        std::vector<double> samples;
        double min; // expected, bit for bit (NaN: no number at all)
        double max;
    };
    // Builds n equal samples and then overwrites the listed positions: with_at(8, 0.0, {{3,
    // -0.0}}) has its single negative zero at index 3.
    const auto with_at = [](std::size_t n, double fill,
                            std::vector<std::pair<std::size_t, double>> at) {
        std::vector<double> v(n, fill);
        for (const auto& [i, x] : at) {
            v[i] = x;
        }
        return v;
    };
    // Negative zero ranks below positive zero whichever comes first, and a lone zero keeps its
    // sign at both ends. In the last row the one number, at index 130, has to be found among 299
    // NaN samples.
    const Case cases[] = {
        {{-0.0, 0.0}, -0.0, 0.0},
        {{0.0, -0.0}, -0.0, 0.0},
        {{-0.0}, -0.0, -0.0},
        {{0.0, 0.0}, 0.0, 0.0},
        {{NaN, -0.0, NaN}, -0.0, -0.0},
        {{NaN, NaN}, NaN, NaN},
        {with_at(8, 0.0, {{3, -0.0}}), -0.0, 0.0},               // in a vector lane
        {with_at(8, -0.0, {{6, 0.0}}), -0.0, 0.0},               // the other sign in a lane
        {with_at(11, -0.0, {{10, 0.0}, {2, NaN}}), -0.0, 0.0},   // in the tail, with a NaN
        {with_at(200, 0.0, {{150, -0.0}, {3, NaN}}), -0.0, 0.0}, // past the first block
        {with_at(200, -0.0, {{199, 0.0}}), -0.0, 0.0},
        {with_at(200, -0.0, {{64, 1.5}, {5, NaN}}), -0.0, 1.5},
        {with_at(200, 0.0, {{64, -1.5}}), -1.5, 0.0},
        {with_at(300, NaN, {{130, 0.0}}), 0.0, 0.0},
    };
    // The == operator holds 0.0 and -0.0 equal, so the bit patterns are compared instead. NaN
    // matches any NaN, whatever its bits.
    const auto same_bits = [](double a, double b) {
        return std::isnan(a) ? std::isnan(b)
                             : std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    for (const Case& c : cases) {
        const auto sig = make(c.samples);
        const MinMax range = sig->get_min_and_max();
        // The query covers all samples, so its answer must match the range of the whole signal.
        const MinMaxNan all = sig->minmax_summary().query(sig->get_data(), 0, c.samples.size());
        const std::string where = "case of " + std::to_string(c.samples.size()) +
                                  " samples, first " + std::to_string(c.samples[0]);
        EXPECT_TRUE(same_bits(range.min, c.min)) << where << ": min " << range.min;
        EXPECT_TRUE(same_bits(range.max, c.max)) << where << ": max " << range.max;
        // A summary without numbers says so through empty(), where the range reports NaN at both
        // ends.
        if (all.empty()) {
            EXPECT_TRUE(std::isnan(range.min) && std::isnan(range.max)) << where;
        } else {
            EXPECT_TRUE(same_bits(all.mn, range.min)) << where;
            EXPECT_TRUE(same_bits(all.mx, range.max)) << where;
        }
        // The range drops NaN silently, while the summary has to report its presence even when it
        // also found numbers.
        EXPECT_EQ(all.has_nan, std::any_of(c.samples.begin(), c.samples.end(),
                                           [](double x) { return std::isnan(x); }))
            << where;
    }
}

TEST(Asig, OverrideHoldsUntilTheNextDataChange) {
    auto sig = make({1, 2, 3});
    // Passing true asks for the range of the samples themselves.
    EXPECT_EQ(sig->get_min_and_max(true), (MinMax{1, 3}));
    sig->minmax_override(-5, 5);
    // Neither update() nor a forced query drops the override: the plain query after each of them
    // still returns -5 to 5.
    sig->update();
    EXPECT_EQ(sig->get_min_and_max(), (MinMax{-5, 5}));
    EXPECT_EQ(sig->get_min_and_max(true), (MinMax{1, 3}));
    EXPECT_EQ(sig->get_min_and_max(), (MinMax{-5, 5}));
    // Writing a sample does drop it. The samples are now 0.5, 2 and 3, so the range is 0.5 to 3.
    sig->set(0, 0.5);
    EXPECT_EQ(sig->get_min_and_max(), (MinMax{0.5, 3}));
    EXPECT_FALSE(sig->get_minmax_override().has_value());
}

TEST(Asig, ComparedSignalWidensTheRange) {
    // The result spans both ranges: 1 to 2 with 0 to 5 gives 0 to 5, while 1.5 to 1.5 lies inside
    // 1 to 2 and changes nothing.
    const struct {
        std::vector<double> mine;
        std::vector<double> other;
        double min;
        double max;
    } cases[] = {
        {{1, 2}, {0, 5}, 0, 5},
        {{1, 2}, {1.5, 1.5}, 1, 2},
        {{1, 2}, {NaN}, 1, 2},     // the other's NaN is ignored
        {{NaN}, {0, 5}, NaN, NaN}, // this signal's NaN wins
    };
    for (const auto& c : cases) {
        auto a = make(c.mine);
        auto b = make(c.other);
        // Fills the cached range of b, which the query on a reads but does not compute.
        b->get_min_and_max();
        a->setcmp_sigobj(b);
        a->minmax_override(-100, 100); // not used with a compared signal
        const MinMax mm = a->get_min_and_max();
        if (std::isnan(c.min)) {
            EXPECT_TRUE(std::isnan(mm.min) && std::isnan(mm.max));
        } else {
            EXPECT_EQ(mm, (MinMax{c.min, c.max}));
        }
    }
    // The compared signal's cached values are taken as they stand (not recomputed).
    auto a = make({1, 2});
    // This signal's range has not been asked for, so its -9 and 9 do not reach the result below.
    auto stale = make({-9, 9});
    a->setcmp_sigobj(stale);
    const MinMax mm = a->get_min_and_max();
    EXPECT_EQ(mm, (MinMax{1, 2}));
}

TEST(Asig, ReadingSteps) {
    LogCapture log;
    auto sig = make({10, 11, 12, 13, 14});
    EXPECT_EQ(sig->get(0), 10);
    EXPECT_EQ(sig->get(-1), 14);
    EXPECT_EQ(sig->get(-5), 10);
    // Reading outside the signal yields NaN and a debug message instead of an exception. Negative
    // indices count from the end, so with five samples -5 is the first step and -6 is already
    // outside.
    EXPECT_TRUE(std::isnan(sig->get(10)));
    EXPECT_TRUE(std::isnan(sig->get(-6)));
    EXPECT_TRUE(log.contains(LogLevel::Debug, "index 10 is out of bounds for axis 0 with size 5"));

    // Ranges leave out the stop step, count negative bounds from the end and clamp to the signal:
    // -2 becomes 3, -100 becomes 0 and 100 becomes 5. A start beyond the stop gives an empty list.
    const struct {
        std::optional<std::int64_t> start, stop;
        std::vector<double> expected;
    } ranges[] = {
        {1, 3, {11, 12}},
        {std::nullopt, 2, {10, 11}},
        {3, std::nullopt, {13, 14}},
        {-2, std::nullopt, {13, 14}},
        {2, 100, {12, 13, 14}},
        {4, 2, {}},
        {-100, 1, {10}},
    };
    for (const auto& r : ranges) {
        EXPECT_EQ(sig->get_range(r.start, r.stop), r.expected);
    }
}

TEST(Asig, WritingStepsAndRanges) {
    auto sig = make({0, 0, 0, 0, 0});
    sig->get_min_and_max();
    sig->set(1, 7.0);
    EXPECT_TRUE(sig->tainted());
    // An absent value is written as NaN, here to the last step.
    sig->set(-1, std::nullopt);
    // The stop is exclusive, so steps 2 and 3 are written and step 4 keeps its NaN.
    sig->set_range(2, 4, 3.0);
    expect_samples(*sig, {0, 7, 3, 3, NaN});
    const std::vector<double> block{8, 9};
    sig->set_range(0, 2, block);
    expect_samples(*sig, {8, 9, 3, 3, NaN});
    sig->set_range(3, std::nullopt, std::nullopt);
    expect_samples(*sig, {8, 9, 3, NaN, NaN});

    // Unlike reads, writes outside the signal throw.
    EXPECT_THROW(sig->set(5, 1.0), orv::IndexError);
    EXPECT_THROW(sig->set(-6, 1.0), orv::IndexError);
    // A block must have as many samples as the range has steps; two samples for three steps are
    // refused.
    EXPECT_THROW(sig->set_range(0, 3, block), orv::ValueError);
}

TEST(Asig, DeletingAStepWritesNaNWithoutTaint) {
    auto sig = make({1, 2, 3});
    sig->get_min_and_max();
    // The generation is taken before the deletion because it is what shows the data change: the
    // taint flag stays clear and the length stays 3.
    const auto generation = sig->data_generation();
    sig->del_item(1);
    expect_samples(*sig, {1, NaN, 3});
    EXPECT_FALSE(sig->tainted());
    EXPECT_NE(sig->data_generation(), generation);
    EXPECT_THROW(sig->del_item(3), orv::IndexError);
}

TEST(Asig, ExpandOrShrink) {
    auto sig = make({1, 2, 3});
    sig->get_min_and_max();
    sig->expand_or_shrink(3);
    EXPECT_FALSE(sig->tainted()); // same length: nothing happens
    // Growing repeats the last sample, here 3, and updates the step count along with the buffer.
    sig->expand_or_shrink(6);
    expect_samples(*sig, {1, 2, 3, 3, 3, 3});
    EXPECT_EQ(sig->nbsteps(), 6);
    EXPECT_TRUE(sig->tainted());
    sig->expand_or_shrink(2);
    expect_samples(*sig, {1, 2});
    EXPECT_EQ(sig->nbsteps(), 2);
    // An empty signal has no last sample to repeat, so appending to it throws.
    EXPECT_THROW(make({})->append_steps(2), orv::IndexError);
}

TEST(Asig, ResizingLeavesHoldersOfTheOldBufferValid) {
    auto sig = make({1, 2, 3});
    // A resize gives the signal another buffer and leaves this one as it was, so code still
    // holding it can go on reading the old size and values.
    const SampleBufferPtr old = sig->buffer();
    sig->expand_or_shrink(5);
    EXPECT_NE(sig->buffer(), old);
    EXPECT_EQ(old->size(), 3u);
    EXPECT_EQ(old->data()[2], 3.0);
    sig->expand_or_shrink(1);
    EXPECT_EQ(old->data()[1], 2.0);
}

TEST(Asig, SetNbstepsOnlyStoresTheCount) {
    auto sig = make({1, 2, 3});
    sig->get_min_and_max();
    // The count no longer matches the three samples, and the signal is tainted although no sample
    // changed.
    sig->set_nbsteps(10);
    EXPECT_EQ(sig->nbsteps(), 10);
    EXPECT_EQ(sig->len(), 3);
    EXPECT_TRUE(sig->tainted());
}

TEST(Asig, ShiftFillsWithZeroAndDoesNotTaint) {
    // Positive amounts move samples to later steps and negative ones to earlier steps, with the
    // length kept: by 1 gives 0, 0, 1, 2 and by -3 gives 3, 0, 0, 0. Amounts of the length or more
    // leave just zeros.
    const struct {
        std::int64_t by;
        std::vector<double> expected;
    } cases[] = {
        {1, {0, 0, 1, 2}}, {-1, {1, 2, 3, 0}}, {4, {0, 0, 0, 0}},  {-4, {0, 0, 0, 0}},
        {0, {0, 1, 2, 3}}, {2, {0, 0, 0, 1}},  {-3, {3, 0, 0, 0}}, {100, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto sig = make({0, 1, 2, 3});
        auto entry = std::make_shared<CacheEntry>();
        sig->register_cached(entry);
        sig->get_min_and_max();
        // Cleared by hand so that the check below sees what shift itself did. A shift by 0 must
        // leave the flag clear.
        entry->taint_redraw = false;
        sig->shift(c.by);
        expect_samples(*sig, c.expected);
        EXPECT_FALSE(sig->tainted());
        EXPECT_EQ(entry->taint_redraw, c.by != 0);
        EXPECT_EQ(sig->len(), 4);
    }
}

TEST(Asig, InterpolateExamples) {
    // Output i is read at position i * size / n and held at the last sample beyond the end. Three
    // samples to ten go in steps of 0.3, so output 6 reads position 1.8, which is 18, and output 7
    // would read 2.1 and stays at 20. A position next to a NaN gives NaN.
    const struct {
        std::vector<double> in;
        std::int64_t n;
        std::vector<double> out;
    } cases[] = {
        {{0, 1}, 4, {0, 0.5, 1, 1}},
        {{0, 10, 20}, 10, {0, 3, 6, 9, 12, 15, 18, 20, 20, 20}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, {0, 10.0 / 3, 20.0 / 3}},
        {{0, NaN, 2}, 6, {0, NaN, NaN, NaN, 2, 2}},
        {{5}, 3, {5, 5, 5}},
        {{1, 2}, 0, {}},
    };
    for (const auto& c : cases) {
        const auto buf = interpolate(c.in, c.n);
        ASSERT_EQ(buf->size(), c.out.size());
        for (std::size_t i = 0; i < c.out.size(); ++i) {
            if (std::isnan(c.out[i])) {
                EXPECT_TRUE(std::isnan(buf->data()[i])) << i;
            } else {
                EXPECT_NEAR(buf->data()[i], c.out[i], 1e-12) << i;
            }
        }
    }
}

TEST(Asig, ResampleReplacesSamplesAndPeriod) {
    auto sig = make({0, 1, 2});
    sig->get_min_and_max();
    // Three samples of 1 ms last 3 ms, which is ten periods of 300 us.
    sig->resample(SamplePeriod(300, "us"), 10);
    EXPECT_EQ(sig->len(), 10);
    EXPECT_EQ(sig->period(), SamplePeriod(300, "us"));
    EXPECT_TRUE(sig->tainted());
    EXPECT_EQ(sig->nbsteps(), 3); // the container sets the count
}

TEST(Asig, SampleBufferFactories) {
    // Just the size is checked, since the contents are not set.
    const auto u = SampleBuffer::uninitialized(1000);
    EXPECT_EQ(u->size(), 1000u);
    EXPECT_EQ(SampleBuffer::filled(3, 2.5)->span()[2], 2.5);
    std::vector<double> v{1, 2, 3};
    // The address is noted before the move; finding it again in the buffer shows that the vector's
    // storage was taken over, not copied.
    const double* storage = v.data();
    const auto moved = SampleBuffer::from_vector(std::move(v));
    EXPECT_EQ(moved->data(), storage);

    auto owner = std::make_shared<std::vector<double>>(std::vector<double>{4, 5});
    std::weak_ptr<std::vector<double>> watch = owner;
    // The buffer points into the vector and shares its ownership, so the vector outlives
    // owner.reset() and goes away with the buffer.
    auto adopted = SampleBuffer::adopt(owner->data(), owner->size(), owner);
    owner.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(adopted->span()[1], 5.0);
    adopted.reset();
    EXPECT_TRUE(watch.expired());
}

} // namespace
