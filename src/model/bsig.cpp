/*
 * Holds a binary signal as a list of transitions that may be filled late, either from compact
 * changes shared with other signals or from a recording still being read. While lazy_ is set the
 * list is not ready; list() then runs decode(), which fills data_, lets the source go and clears
 * the flag. Reads that can do without the full list ask the source directly. Edits work on the
 * signal's own list and raise a generation number, by which the cached summary notices that it is
 * out of date.
 */
#include "model/bsig.h"

#include <algorithm>
#include <mutex>

#include "base/errors.h"
#include "base/log.h"
#include "model/transition_summary.h"

namespace orv::model {

namespace {

// Guards the decoding of shared changes into a signal's own list (a rare, one-time event).
std::mutex& decode_mutex() {
    // One mutex serves all signals, and it is not recursive: nothing called while it is held may
    // come back to decode(), drop_changes() or shared_changes() on the same thread.
    static std::mutex m;
    return m;
}

} // namespace

Bsig::Bsig(std::int64_t nb_steps, std::string name, std::string note, const SamplePeriod& period,
           bool isstatus)
    : Bsig(nb_steps, Transitions{{0, Level(false)}}, std::move(name), std::move(note), period,
           isstatus) {}

Bsig::Bsig(std::int64_t nb_steps, Transitions data, std::string name, std::string note,
           const SamplePeriod& period, bool isstatus)
    : AbstractSignal(std::move(name), std::move(note), isstatus, true, period)
    , data_(std::move(data)) {
    nbsteps_ = nb_steps;
    // Without raw data this changes nothing and just looks for repeated steps.
    normalise(nullptr);
}

Bsig::Bsig(std::int64_t nb_steps, const std::vector<RawTransition>& data, std::string name,
           std::string note, const SamplePeriod& period, bool isstatus)
    : AbstractSignal(std::move(name), std::move(note), isstatus, true, period) {
    nbsteps_ = nb_steps;
    normalise(&data);
}

Bsig::Bsig(std::int64_t nb_steps, BitChangesPtr changes, std::uint32_t j, std::string name,
           std::string note, const SamplePeriod& period, bool isstatus)
    : AbstractSignal(std::move(name), std::move(note), isstatus, true, period)
    , changes_(std::move(changes))
    , bit_(j) {
    nbsteps_ = nb_steps;
    if (changes_) {
        // data_ stays empty until decode() runs, so readers must go through list() and not touch
        // it directly.
        lazy_ = true;
    } else {
        data_ = {{0, Level(false)}};
    }
}

Bsig::Bsig(std::int64_t nb_steps, std::shared_ptr<TransitionSource> pending, std::string name,
           std::string note, const SamplePeriod& period, bool isstatus)
    : AbstractSignal(std::move(name), std::move(note), isstatus, true, period)
    , pending_(std::move(pending)) {
    nbsteps_ = nb_steps;
    if (pending_) {
        lazy_ = true;
    } else {
        data_ = {{0, Level(false)}};
    }
}

// Several threads may see lazy_ set and queue at the lock. The first fills the list and drops the
// source; the others then find both sources null and leave data_ alone.
void Bsig::decode() const {
    const std::lock_guard lock(decode_mutex());
    if (changes_) {
        data_ = changes_->decode(bit_);
        changes_.reset();
    } else if (pending_) {
        take_pending(); // may fail: the list then stays to come
    }
    // Set last, with release order: a thread that reads false with acquire order also sees the
    // finished data_. If filling the list throws, this line is not reached and a later call tries
    // again.
    lazy_.store(false, std::memory_order_release);
}

void Bsig::take_pending() const {
    data_ = pending_->finish(); // tells whoever waits how far it is
    pending_.reset();
}

// For callers about to replace or clear data_. With the flag down, list() returns data_ as it
// stands.
void Bsig::drop_changes() {
    const std::lock_guard lock(decode_mutex());
    changes_.reset();
    pending_.reset();
    lazy_.store(false, std::memory_order_release);
}

bool Bsig::loading() const {
    // Until its list is taken: also once the recording is read, so that the background pass
    // takes it (and lets the recording go); not when the file gives another signal in its
    // place (its transitions end before the step count).
    return pending_ != nullptr && (!pending_->complete() || pending_->known_until() >= nbsteps_);
}

// A signal without a recording counts as fully loaded, even if its shared changes are still to be
// decoded.
double Bsig::loaded_fraction() const {
    return pending_ ? pending_->fraction() : 1.0;
}

bool Bsig::load_more(std::size_t steps) const {
    if (!pending_) {
        return true;
    }
    if (!pending_->advance(steps)) {
        return false;
    }
    // The source has reported its end, so the list is taken now. On a SignalError pending_ and
    // lazy_ stay as they were, and the result is still true because there is nothing more to read.
    try {
        (void)list();
    } catch (const SignalError&) {
        // Not binary after all: the file gives another signal in its place.
    }
    return true;
}

Bsig::Known Bsig::known() const {
    // Shared changes do not take this path: they are complete already, so list() below decodes
    // them at once.
    if (lazy_.load(std::memory_order_acquire) && pending_) {
        return {pending_->known(), pending_->known_until()};
    }
    return {list(), nbsteps_};
}

bool Bsig::known_at(std::int64_t step) const {
    return !(lazy_.load(std::memory_order_acquire) && pending_) || step < pending_->known_until();
}

BitChangesPtr Bsig::shared_changes() const {
    const std::lock_guard lock(decode_mutex());
    return changes_;
}

// Fills data_ from raw pairs when given, then logs what looks odd; nothing is sorted, merged or
// dropped.
void Bsig::normalise(const std::vector<RawTransition>* raw) {
    std::int64_t missing = 0;
    if (raw) {
        data_.reserve(raw->size());
        for (const RawTransition& t : *raw) {
            if (!t.value) {
                ++missing;
            }
            data_.push_back({t.step, t.value.value_or(Level::nan())});
        }
    }
    bool duplicates = false;
    for (std::size_t i = 1; i < data_.size() && !duplicates; ++i) {
        // Compares neighbours only: steps 5, 5 are noticed, steps 5, 7, 5 are not. The search ends
        // at the first hit, so a signal is logged once.
        duplicates = data_[i].step == data_[i - 1].step;
    }
    if (duplicates) {
        log::get("signal")->warn("Bsig {} with duplicated time!", name());
    }
    if (missing > 0) {
        log::get("signal")->warn("{} missing values in Bsig {}", missing, name());
    }
}

Transitions& Bsig::get_data() {
    check_alive();
    return list();
}

const Transitions& Bsig::get_data() const {
    check_alive();
    return list();
}

void Bsig::set_data(Transitions data) {
    check_alive();
    // Must come before the assignment: a source left in place would be decoded over the new list
    // at the next read.
    drop_changes();
    data_ = std::move(data);
    taint();
}

std::int64_t Bsig::data_length() const {
    check_alive();
    if (lazy_.load(std::memory_order_acquire)) {
        // Counted from the shared changes: asking for the length decodes nothing.
        if (const BitChangesPtr changes = shared_changes()) {
            return changes->count(bit_);
        }
    }
    return static_cast<std::int64_t>(list().size());
}

std::optional<Level> Bsig::get(std::int64_t step) const {
    check_alive();
    // A step already read is answered from the recording's known part; get_data() would first read
    // the rest.
    if (pending_ && known_at(step)) {
        return val_idx_edge(pending_->known(), step).value;
    }
    return val_idx_edge(get_data(), step).value;
}

// Only logs: the write goes ahead on a locked signal too.
void Bsig::log_locked_write() const {
    if (locked()) {
        log::get("signal")->debug("signal {} is locked for editing", name());
    }
}

void Bsig::set(std::int64_t step, std::optional<Level> value) {
    check_alive();
    log_locked_write();
    Transitions& data = list();
    const ValIdxEdge at = val_idx_edge(data, step);
    if (at.edge) {
        const auto pos = data.begin() + static_cast<std::ptrdiff_t>(*at.index);
        if (value) {
            // Neighbours are not merged, so the list may hold successive transitions of equal
            // level.
            pos->value = *value;
        } else {
            data.erase(pos);
        }
    } else if (value && !(at.value && *value == *at.value)) {
        // Before the first transition (no level in force) the new one goes to the front.
        const std::size_t insert_at = at.index ? *at.index + 1 : 0;
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(insert_at), {step, *value});
    }
    taint();
}

