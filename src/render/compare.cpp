/*
 * Compares two signals and stores the outcome as highlight levels over steps: 0 for a match, 2 for
 * a difference, and for analog signals 1 in between. The constructor runs the comparison at once
 * through mkcompare(), which picks the digital or the analog routine; for a missing signal or a
 * mixed pair it sets no data. install_compare_factory() registers the class with the model, which
 * then creates comparisons through the factory.
 */
#include "render/compare.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "base/errors.h"
#include "base/settings.h"
#include "model/asig.h"
#include "model/bsig.h"

namespace orv::render {

CompareTolerances compare_tolerances() {
    return {settings::tolerance_ana1(), settings::tolerance_ana2()};
}

Compare::Compare(const model::SignalPtr& sig, const model::SignalPtr& sig2)
    : Highlight(sig) {
    // A ValueError from cmp_analog() leaves the constructor, so no half-built comparison remains.
    mkcompare(sig2);
}

void Compare::mkcompare(const model::SignalPtr& sig2) {
    const model::SignalPtr s = sig();
    if (!s || !sig2) {
        return;
    }
    // The casts rely on isdigital() telling a Bsig from an Asig.
    if (s->isdigital() && sig2->isdigital()) {
        cmp_digital(static_cast<const model::Bsig&>(*sig2));
    } else if (!s->isdigital() && !sig2->isdigital()) {
        cmp_analog(static_cast<model::Asig&>(*sig2));
    }
}

void Compare::cmp_digital(const model::Bsig& sig2) {
    if (!sig() || !sig()->isdigital()) {
        return;
    }
    const auto& self = static_cast<const model::Bsig&>(*sig());
    const model::Transitions& d1 = self.get_data();
    const model::Transitions& d2 = sig2.get_data();
    // The outcome can change only where one of the signals does, so testing the merged, distinct
    // steps is enough. The walk below needs both transition lists in ascending step order.
    std::vector<std::int64_t> steps;
    steps.reserve(d1.size() + d2.size());
    for (const auto& t : d1) {
        steps.push_back(t.step);
    }
    for (const auto& t : d2) {
        steps.push_back(t.step);
    }
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());

    // Walk both lists once: i1/i2 end as the index of the last transition at or before t.
    std::size_t n1 = 0;
    std::size_t n2 = 0;
    model::Transitions out;
    // Matches no real level, so the first step is stored whatever its outcome.
    int last = -1;
    for (const std::int64_t t : steps) {
        while (n1 < d1.size() && d1[n1].step <= t) {
            ++n1;
        }
        while (n2 < d2.size() && d2[n2].step <= t) {
            ++n2;
        }
        // Before its first transition a signal has no value, which differs from any value of the
        // other.
        const std::optional<model::Level> v1 =
            n1 > 0 ? std::optional<model::Level>(d1[n1 - 1].value) : std::nullopt;
        const std::optional<model::Level> v2 =
            n2 > 0 ? std::optional<model::Level>(d2[n2 - 1].value) : std::nullopt;
        // Levels compare as numbers: 1 and 2 differ, NaN differs from everything.
        const bool differ = v1.has_value() != v2.has_value() || (v1 && !(*v1 == *v2));
        const int level = differ ? 2 : 0;
        // Stores changes only. Transitions 0:0, 10:1 against 0:0, 15:1 give level 0 at step 0, 2
        // at 10 and 0 again at 15.
        if (level != last) {
            out.push_back({t, model::Level(level)});
            last = level;
        }
    }
    set_data(std::move(out));
}

void Compare::cmp_analog(model::Asig& sig2) {
    if (!sig() || sig()->isdigital()) {
        return;
    }
    auto& self = static_cast<model::Asig&>(*sig());
    const model::MinMax r1 = self.get_min_and_max();
    const model::MinMax r2 = sig2.get_min_and_max();
    // Two equal constants would divide 0 by 0 below and mark every sample as different, so they
    // get empty data and a disabled highlight.
    if (r1.min == r1.max && r1.max == r2.min && r2.min == r2.max) {
        set_data_empty();
        set_enabled_quiet(false);
        return;
    }
    const auto a = std::as_const(self).get_data();
    const auto b = std::as_const(sig2).get_data();
    // Samples are paired by index, so the lengths must agree.
    if (a.size() != b.size()) {
        throw ValueError("cannot compare " + self.repr() + " (" + std::to_string(a.size()) +
                         " samples) with " + sig2.repr() + " (" + std::to_string(b.size()) +
                         " samples)");
    }
    const CompareTolerances tol = compare_tolerances();
    const double range = r1.max - r1.min;
    model::Transitions out;
    int last = -1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The difference is in percent of the first signal's range, so swapping the signals can
        // change the levels. With range 10, a gap of 0.5 is 5 percent: level 1 if the tolerances
        // were 2 and 10.
        const double d = std::fabs(100.0 * (a[i] - b[i]) / range);
        // NaN on either side makes d NaN, which is below no tolerance: level 2.
        const int level = d < tol.ana1 ? 0 : d < tol.ana2 ? 1 : 2;
        if (level != last) {
            out.push_back({static_cast<std::int64_t>(i), model::Level(level)});
            last = level;
        }
    }
    set_data(std::move(out));
}

void install_compare_factory() {
    // Repeated or concurrent calls register the factory only once.
    static std::once_flag once;
    std::call_once(once, [] {
        model::AbstractSignal::set_compare_factory(
            [](const model::SignalPtr& sig, const model::SignalPtr& other) {
                return std::make_shared<Compare>(sig, other);
            });
    });
}

} // namespace orv::render
