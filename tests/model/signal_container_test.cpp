/*
 * Drives a signal container through its public calls and checks the length, sample period,
 * lookups, markers and resampling that result. A test keeps its own handle to the signals it adds,
 * and reads back through it what the container did to them. Changes of length and period go
 * through the container to the signals it holds, while a refused change must leave the container
 * and its signals as they were. Some cases capture the log as well, because certain lookups and
 * conversions report there and do not throw.
 */
#include "model/signal_container.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "support/log_capture.h"

namespace {

using namespace orv::model;
using orv::test::LogCapture;
using LogLevel = orv::log::Level;

// At 50 ms a second is 20 steps, which is the factor behind the step counts expected below: 2.5 s
// gives 50 steps and 0.25 s gives 5.
const SamplePeriod ms50(50, "ms");

TEST(SignalContainer, NewContainerIsEmptyAndUnlocked) {
    const SignalContainer c;
    EXPECT_EQ(c.len(), 0u);
    EXPECT_EQ(c.nbsteps(), 0);
    EXPECT_FALSE(c.locked());
    EXPECT_EQ(c.period().repr(), "0ms");
    EXPECT_EQ(c.fileinfo(), Cinfo{});
    // With a period of 0 ms a time cannot be divided into steps, so this throws, while multiplying
    // a step by the period simply gives 0.
    EXPECT_THROW(c.step_from_time(1.0), orv::ZeroDivisionError);
    EXPECT_EQ(c.time_from_step(10), 0.0);
}

TEST(SignalContainer, LengthFollowsTheLongestSignal) {
    SignalContainer c;
    auto a = Asig::create(100, "a", "", ms50);
    auto b = Bsig::create(50, "b", "", ms50);
    c.add_signal(a);
    c.add_signal(b);
    // The larger of 100 and 50: adding the shorter signal changes neither count.
    EXPECT_EQ(c.nbsteps(), 100);
    EXPECT_EQ(b->nbsteps(), 50); // a shorter signal keeps its count

    auto longer = Asig::create(200, "c", "", ms50);
    c.add_signal(longer);
    // A new maximum is passed on to the signals already held, so b goes from 50 to 200 here
    // although it kept 50 as the shorter newcomer.
    EXPECT_EQ(c.nbsteps(), 200);
    EXPECT_EQ(a->nbsteps(), 200);
    EXPECT_EQ(b->nbsteps(), 200);
    EXPECT_EQ(a->len(), 100); // samples are not padded
    // Step 150 lies within the 200 steps but past the 100 samples, so it reads as NaN and does not
    // throw.
    EXPECT_TRUE(std::isnan(a->get(150)));
}

TEST(SignalContainer, TheLastAddedPeriodWinsWithoutResampling) {
    SignalContainer c;
    auto a = Asig::create(10, "a", "", ms50);
    c.add_signal(a);
    c.add_signal(Asig::create(10, "b", "", SamplePeriod(20, "ms")));
    // The newcomer's 20 ms replaces 50 ms in the container and in the signal already there. The 10
    // samples stay, so a now spans 200 ms where it spanned 500 ms.
    EXPECT_EQ(c.period(), SamplePeriod(20, "ms"));
    EXPECT_EQ(a->period(), SamplePeriod(20, "ms"));
    EXPECT_EQ(a->len(), 10);

    // An equal period in another unit is stored, but the signals keep theirs.
    c.set_period(SamplePeriod(20000, "us"));
    // The two periods are equal as values, so their texts are compared to see which unit is stored
    // where.
    EXPECT_EQ(c.period().repr(), "20000us");
    EXPECT_EQ(a->period().repr(), "20ms");
}

TEST(SignalContainer, PlainNumberPeriodIsMilliseconds) {
    LogCapture log;
    SignalContainer c;
    c.set_period(50);
    EXPECT_EQ(c.period().repr(), "50ms");
    // The doubled space is part of the logged text and has to be matched too.
    EXPECT_TRUE(log.contains(LogLevel::Debug, "expected  instance of SamplePeriod(), got 50"));
    c.set_period(0.5);
    EXPECT_EQ(c.period().repr(), "0.5ms");
    EXPECT_TRUE(log.contains(LogLevel::Debug, "expected  instance of SamplePeriod(), got 0.5"));
}

TEST(SignalContainer, LookupByNameAndPosition) {
    SignalContainer c;
    auto x1 = Asig::create(5, "x", "", ms50);
    auto y = Bsig::create(5, "y", "", ms50);
    auto x2 = Asig::create(5, "x", "", ms50);
    c.add_signal(x1);
    c.add_signal(y);

    EXPECT_EQ(c.get("y"), y);
    EXPECT_TRUE(c.contains("y"));
    EXPECT_TRUE(c.contains(*y));
    // x2 was made with the same arguments as x1 and still is not contained: the signal itself
    // counts, not its name or contents.
    EXPECT_FALSE(c.contains(*x2));
    EXPECT_FALSE(c.contains("z"));
    EXPECT_EQ(c.index(*y), 1u);
    EXPECT_EQ(c.at(0), x1);
    // -1 is the last signal. With 2 signals held, position 2 is one past the end and -3 is one
    // before the start.
    EXPECT_EQ(c.at(-1), y);
    EXPECT_THROW(c.at(2), orv::IndexError);
    EXPECT_THROW(c.at(-3), orv::IndexError);
    EXPECT_THROW(c.index(*x2), orv::ValueError);
    EXPECT_THROW(c.remove_signal(*x2), orv::ValueError);

    LogCapture log;
    // An unknown name and an ambiguous one both give nullptr. The log tells them apart: a warning
    // for the first, an error for the second.
    EXPECT_EQ(c.get("z"), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "name \"z\" not found!"));
    c.add_signal(x2);
    EXPECT_EQ(c.get("x"), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Error, "name \"x\" is in multiple signals!"));

    // The signal itself is passed, so x1 goes and not its namesake. The name is then unique again
    // and finds x2.
    c.remove_signal(*x1);
    EXPECT_EQ(c.get("x"), x2);
    EXPECT_STREQ(SignalContainer::bad_item("3.5").what(), "3.5");
}

