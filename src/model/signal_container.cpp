/*
 * Keeps a list of shared signals together with one period and one step count, and hands changes of
 * either on to the signals. set_lenght() and resample() pass a new count through
 * check_new_length() first, which throws before anything is altered. While the signals come from a
 * file still being read, the container remembers which version of the file's signal list it holds,
 * and adopt_loading_signals() replaces the list once that version is out of date. Signals are
 * shared pointers, so a change made here is seen by every other holder.
 */
#include "model/signal_container.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "base/log.h"
#include "base/num_text.h"
#include "base/physical_memory.h"
#include "model/asig.h"

namespace orv::model {

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return log::get("container");
}

std::string optional_text(const std::optional<std::string>& value) {
    return value ? repr_str(*value) : "None";
}

// The analog signals whose samples a change of length or a resample replaces: those of the
// container and, for a resample, the signals they are compared against (resampled with them).
std::vector<const Asig*> analog_signals(const SignalContainer::Signals& signals,
                                        bool with_compared) {
    std::vector<const Asig*> out;
    for (const SignalPtr& first : signals) {
        for (SignalPtr s = first; s != nullptr; s = with_compared ? s->cmp_obj() : nullptr) {
            const auto* a = dynamic_cast<const Asig*>(s.get());
            // A signal already listed ends the chain, since whatever it is compared against was
            // followed when it was added. This counts each signal once and stops the loop when
            // signals are compared with each other in a circle.
            if (a == nullptr || std::find(out.begin(), out.end(), a) != out.end()) {
                break;
            }
            out.push_back(a);
        }
    }
    return out;
}

// The signal's text form, also for a destroyed signal.
std::string safe_repr(const AbstractSignal& sig) {
    if (sig.destroyed()) {
        return std::string(sig.class_name()) + "(<destroyed>)";
    }
    return sig.repr();
}

} // namespace

std::string Cinfo::repr() const {
    return "{'dat_format': " + repr_str(dat_format) + ", 'filename': " + optional_text(filename) +
           ", 'filesize': " + optional_text(filesize) + "}";
}

SignalContainer::SignalContainer() = default;

std::size_t SignalContainer::index(const AbstractSignal& sig) const {
    for (std::size_t i = 0; i < allsig_.size(); ++i) {
        if (allsig_[i].get() == &sig) {
            return i;
        }
    }
    throw ValueError(safe_repr(sig) + " is not in list");
}

bool SignalContainer::contains(std::string_view name) const {
    return std::any_of(allsig_.begin(), allsig_.end(),
                       [&](const SignalPtr& s) { return !s->destroyed() && s->name() == name; });
}

bool SignalContainer::contains(const AbstractSignal& sig) const {
    // Compares addresses, so a destroyed signal still counts as a member here, unlike in the
    // lookup by name.
    return std::any_of(allsig_.begin(), allsig_.end(),
                       [&](const SignalPtr& s) { return s.get() == &sig; });
}

SignalPtr SignalContainer::get(std::string_view name) const {
    SignalPtr found;
    int count = 0;
    // Runs to the end instead of stopping at the first match, because a second signal of that name
    // makes the lookup fail.
    for (const SignalPtr& s : allsig_) {
        if (!s->destroyed() && s->name() == name) {
            found = s;
            ++count;
        }
    }
    if (count == 0) {
        logger()->warn("name \"{}\" not found!", name);
        return nullptr;
    }
    if (count > 1) {
        logger()->error("name \"{}\" is in multiple signals!", name);
        return nullptr;
    }
    return found;
}

SignalPtr SignalContainer::at(std::int64_t position) const {
    const auto n = static_cast<std::int64_t>(allsig_.size());
    // With 3 signals, -1 becomes 2 and -3 becomes 0, while -4 becomes -1 and is refused.
    const std::int64_t i = position < 0 ? position + n : position;
    if (i < 0 || i >= n) {
        throw IndexError("list index out of range");
    }
    return allsig_[static_cast<std::size_t>(i)];
}

ValueError SignalContainer::bad_item(const std::string& item_text) {
    return ValueError(item_text);
}

void SignalContainer::set_period(const SamplePeriod& period) {
    if (period != period_) {
        for (const SignalPtr& s : allsig_) {
            s->set_period(period);
        }
    }
    // Stored even when the lengths are equal: going from 1000 ms to 1 s changes the unit shown by
    // the container, but the signals are not told.
    period_ = period;
}

void SignalContainer::log_plain_period(const std::string& value_text) const {
    logger()->debug("expected  instance of SamplePeriod(), got {}", value_text);
}

void SignalContainer::set_period(double milliseconds) {
    log_plain_period(repr_double(milliseconds));
    set_period(SamplePeriod::milliseconds(milliseconds));
}

