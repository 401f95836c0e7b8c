#pragma once
// The analog signal: one double per step (NaN = no value) in one contiguous, shared sample
// buffer, with a cached value range and a display override, change counting, resampling by
// linear interpolation and shifting.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/abstract_signal.h"
#include "model/pending_samples.h"
#include "model/sample_buffer.h"

namespace orv::model {

class MinMaxSummary;
class SumSummary;

// nb_steps zeros. A negative count is a ValueError.
SampleBufferPtr create_data(std::int64_t nb_steps);
// The values with every absent entry replaced by NaN.
std::vector<double> normalise_list(const std::vector<std::optional<double>>& values);
// Linear resampling to exactly nbstepsnew samples: new sample k lies at k * n / nbstepsnew on
// the old step axis; on an old sample it takes that sample, at or past the last one the last
// one; between two samples a NaN neighbour gives NaN. Without old samples the result is NaN.
SampleBufferPtr interpolate(std::span<const double> samples, std::int64_t nbstepsnew);
// Least and greatest sample ignoring NaN, -0.0 counting as less than +0.0 (both NaN when there
// is no number): the min/max summary's scan (scan_minmax), so the two always agree. An empty
// span is a ValueError.
MinMax nan_min_max(std::span<const double> samples);

class Asig : public AbstractSignal {
public:
    // nb_steps zeros.
    explicit Asig(std::int64_t nb_steps, std::string name = "unknown", std::string note = "",
                  const SamplePeriod& period = {});
    // Takes the buffer over without copying. An absent step count is the number of samples; a
    // null buffer makes nb_steps zeros (then a count is required: ValueError).
    Asig(std::optional<std::int64_t> nb_steps, SampleBufferPtr data, std::string name = "unknown",
         std::string note = "", const SamplePeriod& period = {});
    // Takes the vector's storage over without copying.
    Asig(std::optional<std::int64_t> nb_steps, std::vector<double> data,
         std::string name = "unknown", std::string note = "", const SamplePeriod& period = {});

    // Samples that arrive after the signal is shown (model/pending_samples.h): `storage` holds
    // the step count's samples, filled from `pending`'s source as they are needed.
    Asig(std::int64_t nb_steps, SampleBufferPtr storage, std::unique_ptr<PendingSamples> pending,
         std::string name, std::string note, const SamplePeriod& period);
    ~Asig() override;

    template <class... Args>
    static std::shared_ptr<Asig> create(Args&&... args) {
        return std::make_shared<Asig>(std::forward<Args>(args)...);
    }

    const char* class_name() const override { return "Asig"; }
    bool isdigital() const override { return false; }

    // Samples still to come from the file: every member that reads or writes samples first
    // reads those it needs (get_data(), buffer() and any change: all of them), so callers never
    // see a sample that is not there. Painting reads only the columns it shows (load_range()).
    bool loading() const override { return pending_ != nullptr; }
    // The share of the samples that are there, 0 .. 1.
    double loaded_fraction() const override;
    // The pending state while loading(), else null.
    const PendingSamples* pending() const { return pending_.get(); }
    // While loading(): what is known of the whole blocks [first, last) of PendingSamples::BLOCK
    // samples (PendingSamples::blocks()); painting reads it between the columns' edges.
    PendingSamples::Range known_blocks(std::size_t first, std::size_t last) const;
    // Reads about `samples` more samples in order; true once all are there (the signal is then
    // like any other, with the summary made as the samples arrived).
    bool load_more(std::size_t samples) const override;
    // Reads every sample still to come.
    void load_all() const;
    // Reads the samples of [begin, end) (clamped) still to come.
    void load_range(std::int64_t begin, std::int64_t end) const;
    // The same for several ranges at once (bounds within the samples).
    void load_ranges(std::span<const PendingSamples::Span> spans) const;
    // The same without waiting, for painting: only what the file can give now (a text file
    // read in order has given only its start so far); the rest stays unknown.
    void load_readable(std::span<const PendingSamples::Span> spans) const;
    // Samples [0, readable_until()) are there or can be read at once: all of them unless the
    // signal comes from a file read in order.
    std::int64_t readable_until() const;
    // Whether get(step) is answered without waiting for the file to be read that far.
    bool known_at(std::int64_t step) const;
    // The storage of the samples as it is, without reading what is still to come: only for
    // painting, which reads just the ranges it loaded.
    std::span<const double> storage() const;

    // The samples' file changed under the program before every sample was kept (a file cut
    // short or written to while it was read or mapped): what was read stays and the rest shows
    // as missing. A text that says so, naming the file and how it changed; none while every
    // sample is the file's. Costs a look at the file's size when the samples are mapped from it.
    std::optional<std::string> samples_lost() const;
    // Throws OSError with that text when samples_lost(): whatever saves, changes or hands out
    // the samples calls it first (the view goes on showing what is kept).
    void require_samples_kept() const;

    // The samples themselves (writes land in the signal; call taint() afterwards). Samples in a
    // sparse temporary file get their disk space first (OSError when it cannot be had).
    std::span<double> get_data();
    std::span<const double> get_data() const;
    // The buffer holding the samples: share it to view the samples without copying. Whoever
    // holds it may write the samples without taint() (a numpy array in a script), so the
    // signal remembers that it was handed out (see sync_outside_writes()). Refused when
    // samples_lost(); samples in a sparse temporary file get their disk space first.
    const SampleBufferPtr& buffer() const;
    // Replaces the samples (the step count is not changed) and taints.
    void set_data(SampleBufferPtr data);
    void set_data(std::vector<double> data);

    // Stored samples (may differ from nbsteps).
    std::int64_t len() const override;
    std::int64_t data_length() const override { return len(); }

