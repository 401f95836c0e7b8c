/*
 * Exercises behaviour that analog and digital signals share through their common base: defaults,
 * period handling, text form, tainting, destruction and pairwise comparison. The tests build tiny
 * signals in memory and check them through public accessors, so expected values can be worked out
 * by hand. The compare factory is static state shared by all signals, so tests that install one
 * run in a fixture that clears it afterwards. Pairing comes first in the comparison tests, because
 * compare objects are built from the stored partner.
 */
#include "model/abstract_signal.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "support/log_capture.h"

namespace {

using namespace orv::model;
using orv::test::LogCapture;
using LogLevel = orv::log::Level;

TEST(AbstractSignal, FreshSignalState) {
    // Both elements are converted to SignalPtr because a braced list in a range-for needs a single
    // element type.
    for (const SignalPtr& sig : {SignalPtr(Asig::create(5)), SignalPtr(Bsig::create(5))}) {
        EXPECT_TRUE(sig->tainted());
        EXPECT_FALSE(sig->hidden());
        EXPECT_FALSE(sig->locked());
        EXPECT_FALSE(sig->isstatus());
        EXPECT_EQ(sig->compare(), nullptr);
        EXPECT_EQ(sig->threshold(), nullptr);
        EXPECT_EQ(sig->cmp_obj(), nullptr);
        EXPECT_FALSE(sig->exp_obj().has_value());
        EXPECT_EQ(sig->name(), "unknown");
        EXPECT_EQ(sig->period(), SamplePeriod(0, "ms"));
    }
    EXPECT_FALSE(Asig::create(5)->isdigital());
    EXPECT_TRUE(Bsig::create(5)->isdigital());
}

TEST(AbstractSignal, PlainNumberPeriodsAreMilliseconds) {
    auto sig = Asig::create(5);
    sig->set_period(50);
    EXPECT_EQ(sig->period().repr(), "50ms");
    EXPECT_EQ(sig->period(), SamplePeriod(50, "ms"));
    LogCapture log;
    // A fractional period is accepted and kept as 2.5; the only consequence checked is the
    // warning.
    sig->set_period(2.5);
    EXPECT_EQ(sig->period().repr(), "2.5ms");
    EXPECT_TRUE(log.contains(LogLevel::Warning,
                             "SamplePeriod(value=2.5, unit=ms) value should be integer"));
}

TEST(AbstractSignal, StepTimeConversionsUseTheSignalPeriod) {
    auto sig = Asig::create(5, "a", "", SamplePeriod(50, "ms"));
    // Times are in seconds: 3 steps of 50 ms give 0.15.
    EXPECT_DOUBLE_EQ(sig->time_from_step(3), 0.15);
    // 0.0999 s / 0.05 s is 1.998, and the result is cut down to 1 rather than rounded to 2.
    EXPECT_EQ(sig->step_from_time(0.0999), 1);
    // With no period given, the default of 0 ms would be the divisor.
    EXPECT_THROW(Asig::create(5)->step_from_time(1.0), orv::ZeroDivisionError);
}

TEST(AbstractSignal, TextForm) {
    EXPECT_EQ(Asig::create(1, "speed", "measured")->repr(), "Asig(\"speed\") # measured");
    EXPECT_EQ(Asig::create(1, "speed")->repr(), "Asig(\"speed\")");
    EXPECT_EQ(Bsig::create(1, "valve")->repr(), "Bsig(\"valve\")");
}

TEST(AbstractSignal, UpdateFlagsRegisteredCacheEntriesTaintAlsoTheRange) {
    auto sig = Asig::create(std::nullopt, std::vector<double>{1, 2, 3});
    auto a = std::make_shared<CacheEntry>();
    auto b = std::make_shared<CacheEntry>();
    sig->register_cached(a);
    sig->register_cached(b);
    // A new signal starts tainted, so the range is computed here first; otherwise the later check
    // that update() leaves it untainted would fail.
    sig->get_min_and_max();
    a->taint_redraw = b->taint_redraw = false;

    sig->update();
    EXPECT_TRUE(a->taint_redraw);
    EXPECT_TRUE(b->taint_redraw);
    EXPECT_FALSE(sig->tainted());

    a->taint_redraw = false;
    b.reset(); // a dropped entry is skipped
    sig->taint();
    EXPECT_TRUE(a->taint_redraw);
    EXPECT_TRUE(sig->tainted());
}

TEST(AbstractSignal, DestroyedSignalFailsCleanly) {
    auto a = Asig::create(5, "a");
    auto b = Bsig::create(5, "b");
    // Taken before destroy(), since info_ptr() returns null afterwards.
    auto keep_info = a->info_ptr();
    a->destroy();
    b->destroy();
    EXPECT_TRUE(a->destroyed());
    EXPECT_THROW(a->name(), orv::SignalError);
    EXPECT_THROW(a->get_data(), orv::SignalError);
    EXPECT_THROW(a->get(0), orv::SignalError);
    EXPECT_THROW(a->get_min_and_max(), orv::SignalError);
    EXPECT_THROW(a->repr(), orv::SignalError);
    EXPECT_THROW(b->get_data(), orv::SignalError);
    EXPECT_THROW(b->get(0), orv::SignalError);
    EXPECT_THROW(b->set(0, Level(1)), orv::SignalError);
    EXPECT_EQ(a->info_ptr(), nullptr);
    // Whoever kept the metadata still has valid memory.
    EXPECT_EQ(keep_info->name(), "a");
}

// Installs a compare factory for one test and restores the previous state afterwards.
class CompareFactoryTest : public ::testing::Test {
protected:
    // Records the pair it was built for, so a test can check which signal was passed as which
    // argument.
    struct FakeCompare : SignalAttachment {
        std::weak_ptr<AbstractSignal> sig;
        std::weak_ptr<AbstractSignal> other; // as the real compare objects: no cycle
    };
    void install() {
        // The lambda captures the fixture to count calls, so it must not stay installed once the
        // fixture is gone.
        AbstractSignal::set_compare_factory([this](const SignalPtr& sig, const SignalPtr& other) {
            ++made;
            auto c = std::make_shared<FakeCompare>();
            c->sig = sig;
            c->other = other;
            return c;
        });
    }
    void TearDown() override { AbstractSignal::set_compare_factory({}); }
    int made = 0;
};

TEST_F(CompareFactoryTest, MkCompareUsesTheInstalledFactory) {
    auto a = Asig::create(3, "a");
    auto b = Asig::create(3, "b");
    a->mk_compare(); // nothing to compare with
    EXPECT_EQ(a->compare(), nullptr);
    a->setcmp_sigobj(b);
    // Having a partner makes the factory necessary; without a partner, the same call above
    // returned quietly.
    EXPECT_THROW(a->mk_compare(), orv::NotImplementedError);

    install();
    a->mk_compare();
    auto c = std::dynamic_pointer_cast<FakeCompare>(a->compare());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sig.lock(), a);
    EXPECT_EQ(c->other.lock(), b);
}