void SignalContainer::refuse_floating_count(double stps) {
    throw ValueError("nb steps " + repr_double(stps) + " must be integer");
}

void SignalContainer::expand_or_shrink(std::int64_t stps) {
    // Only the container's own count is compared, so a signal whose length differs from it is left
    // alone here; set_lenght() has no such shortcut.
    if (stps == nbsteps_) {
        return;
    }
    nbsteps_ = stps;
    for (const SignalPtr& s : allsig_) {
        s->expand_or_shrink(stps);
    }
}

void SignalContainer::set_nbsteps(std::int64_t stps) {
    if (stps == nbsteps_) {
        return;
    }
    nbsteps_ = stps;
    for (const SignalPtr& s : allsig_) {
        s->set_nbsteps(stps);
    }
}

double SignalContainer::get_lenght() const {
    return time_from_step(nbsteps_);
}

void SignalContainer::check_new_length(std::int64_t stps, const std::string& what,
                                       bool resampling) const {
    if (stps < min_nbsteps) {
        throw ValueError(fmt::format("{} leaves {} step{}: signals need at least {} steps", what,
                                     stps, stps == 1 ? "" : "s", min_nbsteps));
    }
    const std::size_t analog = analog_signals(allsig_, resampling).size();
    // Multiplied as doubles so that a huge count cannot overflow. It is the full size of the new
    // arrays, not the growth: 1e9 steps of 3 analog signals make 24 GB.
    const double bytes = static_cast<double>(stps) * static_cast<double>(analog) * sizeof(double);
    if (!fits_in_memory(bytes)) {
        throw ValueError(fmt::format("{} makes {} steps: the samples of {} analog signals "
                                     "({:.1f} GB) do not fit in memory",
                                     what, stps, analog, bytes / 1e9));
    }
}

void SignalContainer::set_lenght(std::optional<std::int64_t> steps, std::optional<double> seconds) {
    std::int64_t count = nbsteps_;
    if (steps && *steps != 0) {
        count = *steps;
    }
    if (seconds && *seconds != 0.0) {
        // Truncates to whole steps: 1.02 s at 50 ms is 20.4 and gives 20. A failing conversion
        // throws here, while the container is still unchanged.
        count = step_from_time(*seconds);
    }
    // An unchanged count skips the check, so a container that already has fewer than min_nbsteps
    // steps is not refused.
    if (count != nbsteps_) {
        const bool by_time = seconds && *seconds != 0.0;
        check_new_length(count,
                         by_time
                             ? "a length of " + repr_double(*seconds) + " s at " + period_.repr()
                             : std::string("the new length"),
                         false);
    }
    nbsteps_ = count;
    // Runs for an unchanged count too, which brings signals of another length to the container's.
    for (const SignalPtr& s : allsig_) {
        s->expand_or_shrink(nbsteps_);
    }
}

void SignalContainer::add_signal(SignalPtr sig) {
    if (!sig) {
        throw ValueError("None");
    }
    // The lock flag is advisory: adding goes ahead whether the container is locked or not.
    const std::int64_t newsteps = std::max(sig->get_nbsteps(), nbsteps_);
    // Comes before the append, as the new signal already has this period and only the others need
    // it. It also has to read from `sig` before the move below empties the pointer.
    set_period(sig->period());
    allsig_.push_back(std::move(sig));
    // Comes after the append so that a larger count reaches all signals: adding one of 250 steps
    // to a container of 100 declares 250 for each, without touching samples.
    set_nbsteps(newsteps);
}

void SignalContainer::remove_signal(const AbstractSignal& sig) {
    const auto it = std::find_if(allsig_.begin(), allsig_.end(),
                                 [&](const SignalPtr& s) { return s.get() == &sig; });
    if (it == allsig_.end()) {
        throw ValueError("list.remove(x): x not in list");
    }
    // Drops only this container's reference; the period, the step count and the markers stay as
    // they are, even when the last signal goes.
    allsig_.erase(it);
}

void SignalContainer::set_marker(Marker mark) {
    markers_.push_back(std::move(mark));
}

void SignalContainer::add_stepsmarker(std::int64_t step, std::string note) {
    markers_.emplace_back(step, std::move(note));
}

void SignalContainer::add_stepsmarker2(Marker marker) {
    markers2_.push_back(std::move(marker));
}

void SignalContainer::reset_variables() {
    allsig_.clear();
    markers_.clear();
    markers2_.clear();
    nbsteps_ = 0;
    locked_ = true;
    loading_file_.reset();
    loading_version_ = 0;
}

