#pragma once
// Where a signal differs from the same-named signal of a second file: binary mismatches and
// large analog differences orange (level 2), small analog differences light yellow (level 1).

#include <functional>

#include "model/abstract_signal.h"
#include "render/highlight.h"

namespace orv::model {
class Asig;
class Bsig;
} // namespace orv::model

namespace orv::render {

// The analog tolerances in percent of the signal's range: below ana1 samples count as equal,
// below ana2 the difference is small, from ana2 on large.
struct CompareTolerances {
    double ana1 = 0.1;
    double ana2 = 1.0;
};

// Reads the tolerances from the preferences, each time a compare is made.
CompareTolerances compare_tolerances();

class Compare : public Highlight {
public:
    // Makes the comparison at once.
    Compare(const model::SignalPtr& sig, const model::SignalPtr& sig2);

    // Both binary: cmp_digital; both analog: cmp_analog; otherwise nothing (stays disabled).
    void mkcompare(const model::SignalPtr& sig2);
    void cmp_digital(const model::Bsig& sig2);
    void cmp_analog(model::Asig& sig2);
};

// Installs the factory through which signals make their compare objects.
void install_compare_factory();

} // namespace orv::render
