#pragma once
// All signals of one file or session in display order, with what they share: the sample
// period, the length in steps, file markers and session markers, the file-information record
// and the lock flag. The lock is advisory: the container never refuses work because of it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "model/abstract_signal.h"
#include "model/loading_file.h"
#include "model/marker.h"
#include "model/sample_period.h"

namespace orv::model {

// File information: format, file name and human-readable size.
struct Cinfo {
    std::string dat_format;
    std::optional<std::string> filename;
    std::optional<std::string> filesize;

    // {'dat_format': '', 'filename': '/data/run1.csv', 'filesize': '1.50 KB'}
    std::string repr() const;
    friend bool operator==(const Cinfo&, const Cinfo&) = default;
};

class SignalContainer {
public:
    using Signals = std::vector<SignalPtr>;

    // Empty, unlocked, period 0 ms, 0 steps.
    SignalContainer();

    // Iteration over the signals in order.
    Signals::const_iterator begin() const { return allsig_.begin(); }
    Signals::const_iterator end() const { return allsig_.end(); }
    const Signals& signals() const { return allsig_; }
    std::size_t len() const { return allsig_.size(); }
    std::size_t size() const { return allsig_.size(); }
    bool empty() const { return allsig_.empty(); }

    // Position of a signal; a ValueError when it is not in the container.
    std::size_t index(const AbstractSignal& sig) const;
    // Membership by name or by object.
    bool contains(std::string_view name) const;
    bool contains(const AbstractSignal& sig) const;
    // The signal of that name; null when no signal has it (warning 'name "x" not found!') or
    // several have it (error 'name "x" is in multiple signals!').
    SignalPtr get(std::string_view name) const;
    // The signal at a position (negative counts from the end); outside: IndexError.
    SignalPtr at(std::int64_t position) const;
    // The error for an item of a kind that cannot look a signal up: a ValueError whose text is
    // the item's text form.
    static ValueError bad_item(const std::string& item_text);

    const Cinfo& fileinfo() const { return fileinfo_; }
    Cinfo& fileinfo() { return fileinfo_; }
    void set_fileinfo(Cinfo info) { fileinfo_ = std::move(info); }
    // The file-information record (name used by the view).
    const Cinfo& get_sim_info() const { return fileinfo_; }

    bool get_locked() const { return locked_; }
    bool locked() const { return locked_; }
    void set_locked(bool flag) { locked_ = flag; }

    // The common period. Setting a different period (by `period()`) gives it to every signal,
    // without resampling. A plain number is milliseconds (logged at debug level).
    const SamplePeriod& get_period() const { return period_; }
    const SamplePeriod& period() const { return period_; }
    void set_period(const SamplePeriod& period);
    template <std::integral T>
    requires(!std::same_as<T, bool>) void set_period(T milliseconds) {
        log_plain_period(std::to_string(milliseconds));
        set_period(SamplePeriod::milliseconds(milliseconds));
    }
    void set_period(double milliseconds);

    double time_from_step(std::int64_t step) const { return period_.time_from_step(step); }
    std::int64_t step_from_time(double seconds) const { return period_.step_from_time(seconds); }

    std::int64_t get_nbsteps() const { return nbsteps_; }
    std::int64_t nbsteps() const { return nbsteps_; }
    // Stores the count and makes every signal exactly that long (analog samples are padded
    // with their last value or cut). The same count does nothing.
    void expand_or_shrink(std::int64_t stps);
    // A floating-point count: ValueError "nb steps <count> must be integer".
    template <std::floating_point F>
    void expand_or_shrink(F stps) {
        refuse_floating_count(static_cast<double>(stps));
    }
    // Stores the count and sets every signal's declared count (samples are not touched).
    void set_nbsteps(std::int64_t stps);
    template <std::floating_point F>
    void set_nbsteps(F stps) {
        refuse_floating_count(static_cast<double>(stps));
    }