TEST(SignalContainer, FractionalStepCountsAreRefused) {
    SignalContainer c;
    try {
        c.expand_or_shrink(2.5);
        FAIL();
    } catch (const orv::ValueError& e) {
        EXPECT_STREQ(e.what(), "nb steps 2.5 must be integer");
    }
    // 3.0 is a whole number but is refused all the same: the type of the argument decides, not its
    // value.
    EXPECT_THROW(c.set_nbsteps(3.0), orv::ValueError);
}

TEST(SignalContainer, SetLenghtBySecondsPadsOrCutsAnalogSignals) {
    SignalContainer c;
    auto a = Asig::create(std::nullopt, std::vector<double>{1, 2, 3}, "a", "", ms50);
    auto b = Bsig::create(3, "b", "", ms50);
    c.add_signal(a);
    c.add_signal(b);
    c.set_lenght(std::nullopt, 2.5);
    // 2.5 s / 50 ms = 50 steps. The analog signal is padded with its last sample, 3.0, while the
    // binary one still needs just its single transition.
    EXPECT_EQ(c.nbsteps(), 50);
    EXPECT_EQ(a->len(), 50);
    EXPECT_EQ(a->get(49), 3.0);
    EXPECT_EQ(b->nbsteps(), 50);
    EXPECT_EQ(b->get_data().size(), 1u);
    EXPECT_DOUBLE_EQ(c.get_lenght(), 2.5);

    c.set_lenght(10, 0.25); // seconds win
    // 0.25 s / 50 ms = 5 steps; the 10 has no effect.
    EXPECT_EQ(c.nbsteps(), 5);
    EXPECT_EQ(a->len(), 5);
    c.set_lenght(2);
    EXPECT_EQ(a->len(), 2);
    // The cut to 2 left the samples 1 and 2, so growing to 4 repeats 2.0. The 3 that was cut off
    // does not come back.
    c.expand_or_shrink(4);
    EXPECT_EQ(a->len(), 4);
    EXPECT_EQ(a->get(3), 2.0);
    // This changes the step count alone: the signal has 8 steps but keeps its 4 samples.
    c.set_nbsteps(8);
    EXPECT_EQ(a->nbsteps(), 8);
    EXPECT_EQ(a->len(), 4);
}

TEST(SignalContainer, MarkersAndReset) {
    SignalContainer c;
    c.add_signal(Asig::create(10, "a", "", ms50));
    c.add_stepsmarker(3);
    c.set_marker(Marker(5, "five"));
    c.add_stepsmarker2(Marker(7, ""));
    // The two marker lists are separate, and a marker given as a bare step gets a placeholder
    // text.
    EXPECT_EQ(c.get_stepsmarkers(), (std::vector<Marker>{Marker(3, "-?-"), Marker(5, "five")}));
    EXPECT_EQ(c.get_stepsmarkers2(), std::vector<Marker>{Marker(7, "")});
    c.set_fileinfo({"csv", "/x.csv", "1.50 KB"});

    // Signals, step count and both marker lists are emptied and the container ends up locked, but
    // the period and the file information survive.
    c.reset_variables();
    EXPECT_TRUE(c.locked());
    EXPECT_EQ(c.len(), 0u);
    EXPECT_EQ(c.nbsteps(), 0);
    EXPECT_TRUE(c.get_stepsmarkers().empty());
    EXPECT_TRUE(c.get_stepsmarkers2().empty());
    EXPECT_EQ(c.period(), ms50);
    EXPECT_EQ(c.fileinfo().dat_format, "csv");
}