    // One step; a negative step counts from the end. Outside the samples: NaN (logged at
    // debug level).
    double get(std::int64_t step) const;
    // The samples of [start, stop) as a copy; bounds are clamped, negative ones count from the
    // end, absent ones mean the start or the end.
    std::vector<double> get_range(std::optional<std::int64_t> start,
                                  std::optional<std::int64_t> stop) const;
    // Writes one step (none writes NaN); a negative step counts from the end; outside the
    // samples an IndexError. Taints.
    void set(std::int64_t step, std::optional<double> value);
    // Writes one value into every sample of [start, stop) (bounds as for get_range). Taints.
    void set_range(std::optional<std::int64_t> start, std::optional<std::int64_t> stop,
                   std::optional<double> value);
    // Copies a sequence of exactly the range's length into [start, stop); another length is a
    // ValueError. Taints.
    void set_range(std::optional<std::int64_t> start, std::optional<std::int64_t> stop,
                   std::span<const double> values);
    // Sets one sample to NaN (no taint); outside the samples an IndexError.
    void del_item(std::int64_t step);

    void set_nbsteps(std::int64_t nbsteps) override;
    // Pads with the last sample or cuts so that exactly nbsteps samples remain.
    void expand_or_shrink(std::int64_t nbsteps) override;
    // Appends n copies of the last sample; without samples an IndexError.
    void append_steps(std::int64_t n);

    std::int64_t count_transitions(std::optional<std::int64_t> maxlimit = {}) const override;
    // The same with a limit, counted only as far as the file can give samples now (all of
    // them unless it is read in order): `complete` when that was enough for the answer.
    struct Changes {
        std::int64_t count;
        bool complete;
    };
    Changes count_readable_transitions(std::int64_t limit) const;
    bool is_interesting() const override;

    // A display range that holds until the next data change.
    void minmax_override(double mini, double maxi);
    const std::optional<MinMax>& get_minmax_override() const { return override_; }
    MinMax get_min_and_max(bool real = false) override;
    MinMax cached_min_max() const override { return {min_, max_}; }

    // Moves the samples nbsteps later (earlier when negative), filling with 0.0; update() only.
    void shift(std::int64_t nbsteps) override;

    // Marks the range stale and flags the cached pixmaps; the one place where sample changes
    // are signalled (direct writes through get_data() must end with it).
    void taint() override;
    void destroy() override;

    // Changes on every change of the samples (also those that do not taint: shift, del_item),
    // so derived summaries can tell whether they are current.
    std::uint64_t data_generation() const { return generation_; }
    // The min/max summary of the samples (for decimation), built on first use and again after
    // any change of the samples.
    const MinMaxSummary& minmax_summary() const;
    // Takes a summary made elsewhere (stored with the file the samples came from) as the
    // summary of the current samples, so that it need not be built from them. The caller
    // vouches that it describes them; one of another size is ignored (false returned).
    bool adopt_minmax_summary(std::shared_ptr<const MinMaxSummary> summary);
    // The running sums of the samples (for measurements), built on first use and again after
    // any change of the samples.
    const SumSummary& sum_summary() const;
    // Brings the cached value range and min/max summary up to date with writes made through a
    // handed-out buffer without taint(): when either no longer matches the samples, the change
    // is taken as a data change (taint()) and true is returned. Signals whose buffer was never
    // handed out, and signals whose caches still match, are left alone. Costs one pass over
    // the samples of a handed-out buffer.
    bool sync_outside_writes();

    // The samples a resample to nbstepsnew steps gives (interpolate()), made without changing
    // the signal.
    SampleBufferPtr resampled_samples(std::int64_t nbstepsnew) const;

protected:
    // The samples are linearly interpolated to the new step count (see interpolate()), or
    // taken from `prepared`.
    void resample_data(const SamplePeriod& newperiod, std::int64_t nbstepsnew,
                       const ResampledSamples& prepared) override;

private:
    void samples_changed() { ++generation_; }
    // Ends loading once every sample is there: the summary made meanwhile is taken over.
    void finish_loading() const;
    void log_locked_write() const;
    // Before a change: reads every sample, refuses lost samples and reserves their space.
    void prepare_change() const;
    // Samples in a sparse temporary file get all their disk space, so they may be written.
    void make_writable() const;
    // Logs once that the mapped file lost pages a touch found (cheap: no look at the file).
    void note_lost() const;
    // Clamps Python-style slice bounds to [0, len].
    std::pair<std::int64_t, std::int64_t> clamp_range(std::optional<std::int64_t> start,
                                                      std::optional<std::int64_t> stop) const;
    // Changes (up to the limit) of the samples [0, until).
    Changes count_transitions_until(std::optional<std::int64_t> maxlimit, std::int64_t until) const;
    // Resolves a possibly negative index; nullopt when outside.
    std::optional<std::size_t> resolve(std::int64_t step) const;

    SampleBufferPtr data_;
    mutable std::unique_ptr<PendingSamples> pending_;
    double min_;
    double max_;
    std::optional<MinMax> override_;
    std::uint64_t generation_ = 0;
    mutable std::shared_ptr<const MinMaxSummary> summary_;
    mutable std::uint64_t summary_generation_ = 0;
    mutable std::shared_ptr<const SumSummary> sums_;
    mutable std::uint64_t sums_generation_ = 0;
    // The buffer was handed out by buffer() since the last sync_outside_writes() that found
    // nobody else holding it.
    mutable bool handed_out_ = false;
    // Why samples were lost while they were read (PendingSamples::lost()), kept once loading
    // ended; and whether a loss seen in the mapping was logged.
    mutable std::optional<std::string> lost_;
    mutable bool lost_logged_ = false;
};

using AsigPtr = std::shared_ptr<Asig>;

} // namespace orv::model