void Bsig::del_item(std::int64_t /*step*/) {
    throw NotImplementedError("a step of a binary signal cannot be deleted");
}

Transitions Bsig::get_changes_between(std::int64_t start_step, std::int64_t end_step) const {
    const Transitions& data = get_data();
    const ValIdxEdge first = val_idx_edge(data, start_step);
    const ValIdxEdge last = val_idx_edge(data, end_step);
    // With no transition at or before start_step the range begins at the first one, and the result
    // then starts later than start_step.
    const std::ptrdiff_t begin = first.index ? static_cast<std::ptrdiff_t>(*first.index) : 0;
    std::ptrdiff_t end = last.index ? static_cast<std::ptrdiff_t>(*last.index) : -1;
    if (!last.edge) {
        ++end; // the transition in force at end_step is part of the range
    }
    Transitions out;
    if (end > begin) {
        out.assign(data.begin() + begin, data.begin() + end);
    }
    if (out.empty()) {
        log::get("signal")->error("get_changes_between idx error");
        return out;
    }
    // Moves the level in force up to the start. For (0,0) (10,1) (20,0) and the range 5 to 20 the
    // result is (5,0) (10,1); the transition at 20 is left out.
    if (!first.edge && first.value) {
        out.front() = {start_step, *first.value};
    }
    return out;
}