TEST(ComparePartner, IsHeldWeaklySoSignalsComparedWithEachOtherAreFreed) {
    std::weak_ptr<AbstractSignal> first;
    std::weak_ptr<AbstractSignal> second;
    {
        auto a = Asig::create(3, "a");
        auto b = Bsig::create(3, Transitions{{0, 0}}, "b", "", SamplePeriod(1, "ms"));
        a->setcmp_sigobj(b);
        b->setcmp_sigobj(a);
        EXPECT_EQ(a->cmp_obj(), b);
        EXPECT_EQ(b->cmp_obj(), a);
        first = a;
        second = b;
    }
    // Each signal names the other as partner, so owning pointers would form a cycle and neither
    // would expire.
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());

    // A partner that is gone leaves the signal compared with nothing.
    auto a = Asig::create(std::nullopt, std::vector<double>{1, 2}, "a");
    {
        auto b = Asig::create(std::nullopt, std::vector<double>{5, 6}, "a");
        a->setcmp_sigobj(b);
        b->get_min_and_max(); // the pair's range takes the partner's as it stands
        EXPECT_EQ(a->get_min_and_max().max, 6.0);
    }
    EXPECT_EQ(a->cmp_obj(), nullptr);
    // Drops the range that still includes the partner's 6, so the next call recomputes it from 1
    // and 2 alone.
    a->taint();
    EXPECT_EQ(a->get_min_and_max().max, 2.0);
    // An expired partner counts as none, so this does not throw even though no factory is
    // installed.
    a->mk_compare();
    EXPECT_EQ(a->compare(), nullptr);
}

TEST_F(CompareFactoryTest, ResampleTakesTheComparedSignalAlong) {
    install();
    auto a = Asig::create(std::nullopt, std::vector<double>{0, 1}, "a", "", SamplePeriod(2, "ms"));
    auto b = Asig::create(std::nullopt, std::vector<double>{2, 4}, "a", "", SamplePeriod(2, "ms"));
    a->setcmp_sigobj(b);
    b->setcmp_sigobj(a); // pairs that point back must not recurse forever
    // Two samples at 2 ms and four at 1 ms both span 4 ms, so the covered time is unchanged.
    a->resample(SamplePeriod(1, "ms"), 4);
    EXPECT_EQ(b->len(), 4);
    EXPECT_EQ(b->period(), SamplePeriod(1, "ms"));
    // Step 1 now lies at 1 ms, halfway between 2 at 0 ms and 4 at 2 ms, hence 3.
    EXPECT_DOUBLE_EQ(b->get(1), 3.0);
    // The test never calls mk_compare() itself, so a non-null object shows that resampling built
    // it.
    EXPECT_NE(a->compare(), nullptr);
    EXPECT_GE(made, 1);

    auto x = Bsig::create(20, Transitions{{0, 0}, {10, 1}}, "x", "", SamplePeriod(1, "ms"));
    auto y = Bsig::create(20, Transitions{{0, 1}, {12, 0}}, "x", "", SamplePeriod(1, "ms"));
    x->setcmp_sigobj(y);
    x->resample(SamplePeriod(2, "ms"), 10);
    // Transition steps are rescaled while levels stay: step 12 at 1 ms is 12 ms, which is step 6
    // at 2 ms.
    EXPECT_EQ(y->get_data(), (Transitions{{0, 1}, {6, 0}}));
    EXPECT_NE(x->compare(), nullptr);
}

} // namespace
