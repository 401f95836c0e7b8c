/*
 * Fills signals with built-in sample curves and checks chosen points, extremes and the annotations
 * left beside them. Each signal is created fresh, handed to one generator and read back. The
 * generators write in place, so two tests also pass signals that are too short and check that
 * their length stays as it was.
 */
#include "model/demo_data.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "base/product.h"
#include "model/asig.h"

namespace {

using namespace orv::model;

TEST(DemoData, GrowingSineClippedAt160) {
    auto sig = Asig::create(1400, "sig1", "", SamplePeriod(50, "ms"));
    // Asks for the extremes before the samples change, so that a result kept from this call would
    // fail the comparison further down.
    sig->get_min_and_max();
    set_demo_data(*sig);
    EXPECT_TRUE(sig->tainted());
    EXPECT_EQ(sig->len(), 1400);
    const auto s = sig->get_data();
    const auto lowest = std::min_element(s.begin(), s.end());
    EXPECT_EQ(lowest - s.begin(), 1109);
    EXPECT_NEAR(*lowest, -220.8, 0.05);
    // Only the upper side is clipped: sample 1321 is still below 160 and every later one sits on
    // it, while the minimum goes down to about -220.8.
    EXPECT_LT(s[1321], 160.0);
    EXPECT_TRUE(std::all_of(s.begin() + 1322, s.end(), [](double v) { return v == 160.0; }));
    EXPECT_EQ(sig->get_min_and_max(), (MinMax{*lowest, 160.0}));
    ASSERT_EQ(sig->info().annotations().size(), 1u);
    EXPECT_EQ(sig->info().annotations()[0]->x_offset, 1000.0);
    EXPECT_EQ(sig->info().annotations()[0]->y_offset, 35.0);
    // The product's own web address, not one of its own making.
    EXPECT_EQ(sig->info().annotations()[0]->text, orv::product::web_address);
}

TEST(DemoData, SinusLoad) {
    auto sig = Asig::create(200);
    set_demo_sinus(*sig);
    EXPECT_DOUBLE_EQ(sig->get(0), std::log10(25.0 + 15.0));
    EXPECT_DOUBLE_EQ(
        sig->get(49),
        std::log10(std::fabs(-25.0 + 40.0 * std::sin((49 + 49.0 * 49 / 1000) / 100)) + 15));
    // By sample 150 the curve is a plain sine, without the logarithm used at 0 and 49.
    EXPECT_DOUBLE_EQ(sig->get(150), std::sin((150 + 0.15) / 100));
    // A declared count beyond the stored samples does not write past them.
    auto shorter = Asig::create(std::nullopt, std::vector<double>(10, 0.0));
    shorter->set_nbsteps(100);
    set_demo_sinus(*shorter);
    EXPECT_EQ(shorter->len(), 10);
}

TEST(DemoData, CastleOutline) {
    auto sig = Asig::create(500);
    set_demo_data_bratislava(*sig);
    const auto s = sig->get_data();
    EXPECT_TRUE(std::all_of(s.begin(), s.begin() + 50, [](double v) { return v == 0.0; }));
    EXPECT_TRUE(std::all_of(s.begin() + 419, s.end(), [](double v) { return v == 0.0; }));
    EXPECT_TRUE(std::all_of(s.begin() + 50, s.begin() + 419,
                            [](double v) { return v >= 0.0 && v <= 6.0; }));
    EXPECT_EQ(s[51], 1.25);
    EXPECT_NEAR(*std::max_element(s.begin(), s.end()), 6.0, 1e-12);
    EXPECT_EQ(s[50 + 100], 4.0);
    ASSERT_EQ(sig->info().annotations().size(), 2u);
    EXPECT_EQ(sig->info().annotations()[0]->text, "Bratislava\ncastle");
    EXPECT_EQ(sig->info().annotations()[1]->text, orv::product::web_address);

    auto small = Asig::create(100); // writes beyond the end are skipped
    set_demo_data_bratislava(*small);
    EXPECT_EQ(small->len(), 100);
    // The last sample that exists is still written; only those past it are dropped.
    EXPECT_EQ(small->get(99), 4.0);
}

} // namespace