void SignalContainer::set_loading_file(std::shared_ptr<LoadingFile> file,
                                       std::optional<std::uint64_t> version) {
    // Read before `file` is moved from, since the pointer is null afterwards. Giving a version
    // other than the file's current one makes loading_stale() true at once, so the next adoption
    // replaces the list.
    loading_version_ = version.value_or(file ? file->version() : 0);
    loading_file_ = std::move(file);
}

bool SignalContainer::loading_stale() const {
    return loading_file_ && loading_file_->version() != loading_version_;
}

void SignalContainer::adopt_loading_signals() {
    if (!loading_file_) {
        return;
    }
    const std::shared_ptr<LoadingFile> file = loading_file_;
    if (loading_stale()) {
        // Taken before the signals: should the file move on between the two calls, the stored
        // version is the older one and the container still counts as stale. The other order could
        // mark old signals as current.
        const std::uint64_t version = file->version();
        const SignalContainer now = file->signals_now();
        for (const SignalPtr& s : allsig_) {
            // Compared by object, not by name. If A, B, C are held and the file now gives B, C, D,
            // only A is destroyed; it has to happen while allsig_ still lists it.
            if (!now.contains(*s)) {
                s->destroy();
            }
        }
        allsig_ = now.allsig_;
        period_ = now.period_;
        nbsteps_ = now.nbsteps_;
        loading_version_ = version;
    }
    // Completeness alone is not enough: if the version has changed since the signals were taken,
    // the file is kept so that a later call can adopt the final ones.
    if (file->complete() && !loading_stale()) {
        loading_file_.reset();
    }
}

void SignalContainer::finish_loading() {
    if (loading_file_) {
        loading_file_->finish();
        // Follows finish(), which settles the final list, and precedes the data transfer, so that
        // signals the file has dropped are not filled first.
        adopt_loading_signals();
        take_loaded_data();
    }
}

void SignalContainer::take_loaded_data() const {
    // Every signal takes what the read file gave it, so that the file can go.
    for (const SignalPtr& s : allsig_) {
        // The work is done in the condition: load_more() is repeated, with the largest possible
        // amount, until it returns true or the signal is no longer loading.
        while (s->loading() && !s->load_more(std::numeric_limits<std::size_t>::max())) {
        }
    }
}

void SignalContainer::resample(const SamplePeriod& newperiod) {
    // A copy, because period_ is overwritten below while the markers still need the old period.
    const SamplePeriod oldperiod = period_;
    // Keeps the duration: 1000 steps of 50 ms become 2500 of 20 ms. A partial last step is cut
    // off, so 1001 steps of 50 ms give 500 of 100 ms.
    const std::int64_t nbstepsnew =
        (Decimal::from_int(nbsteps_) * oldperiod.period() / newperiod.period()).to_int();
    check_new_length(nbstepsnew,
                     "resampling " + repr_int(nbsteps_) + " steps of " + oldperiod.repr() + " to " +
                         newperiod.repr(),
                     true);
    // Nothing has changed yet: running out of memory here leaves every signal as it was.
    const ResampledSamples prepared = resampled_samples(nbstepsnew);
    logger()->debug("period {} -> {}  nbsteps {} -> {}", oldperiod.repr(), newperiod.repr(),
                    nbsteps_, nbstepsnew);
    for (const SignalPtr& s : allsig_) {
        s->resample(newperiod, nbstepsnew, prepared);
    }
    set_nbsteps(nbstepsnew);
    set_period(newperiod);
    for (Marker& m : markers_) {
        // Keeps the marker's time, truncated to a whole step: step 30 at 50 ms is 1.5 s and moves
        // to step 75 at 20 ms. A coarser period can bring markers together: steps 4 and 5 at 50 ms
        // both land on 2 at 100 ms.
        m.step = rescale_step(m.step, oldperiod, newperiod);
    }
    for (Marker& m : markers2_) {
        m.step = rescale_step(m.step, oldperiod, newperiod);
    }
}

ResampledSamples SignalContainer::resampled_samples(std::int64_t stps) const {
    ResampledSamples out;
    for (const Asig* a : analog_signals(allsig_, true)) {
        // Keyed by the signal's address, so each signal can find its own array in the shared
        // result, including those reached only through a comparison.
        out.emplace(a, a->resampled_samples(stps));
    }
    return out;
}

SignalContainer SignalContainer::unload_allsig() const {
    SignalContainer copy;
    for (const SignalPtr& s : allsig_) {
        // add_signal() derives the copy's period and step count from the signals. Session markers,
        // file information and the loading file are not carried over.
        copy.add_signal(s);
    }
    for (const Marker& m : markers_) {
        copy.set_marker(m);
    }
    return copy;
}

} // namespace orv::model
