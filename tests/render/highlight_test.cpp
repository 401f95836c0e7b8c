/*
 * Checks how two signals, or a signal and a limit, become a step list of highlight levels, and how
 * the row painters turn that list into coloured ranges. The first tests build a compare or
 * threshold object and match its list against expected pairs. The later ones attach such an object
 * to a signal, draw the row into an image and probe single pixels. A level holds from its step
 * until the next pair, so only changes are listed.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <QSettings>

#include <gtest/gtest.h>

#include "model/asig.h"
#include "model/bsig.h"
#include "render/compare.h"
#include "render/g_analog.h"
#include "render/g_digital.h"
#include "render/threshold.h"
#include "render_fixture.h"
#include "support/log_capture.h"

namespace orv::render {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Pair {
    std::int64_t step;
    double level;
};

// Exact equality is used, so a NaN level in the expected list could never match. The ASSERTs leave
// only this helper; the calling test carries on after a failure.
void expect_levels(const std::optional<model::Transitions>& data, const std::vector<Pair>& want) {
    ASSERT_TRUE(data.has_value());
    ASSERT_EQ(data->size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ((*data)[i].step, want[i].step) << "pair " << i;
        EXPECT_EQ((*data)[i].value.value(), want[i].level) << "pair " << i;
    }
}

model::AsigPtr asig(std::vector<double> v, const char* name = "a") {
    return model::Asig::create(std::nullopt, std::move(v), name);
}

// A compare as the view makes it: the partner attached first, so the range is the union.
std::shared_ptr<Compare> compare(const model::SignalPtr& a, const model::SignalPtr& b) {
    a->setcmp_sigobj(b);
    return std::make_shared<Compare>(a, b);
}

TEST(Compare, BinaryMismatchRanges) {
    auto a = model::Bsig::create(50, model::Transitions{{0, 0}, {10, 1}}, "x");
    auto b = model::Bsig::create(50, model::Transitions{{0, 0}, {12, 1}}, "x");
    auto c = compare(a, b);
    // From step 10 to 11 one signal is 1 and the other still 0, which gives level 2; at 12 both
    // are 1 and the level returns to 0.
    expect_levels(c->data(), {{0, 0}, {10, 2}, {12, 0}});
    EXPECT_TRUE(c->enabled());
    // 1 and 2 differ; NaN differs from itself.
    auto d = model::Bsig::create(50, model::Transitions{{0, 1}, {5, kNaN}}, "x");
    auto e = model::Bsig::create(50, model::Transitions{{0, 2}, {5, kNaN}}, "x");
    // The NaN pair at step 5 also counts as a mismatch, so level 2 simply continues and no second
    // pair appears.
    expect_levels(compare(d, e)->data(), {{0, 2}});
}

TEST(Compare, AnalogToleranceBands) {
    // Range 0 ... 10; differences of 0.05 (0.5 %), 0.2 (2 %), 0.005 (0.05 %), and a gap.
    std::vector<double> base{0, 10, 5, 5, 5, 5, 5, 5};
    std::vector<double> other = base;
    other[2] += 0.05;
    other[3] += 0.2;
    other[4] += 0.005;
    other[6] = kNaN;
    auto c = compare(asig(base), asig(other));
    // Level 1 is a small difference and 2 a large one. Step 5 has no pair because it stays at the
    // 0 of step 4, and the gap at 6 counts as large.
    expect_levels(c->data(), {{0, 0}, {2, 1}, {3, 2}, {4, 0}, {6, 2}, {7, 0}});

    auto same = compare(asig(base), asig(base));
    expect_levels(same->data(), {{0, 0}});

    // A constant pair has a range of zero to measure against: the data exists but is empty, and
    // the compare starts disabled.
    auto flat = compare(asig({3, 3, 3}), asig({3, 3, 3}));
    EXPECT_FALSE(flat->enabled());
    ASSERT_TRUE(flat->data().has_value());
    EXPECT_TRUE(flat->data()->empty());
}

TEST(Compare, TolerancesComeFromThePreferences) {
    {
        QSettings s(QStringLiteral("Orvalis"), QStringLiteral("preferences"));
        s.setValue(QStringLiteral("tolerance_ana1"), 1.0);
        s.setValue(QStringLiteral("tolerance_ana2"), 5.0);
    }
    std::vector<double> base{0, 10, 5, 5};
    std::vector<double> other = base;
    other[2] += 0.05; // 0.5 %: now equal
    other[3] += 0.2;  // 2 %: now small
    auto c = compare(asig(base), asig(other));
    {
        QSettings s(QStringLiteral("Orvalis"), QStringLiteral("preferences"));
        s.remove(QStringLiteral("tolerance_ana1"));
        s.remove(QStringLiteral("tolerance_ana2"));
    }
    // The keys are already gone here, so these levels depend on the tolerances having been read
    // while the compare was built.
    expect_levels(c->data(), {{0, 0}, {3, 1}});
}

TEST(Compare, MixedKindsMakeNothing) {
    auto a = asig({0, 1, 2});
    auto b = model::Bsig::create(3, model::Transitions{{0, 0}}, "a");
    // Unlike the constant pair, an analog and a binary signal leave the data unset rather than
    // empty.
    Compare c(a, b);
    EXPECT_FALSE(c.enabled());
    EXPECT_FALSE(c.data().has_value());
}

TEST(Threshold, PolarityOnARamp) {
    std::vector<double> ramp;
    for (int i = 0; i <= 10; ++i) {
        ramp.push_back(i);
    }
    ramp.push_back(kNaN);
    auto sig = asig(ramp);
    Threshold t(sig);
    EXPECT_DOUBLE_EQ(t.threshold, 9.0);
    t.mktreshold(ramp);
    // The comparison is strict: the sample equal to 9 stays at 0, only the 10 gets level 3, and
    // NaN is not above the limit.
    expect_levels(t.data(), {{0, 0}, {10, 3}, {11, 0}});
    t.polarity = 1;
    t.mktreshold(ramp);
    // Polarity 1 gives the exact complement, so the NaN at step 11 is marked too.
    expect_levels(t.data(), {{0, 3}, {10, 0}, {11, 3}});
}

TEST(Highlight, PaintsRangesAtLeastThreePixelsWideAndToTheWindowEnd) {
    // A binary row with a one-step mismatch at 0.5 pixel per step and one from step 150 on.
    auto a = model::Bsig::create(300, model::Transitions{{0, 0}, {40, 1}, {41, 0}, {150, 1}}, "x");
    auto b = model::Bsig::create(300, model::Transitions{{0, 0}}, "x");
    a->set_compare(compare(a, b));
    GDigital painter;
    test::FakeView view;
    view.ze = 200; // 100 pixels over 200 steps
    const QImage img = test::draw(painter, a, view, 225, 27);
    const QColor orange(255, 193, 108);
    // x(40) = 145: three pixels wide although the range is half a pixel.
    EXPECT_EQ(test::at(img, 145, 2), orange);
    EXPECT_EQ(test::at(img, 147, 2), orange);
    EXPECT_EQ(test::at(img, 148, 2), QColor(Qt::white));
    // The last range reaches the end of the window.
    EXPECT_EQ(test::at(img, 224, 2), orange);
    EXPECT_EQ(test::at(img, 190, 2), QColor(Qt::white));
}

TEST(Highlight, DisabledDrawsNothingAndEmptyDataWarns) {
    auto sig = asig({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    auto t = std::make_shared<Threshold>(sig);
    sig->set_threshold(t);
    GAnalog painter;
    test::FakeView view;
    view.ze = 10;
    const QColor magenta = test::over_white(QColor(255, 0, 255, 128));
    EXPECT_FALSE(test::any_pixel(test::draw(painter, sig, view, 225, 60), 125, 0, 224, 5, magenta));
    t->threshold = 5.0;
    // Recomputing also switches the highlight on. At 10 pixels per step, the first sample above 5
    // is step 6 at x = 185, so 200 is coloured and 170 is not.
    t->mktreshold(std::as_const(*sig).get_data());
    const QImage img = test::draw(painter, sig, view, 225, 60);
    EXPECT_TRUE(test::near(test::at(img, 200, 2), magenta));
    EXPECT_EQ(test::at(img, 170, 2), QColor(Qt::white));

    orv::test::LogCapture logs;
    auto flat = asig({3, 3, 3});
    auto c = std::make_shared<Compare>(flat, asig({3, 3, 3}));
    flat->set_compare(c);
    // Constant signals leave the compare disabled with empty data, so it must be forced on for the
    // painter to reach the warning.
    c->set_enabled(true);
    view.ze = 2;
    test::draw(painter, flat, view, 225, 60);
    EXPECT_TRUE(logs.contains(log::Level::Warning, "no data to paint?"));
}

} // namespace
} // namespace orv::render
