#pragma once
// The base of both signal kinds (Asig, Bsig): metadata, sample period and step/time
// conversions, hidden and status flags, compare and threshold attachments, expected-result
// intervals and the taint mechanism that invalidates cached ranges and cached pixmaps.
//
// Signals are shared objects: always create them with std::make_shared (or the kinds' create()
// helpers). After destroy() every access to data or metadata throws a SignalError.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/meta_info.h"
#include "model/sample_buffer.h"
#include "model/sample_period.h"

namespace orv::model {

// Something a higher layer hangs on a signal (the compare and threshold highlights). The model
// only keeps it; the layer that made it knows its concrete type.
class SignalAttachment {
public:
    virtual ~SignalAttachment() = default;
};

// One registered pixmap-cache entry. update() sets taint_redraw on every live entry; the owner
// (the view's cache) derives from it or holds it, and clears the flag when it has redrawn.
struct CacheEntry {
    virtual ~CacheEntry() = default;
    bool taint_redraw = true;
};

// One expected-result interval attached from outside (plug-ins).
struct ExpectedResult {
    std::int64_t step_start = 0;
    std::int64_t step_end = 0;
    // none, 1 (shown green), 0 (shown red) or any other value.
    std::optional<double> result;
    std::string text_expected;
    std::string text_observed;
};

// The expected-result intervals of a signal: shared records, so whoever holds one (a plug-in)
// changes the signal's own interval.
using ExpectedResults = std::vector<std::shared_ptr<ExpectedResult>>;

// Result of get_min_and_max().
struct MinMax {
    double min;
    double max;
    friend bool operator==(const MinMax&, const MinMax&) = default;
};

class AbstractSignal;
using SignalPtr = std::shared_ptr<AbstractSignal>;

// Sample arrays made ahead of a resample, by signal: a signal found here takes its array
// instead of computing one. A container makes every new array first, so that running out of
// memory leaves all its signals as they were.
using ResampledSamples = std::unordered_map<const AbstractSignal*, SampleBufferPtr>;

// Makes the compare object of a signal and its compared signal (installed by the rendering
// layer). The attachment must not own `sig` (the signal owns the attachment): hold it weakly.
using CompareFactory =
    std::function<std::shared_ptr<SignalAttachment>(const SignalPtr& sig, const SignalPtr& other)>;

class AbstractSignal : public std::enable_shared_from_this<AbstractSignal> {
public:
    virtual ~AbstractSignal();
    AbstractSignal(const AbstractSignal&) = delete;
    AbstractSignal& operator=(const AbstractSignal&) = delete;

    // "Asig" or "Bsig".
    virtual const char* class_name() const = 0;
    virtual bool isdigital() const = 0;
    bool isstatus() const { return isstatus_; }
    // Is the signal locked for editing? Never set by the system itself.
    bool locked() const { return locked_; }
    bool hidden() const { return hidden_; }
    void set_hidden(bool hidden) { hidden_ = hidden; }

    // Metadata; a SignalError after destroy().
    MetaInfo& info();
    const MetaInfo& info() const;
    // The metadata object itself, for holders that must outlive the signal (may be null after
    // destroy()).
    std::shared_ptr<MetaInfo> info_ptr() const { return info_; }
    const std::string& name() const { return info().name(); }
    void set_origin(std::optional<std::string> filename, std::optional<std::string> filetype,
                    std::optional<std::int64_t> column = std::nullopt) {
        info().set_origin(std::move(filename), std::move(filetype), column);
    }

    // The sample period. A plain number is taken as that many milliseconds.
    const SamplePeriod& period() const { return period_; }
    void set_period(const SamplePeriod& period) { period_ = period; }
    template <std::integral T>
    requires(!std::same_as<T, bool>) void set_period(T milliseconds) {
        period_ = SamplePeriod::milliseconds(milliseconds);
    }
    void set_period(double milliseconds) { period_ = SamplePeriod::milliseconds(milliseconds); }

    // seconds * multiplier / value, truncated toward zero (ZeroDivisionError at a 0 period).
    std::int64_t step_from_time(double seconds) const { return period_.step_from_time(seconds); }
    // step * value / multiplier.
    double time_from_step(std::int64_t step) const { return period_.time_from_step(step); }

    // Expected-result intervals, or none. No interval is null.
    const std::optional<ExpectedResults>& exp_obj() const { return exp_obj_; }
    std::optional<ExpectedResults>& exp_obj() { return exp_obj_; }
    void set_exp_obj(std::optional<ExpectedResults> exp);