TEST(SignalContainer, UnloadAllsigCarriesSignalsAndFileMarkersOnly) {
    SignalContainer c;
    auto a = Asig::create(10, "a", "", ms50);
    auto b = Bsig::create(20, "b", "", ms50);
    c.add_signal(a);
    c.add_signal(b);
    c.add_stepsmarker(4, "file");
    c.add_stepsmarker2(Marker(6, "session"));
    c.set_fileinfo({"csv", "/x.csv", "1 KB"});
    // Locked on purpose, so that the unlocked copy shows the lock is not carried over.
    c.set_locked(true);

    const SignalContainer copy = c.unload_allsig();
    EXPECT_EQ(copy.signals(), c.signals());
    EXPECT_EQ(copy.get_stepsmarkers(), std::vector<Marker>{Marker(4, "file")});
    EXPECT_TRUE(copy.get_stepsmarkers2().empty());
    EXPECT_FALSE(copy.locked());
    EXPECT_EQ(copy.fileinfo(), Cinfo{});
    EXPECT_EQ(copy.nbsteps(), 20);
    EXPECT_EQ(copy.period(), ms50);
}

TEST(SignalContainer, ResampleKeepsTheDurationAndMovesMarkers) {
    LogCapture log;
    SignalContainer c;
    auto a = Asig::create(1000, "a", "", SamplePeriod(1, "ms"));
    auto b =
        Bsig::create(1000, Transitions{{0, 0}, {3, 1}, {500, 0}}, "b", "", SamplePeriod(1, "ms"));
    c.add_signal(a);
    c.add_signal(b);
    c.add_stepsmarker(500);
    c.add_stepsmarker2(Marker(999, ""));
    c.resample(SamplePeriod(3, "ms"));
    // 1000 steps of 1 ms divided by 3 ms is 333.3, cut to 333.
    EXPECT_EQ(c.nbsteps(), 333);
    EXPECT_EQ(c.period(), SamplePeriod(3, "ms"));
    EXPECT_EQ(a->len(), 333);
    EXPECT_EQ(a->nbsteps(), 333);
    EXPECT_EQ(a->period(), SamplePeriod(3, "ms"));
    EXPECT_EQ(b->nbsteps(), 333);
    // Steps are cut and not rounded: 3 / 3 = 1, and 500 / 3 = 166.7 gives 166. The marker at 500
    // moves in the same way.
    EXPECT_EQ(b->get_data(), (Transitions{{0, 0}, {1, 1}, {166, 0}}));
    EXPECT_EQ(c.get_stepsmarkers()[0].step, 166);
    // 999 / 3 = 333, which equals the new step count, so a marker is not held back to the last
    // step, 332.
    EXPECT_EQ(c.get_stepsmarkers2()[0].step, 333);
    EXPECT_TRUE(log.contains(LogLevel::Debug, "period 1ms -> 3ms  nbsteps 1000 -> 333"));

    SignalContainer small;
    small.add_signal(Asig::create(10, "s", "", SamplePeriod(1, "ms")));
    small.resample(SamplePeriod(4, "ms"));
    EXPECT_EQ(small.nbsteps(), 2);

    EXPECT_THROW(small.resample(SamplePeriod(0, "ms")), orv::ZeroDivisionError);
    EXPECT_EQ(small.nbsteps(), 2);
}

// A container of 10 steps at 50 ms: a binary signal first, then an analog one, and a marker.
struct TenSteps {
    // The members are initialised before this body runs, although they are declared at the end.
    // With the binary signal in front, a change applied in order that failed at the analog one
    // would show up in b.
    TenSteps() {
        c.add_signal(b);
        c.add_signal(a);
        c.add_stepsmarker(5);
    }
    // Nothing has changed since construction.
    void expect_unchanged(const std::string& what) const {
        EXPECT_EQ(c.nbsteps(), 10) << what;
        // Compared as text, because an equal period in another unit would pass a comparison of
        // values.
        EXPECT_EQ(c.period().repr(), "50ms") << what;
        EXPECT_EQ(a->len(), 10) << what;
        EXPECT_EQ(a->nbsteps(), 10) << what;
        EXPECT_EQ(a->period().repr(), "50ms") << what;
        // Each sample equals its step, so a signal that was cut and padded again would not end in
        // 9.
        EXPECT_EQ(a->get(9), 9.0) << what;
        EXPECT_EQ(b->nbsteps(), 10) << what;
        EXPECT_EQ(b->period().repr(), "50ms") << what;
        EXPECT_EQ(b->get_data(), (Transitions{{0, 0}, {4, 1}, {8, 0}})) << what;
        EXPECT_EQ(c.get_stepsmarkers()[0].step, 5) << what;
    }
    BsigPtr b = Bsig::create(10, Transitions{{0, 0}, {4, 1}, {8, 0}}, "b", "", ms50);
    AsigPtr a = Asig::create(std::nullopt, std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "a",
                             "", ms50);
    SignalContainer c;
};