void Bsig::clean_digital_range(std::int64_t sfrom, std::int64_t sto) {
    // Transitions exactly at sfrom or sto stay.
    std::erase_if(get_data(), [=](const Transition& t) { return t.step > sfrom && t.step < sto; });
    transitions_changed();
}

void Bsig::set_nbsteps(std::int64_t nbsteps) {
    nbsteps_ = nbsteps;
    taint();
}

void Bsig::expand_or_shrink(std::int64_t nbsteps) {
    if (nbsteps == nbsteps_) {
        return;
    }
    nbsteps_ = nbsteps;
    taint();
}

std::int64_t Bsig::count_transitions(std::optional<std::int64_t> /*maxlimit*/) const {
    return data_length();
}

bool Bsig::is_interesting() const {
    if (exp_obj()) {
        return true;
    }
    // A single entry means a constant level. For shared changes this decodes nothing; a signal
    // still loading is read to its end.
    return data_length() != 1;
}

MinMax Bsig::get_min_and_max(bool /*real*/) {
    tainted_ = false; // the range of a binary signal is fixed: nothing to recompute
    return {0.0, 2.0};
}

void Bsig::resample_data(const SamplePeriod& newperiod, std::int64_t nbstepsnew,
                         const ResampledSamples& /*prepared: transitions are rescaled in place*/) {
    // Checked before anything is modified, so a failed call leaves the signal as it was.
    if (newperiod.period().is_zero()) {
        throw ZeroDivisionError("decimal division by zero");
    }
    // A copy, because set_period() replaces the period the rescaling starts from.
    const SamplePeriod oldperiod = period();
    set_nbsteps(nbstepsnew);
    set_period(newperiod);
    const StepRescaler rescale(oldperiod, newperiod);
    for (Transition& t : list()) {
        t.step = rescale(t.step);
    }
    // set_nbsteps() raised the generation before the steps moved; raising it again outdates any
    // summary built in between.
    transitions_changed();
}

void Bsig::shift(std::int64_t nbsteps) {
    // get_data() decodes first, so the steps move in this signal's own list and not in the shared
    // changes.
    for (Transition& t : get_data()) {
        t.step += nbsteps;
    }
    transitions_changed();
}

void Bsig::set_demo_data() {
    set_data(Transitions{{0, Level(0)},
                         {10, Level(1)},
                         {20, Level(0)},
                         {30, Level(1)},
                         {40, Level(1)},
                         {50, Level(1)},
                         {300, Level(0)},
                         {670, Level(1)}});
}

void Bsig::taint() {
    transitions_changed();
    AbstractSignal::taint();
}

const TransitionSummary& Bsig::transition_summary() const {
    const Transitions& data = get_data();
    // The size is compared as well, which catches an edit through get_data() that changed the
    // length without a taint.
    if (!summary_ || summary_generation_ != generation_ || summary_->size() != data.size()) {
        // Let go before the new one is built, so that no outdated summary remains if building
        // throws. References returned earlier may end here.
        summary_.reset();
        summary_ = std::make_shared<const TransitionSummary>(data);
        summary_generation_ = generation_;
    }
    return *summary_;
}

void Bsig::destroy() {
    // Comes first, so that a later list() cannot decode the changes into the emptied list.
    drop_changes();
    summary_.reset();
    data_.clear();
    data_.shrink_to_fit();
    AbstractSignal::destroy();
}

} // namespace orv::model
