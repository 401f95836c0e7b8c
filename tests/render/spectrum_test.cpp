/*
 * Checks magnitude_spectrum on inputs whose transform can be worked out by hand. For n samples it
 * expects n / 2 + 1 bins, with n / 2 rounded down, each holding 20 * log10 of the unscaled
 * magnitude. Input that has no spectrum must yield no bins and a text in problem.
 */
#include "render/spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace orv::render {
namespace {

TEST(Spectrum, SinePeaksAtItsFrequencyUpToHalfTheRate) {
    // 1 kHz sampled every 100 us: 10 000 samples a second.
    const double rate = 10'000.0;
    std::vector<double> sine(1000);
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] = std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(i) / rate);
    }
    const Spectrum s = magnitude_spectrum(sine, rate);
    ASSERT_TRUE(s.problem.empty()) << s.problem;
    // 1000 samples at 10 kHz make bins 10 Hz wide, so 1 kHz falls exactly on bin 100 and does not
    // spread into its neighbours.
    ASSERT_EQ(s.db.size(), 501u);
    const auto peak = std::max_element(s.db.begin(), s.db.end()) - s.db.begin();
    EXPECT_DOUBLE_EQ(static_cast<double>(peak) * s.bin_width, 1000.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(s.db.size() - 1) * s.bin_width, 5000.0);
    // Not normalised: the peak's magnitude is n / 2.
    EXPECT_NEAR(s.db[static_cast<std::size_t>(peak)], 20 * std::log10(500.0), 1e-9);
}

TEST(Spectrum, BinsOfAnOddLengthLieAtKTimesRateOverN) {
    // 7 samples at 10 per second: 4 bins at 0, 10/7, 20/7, 30/7 Hz, the last below 5 Hz.
    const std::vector<double> v{1, 2, 3, 4, 5, 6, 7};
    const Spectrum s = magnitude_spectrum(v, 10.0);
    ASSERT_EQ(s.db.size(), 4u);
    EXPECT_DOUBLE_EQ(s.bin_width, 10.0 / 7);
    EXPECT_LT(3 * s.bin_width, 5.0);
    // Bin 0 is the plain sum of the samples, 1 + 2 + ... + 7 = 28.
    EXPECT_NEAR(s.db[0], 20 * std::log10(28.0), 1e-12);
}

TEST(Spectrum, MagnitudesOfAKnownTransform) {
    // [1, 2, 3, 4] -> 10, -2 + 2i, -2.
    const Spectrum s = magnitude_spectrum(std::vector<double>{1, 2, 3, 4}, 4.0);
    ASSERT_EQ(s.db.size(), 3u);
    EXPECT_NEAR(s.db[0], 20.0, 1e-12);
    EXPECT_NEAR(s.db[1], 20 * std::log10(std::sqrt(8.0)), 1e-12);
    EXPECT_NEAR(s.db[2], 20 * std::log10(2.0), 1e-12);
    // A constant has magnitude 0 (-inf dB) in every bin but the first.
    const Spectrum flat = magnitude_spectrum(std::vector<double>(8, 1.0), 8.0);
    ASSERT_EQ(flat.db.size(), 5u);
    // Only an exact zero gives -inf; the slightest rounding residue would leave a large negative
    // but finite number.
    EXPECT_TRUE(std::all_of(flat.db.begin() + 1, flat.db.end(),
                            [](double db) { return std::isinf(db) && db < 0; }));
}

TEST(Spectrum, NoSpectrumSaysWhy) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> samples;
        double rate;
    };
    // No samples, a NaN among them, a rate of 0 and an infinite rate are each refused.
    for (const Case& c : {Case{{}, 10.0}, Case{{1, nan, 3}, 10.0}, Case{{1, 2, 3}, 0.0},
                          Case{{1, 2, 3}, std::numeric_limits<double>::infinity()}}) {
        const Spectrum s = magnitude_spectrum(c.samples, c.rate);
        EXPECT_FALSE(s.problem.empty());
        EXPECT_TRUE(s.db.empty());
    }
}

} // namespace
} // namespace orv::render
