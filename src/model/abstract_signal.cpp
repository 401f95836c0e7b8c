/*
 * Implements what both signal kinds share: access to metadata, pairing with a compared signal,
 * resampling and the flagging of cached pixmaps for redraw. A resample runs the kind's own
 * resample_data() first, then passes the same period, step count and prepared arrays to the
 * partner, and finally rebuilds the compare object from both. Taint marks the value range stale
 * and flags the live cache entries through update(). The compare factory is one object shared by
 * all signals and must be installed before a paired signal is resampled.
 */
#include "model/abstract_signal.h"

#include <algorithm>

#include "base/errors.h"

namespace orv::model {

namespace {

// Built on first call, so it can be used even during the static initialisation of another source
// file.
CompareFactory& compare_factory() {
    static CompareFactory factory;
    return factory;
}

} // namespace

AbstractSignal::AbstractSignal(std::string name, std::string note, bool isstatus, bool isdigital,
                               const SamplePeriod& period)
    : isstatus_(isstatus)
    , info_(std::make_shared<MetaInfo>(isdigital, isstatus))
    , period_(period) {
    info_->set_name(std::move(name));
    info_->set_note(std::move(note));
}

AbstractSignal::~AbstractSignal() = default;

void AbstractSignal::check_alive() const {
    if (destroyed_) {
        throw SignalError("the signal has been destroyed and can no longer be used");
    }
}

MetaInfo& AbstractSignal::info() {
    check_alive();
    return *info_;
}

const MetaInfo& AbstractSignal::info() const {
    check_alive();
    return *info_;
}

void AbstractSignal::mk_compare() {
    check_alive();
    const SignalPtr partner = cmp_obj();
    if (!partner) {
        compare_.reset();
        return;
    }
    const CompareFactory& factory = compare_factory();
    // Tested only once a partner is known, so unpaired signals work without a factory.
    if (!factory) {
        throw NotImplementedError("no compare factory is installed");
    }
    compare_ = factory(shared_from_this(), partner);
}

void AbstractSignal::resample(const SamplePeriod& newperiod, std::int64_t nbstepsnew,
                              const ResampledSamples& prepared) {
    check_alive();
    if (resampling_) {
        return;
    }
    resampling_ = true;
    // Clears the flag on exceptions too; left set, it would turn every later resample() into a
    // silent no-op.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{resampling_};
    resample_data(newperiod, nbstepsnew, prepared);
    if (const SignalPtr partner = cmp_obj()) {
        partner->resample(newperiod, nbstepsnew, prepared);
        mk_compare();
    }
}

void AbstractSignal::set_compare_factory(CompareFactory factory) {
    compare_factory() = std::move(factory);
}

bool AbstractSignal::has_compare_factory() {
    return static_cast<bool>(compare_factory());
}

void AbstractSignal::register_cached(const std::shared_ptr<CacheEntry>& entry) {
    cached_.push_back(entry);
}

void AbstractSignal::update() {
    bool expired = false;
    for (const auto& weak : cached_) {
        if (auto entry = weak.lock()) {
            entry->taint_redraw = true;
        } else {
            expired = true;
        }
    }
    if (expired) {
        // Erasing waits until the loop ends, since it would invalidate the loop's iterators. With
        // three entries and the second gone, two get flagged and two remain.
        std::erase_if(cached_, [](const auto& w) { return w.expired(); });
    }
}

void AbstractSignal::taint() {
    tainted_ = true;
    update();
}

void AbstractSignal::set_exp_obj(std::optional<ExpectedResults> exp) {
    // Checked before the assignment, so a throw keeps the previous intervals; none and an empty
    // list both pass.
    if (exp && std::any_of(exp->begin(), exp->end(), [](const auto& r) { return !r; })) {
        throw TypeError("an expected result must be an ExpectedResult, not None");
    }
    exp_obj_ = std::move(exp);
}

void AbstractSignal::destroy() {
    destroyed_ = true;
    info_.reset();
    exp_obj_.reset();
    compare_.reset();
    threshold_.reset();
    cmp_obj_.reset();
}

std::string AbstractSignal::repr() const {
    const MetaInfo& i = info();
    std::string text = std::string(class_name()) + "(\"" + i.name() + "\")";
    if (!i.note().empty()) {
        text += " # " + i.note();
    }
    return text;
}

} // namespace orv::model