// Fewer than 2 steps would empty the analog signals (which can then never grow again), and a
// count whose samples exceed the memory would fail half-way: both are refused before anything
// changes.
TEST(SignalContainer, LengthsThatCannotBeHeldAreRefusedBeforeAnythingChanges) {
    struct Case {
        const char* what;
        std::function<void(SignalContainer&)> change;
        const char* message;
    };
    const char* const too_short = "signals need at least 2 steps";
    const char* const too_large = "do not fit in memory";
    // The signals last 10 * 50 ms = 500 ms. 0.07 s is 1.4 steps and 300 ms periods give 1.67, both
    // cut to 1, while 0.01 s and a period of 1 s come to 0. 2^40 samples of 8 bytes would take 8
    // TiB.
    const Case cases[] = {
        {"0.01 s", [](SignalContainer& c) { c.set_lenght(std::nullopt, 0.01); }, too_short},
        {"0.07 s", [](SignalContainer& c) { c.set_lenght(std::nullopt, 0.07); }, too_short},
        {"-1 s", [](SignalContainer& c) { c.set_lenght(std::nullopt, -1.0); }, too_short},
        {"1 step", [](SignalContainer& c) { c.set_lenght(1); }, too_short},
        {"-5 steps", [](SignalContainer& c) { c.set_lenght(-5); }, too_short},
        {"2^40 steps", [](SignalContainer& c) { c.set_lenght(std::int64_t{1} << 40); }, too_large},
        {"resample to 1 s", [](SignalContainer& c) { c.resample(SamplePeriod(1, "s")); },
         too_short},
        {"resample to 300 ms", [](SignalContainer& c) { c.resample(SamplePeriod(300, "ms")); },
         too_short},
        // 10^11 steps of 8 bytes: 800 GB
        {"resample to 5 ps", [](SignalContainer& c) { c.resample(SamplePeriod(5, "ps")); },
         too_large},
    };
    for (const auto& k : cases) {
        // A fresh set of signals for each case, so that one case cannot affect the next.
        TenSteps t;
        try {
            k.change(t.c);
            ADD_FAILURE() << k.what << ": no error";
        } catch (const orv::ValueError& e) {
            EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos)
                << k.what << ": " << e.what();
        }
        t.expect_unchanged(k.what);
    }
}

TEST(SignalContainer, TheShortestAcceptedLengthsCanGrowAgain) {
    TenSteps t;
    t.c.set_lenght(2);
    EXPECT_EQ(t.a->len(), 2);
    t.c.set_lenght(std::nullopt, 0.5);
    EXPECT_EQ(t.a->len(), 10);
    // The cut left the samples 0 and 1, so growing back to 0.5 s / 50 ms = 10 steps repeats 1.0.
    EXPECT_EQ(t.a->get(9), 1.0);

    t.c.resample(SamplePeriod(250, "ms"));
    // 500 ms / 250 ms = 2 steps, the smallest count accepted.
    EXPECT_EQ(t.c.nbsteps(), 2);
    EXPECT_EQ(t.a->len(), 2);
    t.c.resample(SamplePeriod(50, "ms"));
    EXPECT_EQ(t.c.nbsteps(), 10);
    EXPECT_EQ(t.a->len(), 10);
}

TEST(Cinfo, TextForm) {
    EXPECT_EQ((Cinfo{"", "/data/run1.csv", "1.50 KB"}.repr()),
              "{'dat_format': '', 'filename': '/data/run1.csv', 'filesize': '1.50 KB'}");
    // An unset file name or size prints as None, but an unset format prints as an empty text in
    // quotes.
    EXPECT_EQ(Cinfo{}.repr(), "{'dat_format': '', 'filename': None, 'filesize': None}");
    // Quoting follows Python's repr: a text with an apostrophe goes into double quotes, and a
    // backslash is doubled.
    EXPECT_EQ((Cinfo{"csv", "it's", "a\\b"}.repr()),
              "{'dat_format': 'csv', 'filename': \"it's\", 'filesize': 'a\\\\b'}");
}

} // namespace
