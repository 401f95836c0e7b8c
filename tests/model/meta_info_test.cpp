/*
 * Checks the descriptive data that goes with a signal, and the markers placed on it. Some tests
 * build a bare MetaInfo, others reach it through a signal, whose kind decides the default colours.
 * The setters are followed by reads that also show what a refused, empty or repeated assignment
 * leaves behind. Marker steps are tested separately, because a fractional or huge position has to
 * become a whole step.
 */
#include "model/meta_info.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "model/asig.h"
#include "model/bsig.h"

namespace {

using namespace orv::model;

TEST(MetaInfo, DefaultColoursFollowTheSignalKind) {
    const struct {
        // Held through the common base, so that one table can carry both analog and binary
        // signals.
        std::shared_ptr<AbstractSignal> sig;
        Color trace;
        Color background;
    } cases[] = {
        {Asig::create(3), {10, 25, 10}, {255, 255, 255}},
        {Bsig::create(3), {10, 10, 200}, {255, 255, 255}},
        {Bsig::create(3, "s", "", SamplePeriod(), true), {220, 50, 50}, {245, 245, 245}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.sig->info().sig_color(), c.trace) << c.sig->repr();
        EXPECT_EQ(c.sig->info().sig_bg_color, c.background) << c.sig->repr();
        EXPECT_EQ(c.sig->info().sig_name_color, (Color{255, 255, 255}));
        EXPECT_EQ(c.sig->info().sig_name_font_color, (Color{0, 0, 0}));
    }
}

TEST(MetaInfo, Defaults) {
    const MetaInfo info(false, false);
    EXPECT_EQ(info.name(), "");
    EXPECT_EQ(info.unit(), "");
    EXPECT_FALSE(info.has_unit());
    EXPECT_TRUE(info.straight_edges);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.line_thick, 2);
    EXPECT_TRUE(info.annotations().empty());
    EXPECT_TRUE(info.get_localcsigmarkers().empty());
    EXPECT_EQ(info.sim_info(), nullptr);
    EXPECT_EQ(info.model(), "None");
    EXPECT_FALSE(info.type().has_value());
    EXPECT_EQ(info.get_origin(), Origin{});
}

TEST(MetaInfo, UnitAndColourAssignment) {
    MetaInfo info(false, false);
    info.set_unit("V");
    EXPECT_EQ(info.unit(), "V");
    // With no colour assigned yet, an empty value gives black. Once one has been assigned, as
    // below, an empty value leaves it alone instead of clearing it.
    info.set_sig_color(std::nullopt);
    EXPECT_EQ(info.sig_color(), COLOR_BLACK);
    info.set_sig_color(Color{0, 128, 0});
    EXPECT_EQ(info.sig_color(), (Color{0, 128, 0}));
    info.set_sig_color(std::nullopt);
    EXPECT_EQ(info.sig_color(), (Color{0, 128, 0}));
}

TEST(MetaInfo, TypeAcceptsOnlyTheFourRoles) {
    MetaInfo info(false, false);
    for (const char* role : {"input", "output", "internal", "flags"}) {
        info.set_type(role);
        EXPECT_EQ(info.type(), role);
    }
    // Caught by hand because the message is compared too, letter for letter; its wording cannot
    // change without changing this test.
    try {
        info.set_type("clock");
        FAIL() << "clock accepted";
    } catch (const orv::ValueError& e) {
        EXPECT_STREQ(e.what(), "unknow typ 'clock'");
    }
    // The refused role must leave the last accepted one in place.
    EXPECT_EQ(info.type(), "flags");
}

TEST(MetaInfo, ToolTipShowsNameAndNote) {
    MetaInfo info(false, false);
    info.set_name("speed");
    // Without a note there is no trailing line break after the name.
    EXPECT_EQ(info.tooltip(), "speed");
    info.set_note("rpm");
    EXPECT_EQ(info.tooltip(), "speed\nrpm");
    EXPECT_EQ(ToolTip(info), "speed\nrpm");
    // A function set here replaces the built text altogether: the note no longer appears.
    info.set_tooltip([](const MetaInfo& i) { return "<" + i.name() + ">"; });
    EXPECT_EQ(info.tooltip(), "<speed>");
}

TEST(MetaInfo, OriginAnnotationsMarkersAndModel) {
    auto sig = Asig::create(4, "a");
    EXPECT_EQ(sig->info().get_origin(), Origin{});
    sig->set_origin("/data/run1.csv", "csv", 3);
    EXPECT_EQ(sig->info().get_origin(), (Origin{"/data/run1.csv", "csv", 3}));
    sig->set_origin("/data/run2.csv", "csv");
    // The second call gives no third value, and the 3 from the first must not linger: an origin is
    // replaced as a whole.
    EXPECT_EQ(sig->info().get_origin(), (Origin{"/data/run2.csv", "csv", std::nullopt}));

    sig->info().add_annotation({8000.0, 60.0, "two\nlines"});
    ASSERT_EQ(sig->info().annotations().size(), 1u);
    EXPECT_EQ(sig->info().annotations()[0]->text, "two\nlines");
    sig->info().add_localcsigmarker(Marker(7, "x"));
    EXPECT_EQ(sig->info().get_localcsigmarkers(), std::vector<Marker>{Marker(7, "x")});

    sig->info().set_model(std::make_shared<TextInfoValue>("RC model"));
    EXPECT_EQ(sig->info().model(), "RC model");
}

TEST(Marker, FractionalStepsTruncateTowardZero) {
    EXPECT_EQ(Marker(12.9, "").step, 12);
    // Truncation gives -2 where rounding down would give -3.
    EXPECT_EQ(Marker(-2.5, "").step, -2);
    EXPECT_EQ(Marker(std::int64_t{5}, "n").txt, "n");
    // This is the double next to the lowest 64-bit integer, 1024 above it, and must still convert
    // exactly.
    EXPECT_EQ(Marker(-9.2233720368547748e18, "").step, -9223372036854774784);
}

TEST(Marker, StepsThatAreNoNumberAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    // The last value is 2^63, one more than the largest 64-bit integer. Converting it, a NaN or an
    // infinity to an integer is undefined in C++, so the check has to come before the conversion.
    for (const double step : {std::nan(""), inf, -inf, 1e300, 9.2233720368547758e18}) {
        SCOPED_TRACE(step);
        EXPECT_THROW(Marker(step, ""), orv::ValueError);
    }
}

} // namespace