    // The fewest steps set_lenght() and resample() leave: a signal of fewer steps has no
    // extent to draw, and an empty analog signal can never grow again.
    static constexpr std::int64_t min_nbsteps = 2;

    // Length in seconds: time_from_step(nbsteps).
    double get_lenght() const;
    // A non-zero step count sets the count, then non-zero seconds set it (seconds win); then
    // every signal's expand_or_shrink runs with the count. A new count below min_nbsteps, or
    // one whose samples would not fit in the physical memory, is a ValueError and changes
    // nothing.
    void set_lenght(std::optional<std::int64_t> steps, std::optional<double> seconds = {});

    // Appends a signal: the container takes its period (existing signals take it over without
    // resampling) and grows to its length.
    void add_signal(SignalPtr sig);
    // ValueError when the signal is not in the container.
    void remove_signal(const AbstractSignal& sig);

    // File markers (travel with the data) and session markers (added by the user), live.
    std::vector<Marker>& get_stepsmarkers() { return markers_; }
    const std::vector<Marker>& get_stepsmarkers() const { return markers_; }
    std::vector<Marker>& get_stepsmarkers2() { return markers2_; }
    const std::vector<Marker>& get_stepsmarkers2() const { return markers2_; }
    void set_marker(Marker mark);
    void add_stepsmarker(std::int64_t step, std::string note = "-?-");
    void add_stepsmarker2(Marker marker);

    // Empties signals and markers, 0 steps, locked, no loading file. Period and file
    // information stay.
    void reset_variables();

    // The file the signals come from while it is read to its end and may still change which
    // signals it has (model/loading_file.h), with the version of its signals held here; null
    // for any other file.
    const std::shared_ptr<LoadingFile>& loading_file() const { return loading_file_; }
    std::uint64_t loading_version() const { return loading_version_; }
    // Holds the file's signals of `version` (by default the file's version now).
    void set_loading_file(std::shared_ptr<LoadingFile> file,
                          std::optional<std::uint64_t> version = std::nullopt);
    // Whether the loading file gives other signals than those held.
    bool loading_stale() const;
    // Puts the loading file's signals as they now are in the place of those held (their order,
    // length and period; markers, file information and the lock stay) and destroys those it no
    // longer gives; lets the file go once it is complete. Whoever shows the signals removes
    // them from the screen first.
    void adopt_loading_signals();
    // Reads the loading file to its end and adopts its final signals (for a container that is
    // not shown: a file read to be compared or appended).
    void finish_loading();
    // Every signal still loading takes the rest of its data (each from where it comes).
    void take_loaded_data() const;
    // Resamples every signal to a new period keeping the duration; markers move along. Either
    // every signal changes or none does: a result below min_nbsteps, or one whose samples would
    // not fit in the physical memory, is a ValueError, and all new sample arrays are made
    // before the first signal changes.
    void resample(const SamplePeriod& newperiod);
    // A new, unlocked container with the same signal objects and file markers.
    SignalContainer unload_allsig() const;

private:
    void log_plain_period(const std::string& value_text) const;
    [[noreturn]] static void refuse_floating_count(double stps);
    // ValueError unless `stps` steps can be given to every signal (`what` names the change);
    // a resample changes the compared signals too.
    void check_new_length(std::int64_t stps, const std::string& what, bool resampling) const;
    // The new sample arrays of every analog signal that a resample to `stps` steps changes
    // (compared signals included).
    ResampledSamples resampled_samples(std::int64_t stps) const;

    Signals allsig_;
    std::int64_t nbsteps_ = 0;
    std::vector<Marker> markers_;
    std::vector<Marker> markers2_;
    SamplePeriod period_;
    Cinfo fileinfo_;
    bool locked_ = false;
    std::shared_ptr<LoadingFile> loading_file_;
    std::uint64_t loading_version_ = 0;
};

using SignalContainerPtr = std::shared_ptr<SignalContainer>;

} // namespace orv::model