    // The signal this one is compared against (same kind), or null. It is held weakly (two
    // signals compared with each other would otherwise keep each other for good): whoever pairs
    // them keeps both (the view keeps a compared file's signals); once the partner is gone this
    // signal is compared with nothing.
    SignalPtr cmp_obj() const { return cmp_obj_.lock(); }
    void setcmp_sigobj(const SignalPtr& sig) { cmp_obj_ = sig; }
    // The compare highlight, or null.
    const std::shared_ptr<SignalAttachment>& compare() const { return compare_; }
    void set_compare(std::shared_ptr<SignalAttachment> compare) { compare_ = std::move(compare); }
    // Replaces `compare` by a new compare object of this signal and `cmp_obj` made by the
    // installed factory. Without a compared signal the compare object becomes null. Without an
    // installed factory: NotImplementedError.
    void mk_compare();
    // Installs the factory mk_compare() uses (done once by the rendering layer).
    static void set_compare_factory(CompareFactory factory);
    static bool has_compare_factory();
    // The threshold highlight, or null.
    const std::shared_ptr<SignalAttachment>& threshold() const { return threshold_; }
    void set_threshold(std::shared_ptr<SignalAttachment> t) { threshold_ = std::move(t); }

    // Pixmap-cache registration. Entries are held weakly: a dropped entry is simply skipped.
    void register_cached(const std::shared_ptr<CacheEntry>& entry);
    // Flags every registered cache entry for redraw.
    void update();
    // Marks the cached value range stale, then update(). Every data change ends with it.
    virtual void taint();
    bool tainted() const { return tainted_; }

    // Drops data, metadata, expected data and attachments; afterwards the signal throws a
    // SignalError on any use of them.
    virtual void destroy();
    bool destroyed() const { return destroyed_; }

    // Asig("speed") # measured
    std::string repr() const;

    // Operations of both kinds.
    virtual bool is_interesting() const = 0;
    std::int64_t get_nbsteps() const { return nbsteps_; }
    std::int64_t nbsteps() const { return nbsteps_; }
    // Stores the declared step count and taints; data are not touched.
    virtual void set_nbsteps(std::int64_t nbsteps) = 0;
    virtual void expand_or_shrink(std::int64_t nbsteps) = 0;
    // Resamples the data to a new period and step count (the kind's own rule), then resamples
    // the compared signal the same way and remakes the compare object.
    void resample(const SamplePeriod& newperiod, std::int64_t nbstepsnew,
                  const ResampledSamples& prepared = {});
    virtual void shift(std::int64_t nbsteps) = 0;
    // Changes along the data; a limit of none or 0 means no limit.
    virtual std::int64_t count_transitions(std::optional<std::int64_t> maxlimit = {}) const = 0;
    // The value range used for drawing (Asig: may use the override unless `real`).
    virtual MinMax get_min_and_max(bool real = false) = 0;
    // The cached range as it stands, without recomputing (what a compared signal contributes).
    virtual MinMax cached_min_max() const = 0;
    // The signal's length: stored samples of an Asig, the declared step count of a Bsig.
    virtual std::int64_t len() const = 0;
    // Number of items of get_data(): samples of an Asig, transitions of a Bsig.
    virtual std::int64_t data_length() const = 0;

    // Data still to come from the file the signal was read from (a long recording is shown
    // before it is read to its end): every member that needs them reads them first, painting
    // shows what is there. load_more() reads about `steps` more steps in order and is true once
    // nothing is to come.
    virtual bool loading() const { return false; }
    // The share of the data that is there, 0 .. 1.
    virtual double loaded_fraction() const { return 1.0; }
    virtual bool load_more(std::size_t /*steps*/) const { return true; }

protected:
    AbstractSignal(std::string name, std::string note, bool isstatus, bool isdigital,
                   const SamplePeriod& period);
    // Throws the SignalError of a destroyed signal.
    void check_alive() const;
    // The kind's part of resample(): period, data and step count.
    virtual void resample_data(const SamplePeriod& newperiod, std::int64_t nbstepsnew,
                               const ResampledSamples& prepared) = 0;

    std::int64_t nbsteps_ = 0;
    bool tainted_ = true;

private:
    bool isstatus_ = false;
    bool locked_ = false;
    bool hidden_ = false;
    bool destroyed_ = false;
    // Set while resample() runs, so a compared signal that compares back stops the recursion.
    bool resampling_ = false;
    std::shared_ptr<MetaInfo> info_;
    SamplePeriod period_;
    std::optional<ExpectedResults> exp_obj_;
    std::weak_ptr<AbstractSignal> cmp_obj_;
    std::shared_ptr<SignalAttachment> compare_;
    std::shared_ptr<SignalAttachment> threshold_;
    std::vector<std::weak_ptr<CacheEntry>> cached_;
};

} // namespace orv::model
