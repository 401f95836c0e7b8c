/*
 * Keeps an analog signal's samples in one shared buffer and answers queries while part of them may
 * still be on its way from a file. While pending_ is set, value reads first load the stretch they
 * need into data_, and finish_loading() drops pending_ once the last sample is in. In-place
 * writers call prepare_change(), write, then advance generation_ through taint() or
 * samples_changed(). The min/max summary and the running sums remember the generation they were
 * made for and are rebuilt on request once it differs. The value range is cached separately, under
 * tainted_.
 */
#include "model/asig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/log.h"
#include "base/mapped_memory.h"
#include "base/num_text.h"
#include "model/minmax_summary.h"
#include "model/pending_samples.h"
#include "model/span_sums.h"

namespace orv::model {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string out_of_bounds(std::int64_t step, std::int64_t size) {
    return "index " + repr_int(step) + " is out of bounds for axis 0 with size " + repr_int(size);
}

} // namespace

SampleBufferPtr create_data(std::int64_t nb_steps) {
    // Tested before the cast, because -1 converted to std::size_t would ask for the largest count
    // the type can hold.
    if (nb_steps < 0) {
        throw ValueError("negative dimensions are not allowed");
    }
    return SampleBuffer::zeros(static_cast<std::size_t>(nb_steps));
}

std::vector<double> normalise_list(const std::vector<std::optional<double>>& values) {
    std::vector<double> out;
    out.reserve(values.size());
    for (const auto& v : values) {
        out.push_back(v.value_or(kNaN));
    }
    return out;
}

// The spacing is n / nbstepsnew, so the new samples cover n whole steps and the tail repeats the
// last old sample. For {0, 10} and four new samples the spacing is 0.5, the positions are 0, 0.5,
// 1 and 1.5, and the result is {0, 5, 10, 10}.
SampleBufferPtr interpolate(std::span<const double> samples, std::int64_t nbstepsnew) {
    if (nbstepsnew < 0) {
        throw ValueError("negative dimensions are not allowed");
    }
    const auto count = static_cast<std::size_t>(nbstepsnew);
    auto out = SampleBuffer::uninitialized(count);
    double* dst = out->data();
    const std::size_t n = samples.size();
    // Has to return before n - 1 is formed below, which would wrap around for an unsigned zero.
    if (n == 0) {
        std::fill_n(dst, count, kNaN);
        return out;
    }
    const double spacing = static_cast<double>(n) / static_cast<double>(nbstepsnew);
    const double last_pos = static_cast<double>(n - 1);
    for (std::size_t k = 0; k < count; ++k) {
        const double pos = static_cast<double>(k) * spacing;
        // Past this test pos is below n - 1, so i is at most n - 2 and samples[i + 1] stays inside
        // the span.
        if (pos >= last_pos) {
            dst[k] = samples[n - 1];
            continue;
        }
        const auto i = static_cast<std::size_t>(pos);
        const double frac = pos - static_cast<double>(i);
        // An exact hit copies the sample instead of using the formula, since a NaN right neighbour
        // times a zero fraction would still give NaN.
        if (frac == 0.0) {
            dst[k] = samples[i];
        } else {
            const double a = samples[i];
            dst[k] = a + (samples[i + 1] - a) * frac;
        }
    }
    return out;
}

MinMax nan_min_max(std::span<const double> samples) {
    if (samples.empty()) {
        throw ValueError("the signal has no samples: no minimum or maximum");
    }
    // The summary's scan, so the range and every summary query agree (NaN ignored, -0.0 < +0.0).
    const MinMaxNan s = scan_minmax(samples);
    if (s.empty()) {
        return {kNaN, kNaN};
    }
    return {s.mn, s.mx};
}

Asig::Asig(std::int64_t nb_steps, std::string name, std::string note, const SamplePeriod& period)
    : Asig(nb_steps, SampleBufferPtr{}, std::move(name), std::move(note), period) {}

Asig::Asig(std::optional<std::int64_t> nb_steps, SampleBufferPtr data, std::string name,
           std::string note, const SamplePeriod& period)
    : AbstractSignal(std::move(name), std::move(note), false, false, period)
    , min_(kNaN)
    , max_(kNaN) {
    // The buffer decides how many samples are stored and the argument decides nbsteps_; the two
    // are not compared. A count of 10 with a buffer of 4 gives nbsteps_ 10 and len() 4.
    if (!data) {
        if (!nb_steps) {
            throw ValueError("an analog signal without samples needs a step count");
        }
        data = create_data(*nb_steps);
    }
    data_ = std::move(data);
    nbsteps_ = nb_steps.value_or(static_cast<std::int64_t>(data_->size()));
}

Asig::Asig(std::int64_t nb_steps, SampleBufferPtr storage, std::unique_ptr<PendingSamples> pending,
           std::string name, std::string note, const SamplePeriod& period)
    : Asig(nb_steps, std::move(storage), std::move(name), std::move(note), period) {
    // Measured against data_, because `storage` was moved from and a null one has become zeros by
    // now. The sizes must agree since loading fills data_ by sample position.
    if (pending && pending->size() != data_->size()) {
        throw ValueError("samples to come for " + std::to_string(pending->size()) +
                         " steps, storage for " + std::to_string(data_->size()));
    }
    pending_ = std::move(pending);
    // A source with nothing left to deliver ends loading here, so loading() is false from the
    // start.
    if (pending_ && pending_->complete()) {
        finish_loading();
    }
}

Asig::~Asig() = default;

double Asig::loaded_fraction() const {
    return pending_ ? pending_->fraction() : 1.0;
}

bool Asig::load_more(std::size_t samples) const {
    if (!pending_) {
        return true;
    }
    pending_->advance(data_->span(), samples);
    // finish_loading() resets pending_ when the last sample has arrived, so testing the pointer
    // afterwards tells whether this call completed the loading.
    finish_loading();
    return !pending_;
}

void Asig::load_all() const {
    if (!pending_) {
        return;
    }
    // In slices, so that whoever waits can be told how far it is.
    constexpr std::size_t kSlice = std::size_t{1} << 24;
    // The condition looks at pending_ before using it because the work step below can release it
    // through finish_loading(). One slice is 2^24 = 16777216 samples, or 128 MiB of doubles.
    PendingSamples::wait_for(
        pending_->source().describe(), [&] { return pending_ && !pending_->complete(); },
        [&] { return pending_->fraction(); },
        [&] {
            pending_->advance(data_->span(), kSlice);
            finish_loading();
        });
    finish_loading();
}

void Asig::load_range(std::int64_t begin, std::int64_t end) const {
    if (pending_) {
        const auto n = static_cast<std::int64_t>(data_->size());
        // Negative bounds are cut to 0 here and do not count from the end: [-5, 3) loads [0, 3).
        // Callers with Python-style indices translate them first, through resolve() or
        // clamp_range().
        const PendingSamples::Span span{
            static_cast<std::size_t>(std::clamp<std::int64_t>(begin, 0, n)),
            static_cast<std::size_t>(std::clamp<std::int64_t>(end, 0, n))};
        load_ranges(std::span(&span, 1));
    }
}

void Asig::load_ranges(std::span<const PendingSamples::Span> spans) const {
    if (pending_) {
        pending_->fill(data_->span(), spans);
        // The spans may have contained the last missing samples, so the end of loading is checked
        // after the fill, in whatever order the file was read.
        finish_loading();
    }
}

void Asig::load_readable(std::span<const PendingSamples::Span> spans) const {
    if (pending_) {
        pending_->fill_readable(data_->span(), spans);
        finish_loading();
    }
}

std::int64_t Asig::readable_until() const {
    check_alive();
    if (!pending_) {
        return static_cast<std::int64_t>(data_->size());
    }
    return static_cast<std::int64_t>(pending_->readable());
}

bool Asig::known_at(std::int64_t step) const {
    check_alive();
    if (!pending_ || step < 0 || step >= static_cast<std::int64_t>(data_->size())) {
        return true;
    }
    const auto i = static_cast<std::size_t>(step);
    // One of the two is enough: the sample is already in the storage, or it lies in the part the
    // file can give at once.
    return pending_->sample_present(i) || i < pending_->readable();
}

PendingSamples::Range Asig::known_blocks(std::size_t first, std::size_t last) const {
    // Any load call can end loading and release pending_, so a caller has to check loading() again
    // after loading and before asking for blocks.
    if (!pending_) {
        throw ValueError(repr() + ": every sample is there; nothing is pending");
    }
    return pending_->blocks(first, last);
}

std::span<const double> Asig::storage() const {
    check_alive();
    return std::as_const(*data_).span();
}

// Does nothing until the last sample is there, so loaders can call it after each step. A recorded
// loss skips the checksum, which could not match incomplete samples in a useful way; a mismatch
// without a loss is only logged and the samples stay in use.
void Asig::finish_loading() const {
    if (!pending_ || !pending_->complete()) {
        return;
    }
    // Every block was checked as it arrived, so the summary made meanwhile describes the
    // samples whatever the checksum says.
    if (pending_->lost()) {
        lost_ = pending_->lost();
        lost_logged_ = true; // PendingSamples said so
    } else if (!pending_->source().verify(std::as_const(*data_).span())) {
        log::get("load")->warn("{}: the samples' checksum differs from the one stored with them",
                               pending_->source().describe());
    }
    // Taken over before pending_ is released. Stamping it with the current generation lets
    // minmax_summary() and get_min_and_max() use it without another pass over the samples.
    summary_ = pending_->finished_summary();
    summary_generation_ = generation_;
    pending_.reset();
}

Asig::Asig(std::optional<std::int64_t> nb_steps, std::vector<double> data, std::string name,
           std::string note, const SamplePeriod& period)
    : Asig(nb_steps, SampleBuffer::from_vector(std::move(data)), std::move(name), std::move(note),
           period) {}

std::span<double> Asig::get_data() {
    check_alive();
    make_writable();
    load_all();
    note_lost();
    return data_->span();
}

// Reading needs no disk space, so unlike the writable overload this one reserves none. A loss is
// logged here and not thrown, which keeps the remaining samples viewable.
std::span<const double> Asig::get_data() const {
    check_alive();
    load_all();
    note_lost();
    return std::as_const(*data_).span();
}

const SampleBufferPtr& Asig::buffer() const {
    check_alive();
    make_writable(); // a refusal before anything is read
    load_all();
    require_samples_kept();
    // Set after the calls that can throw, so a refused request does not mark the buffer as handed
    // out. The result refers to the member itself: a caller that wants to keep this buffer across
    // set_data() or a resize must copy the pointer.
    handed_out_ = true;
    return data_;
}

std::optional<std::string> Asig::samples_lost() const {
    check_alive();
    // Asks the running load first, then the reason kept from a finished one, and the mapping last,
    // so the file is looked at only when no loss is on record.
    if (pending_ && pending_->lost()) {
        return pending_->lost();
    }
    if (lost_) {
        return lost_;
    }
    if (const MappedMemory* mapping = data_->mapping()) {
        return mapping->file_change();
    }
    return std::nullopt;
}

void Asig::require_samples_kept() const {
    if (const auto why = samples_lost()) {
        throw OSError(fmt::format("{}: the file changed while it was shown ({}): the samples it "
                                  "held before are kept, the others show as missing; the signal "
                                  "cannot be saved or changed: open the file again",
                                  repr(), *why));
    }
}

// Common start of the in-place writers. Everything must be loaded before the write, as samples
// arriving later go into the same storage and could cover the new value. The check for losses
// comes after the load because the load itself may discover one.
void Asig::prepare_change() const {
    log_locked_write();
    make_writable(); // a refusal before anything is read
    load_all();
    require_samples_kept();
}

void Asig::make_writable() const {
    if (const MappedMemory* mapping = data_->mapping();
        mapping != nullptr && !mapping->writable()) {
        mapping->reserve_all(fmt::format("samples of {}", repr()));
    }
}

void Asig::note_lost() const {
    const MappedMemory* mapping = data_->mapping();
    // The flag is tested first, so a signal whose loss was reported logs nothing more on later
    // reads; set_data() clears it for new samples.
    if (lost_logged_ || mapping == nullptr || !mapping->lost_pages()) {
        return;
    }
    lost_logged_ = true;
    log::get("load")->error("{}: the file changed while it was shown ({}): the samples it no "
                            "longer holds show as missing; the signal cannot be saved or changed "
                            "until the file is opened again",
                            repr(), mapping->file_change().value_or("it was cut short"));
}

void Asig::set_data(SampleBufferPtr data) {
    check_alive();
    if (!data) {
        throw ValueError("an analog signal needs a sample buffer");
    }
    data_ = std::move(data);
    // What was still to come belonged to the old buffer; kept, it would be filled into the new
    // one.
    pending_.reset();
    lost_.reset(); // new samples, none of them lost
    lost_logged_ = false;
    taint();
}

void Asig::set_data(std::vector<double> data) {
    set_data(SampleBuffer::from_vector(std::move(data)));
}

std::int64_t Asig::len() const {
    check_alive();
    return static_cast<std::int64_t>(data_->size());
}

std::optional<std::size_t> Asig::resolve(std::int64_t step) const {
    const std::int64_t n = len();
    // With 10 samples, -1 becomes 9, while -11 becomes -1 and is rejected, as is 10.
    const std::int64_t i = step < 0 ? step + n : step;
    if (i < 0 || i >= n) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(i);
}

// With 10 samples, (-3, none) gives [7, 10), and -12 becomes -2 and then 0.
std::pair<std::int64_t, std::int64_t> Asig::clamp_range(std::optional<std::int64_t> start,
                                                        std::optional<std::int64_t> stop) const {
    const std::int64_t n = len();
    auto clamp = [n](std::int64_t v) {
        if (v < 0) {
            v += n;
        }
        return std::clamp<std::int64_t>(v, 0, n);
    };
    const std::int64_t a = start ? clamp(*start) : 0;
    const std::int64_t b = stop ? clamp(*stop) : n;
    // Reversed bounds become an empty range at the start: (8, 2) gives [8, 8). Callers rely on b -
    // a not being negative when they form pointers and compare lengths.
    return {a, std::max(a, b)};
}

double Asig::get(std::int64_t step) const {
    const auto i = resolve(step);
    if (!i) {
        log::get("signal")->debug("{}", out_of_bounds(step, len()));
        return kNaN;
    }
    // Asks for this one sample instead of calling load_all(), so reading a single value does not
    // wait for the whole file.
    load_range(static_cast<std::int64_t>(*i), static_cast<std::int64_t>(*i) + 1);
    return (*data_).data()[*i];
}

std::vector<double> Asig::get_range(std::optional<std::int64_t> start,
                                    std::optional<std::int64_t> stop) const {
    const auto [a, b] = clamp_range(start, stop);
    load_range(a, b);
    const double* p = std::as_const(*data_).data();
    return std::vector<double>(p + a, p + b);
}

// The lock does not stop the write; it leaves a debug message and prepare_change() goes on.
void Asig::log_locked_write() const {
    if (locked()) {
        log::get("signal")->debug("signal {} is locked for editing", name());
    }
}

void Asig::set(std::int64_t step, std::optional<double> value) {
    prepare_change();
    const auto i = resolve(step);
    if (!i) {
        throw IndexError(out_of_bounds(step, len()));
    }
    data_->data()[*i] = value.value_or(kNaN);
    taint();
}

void Asig::set_range(std::optional<std::int64_t> start, std::optional<std::int64_t> stop,
                     std::optional<double> value) {
    prepare_change();
    const auto [a, b] = clamp_range(start, stop);
    std::fill(data_->data() + a, data_->data() + b, value.value_or(kNaN));
    taint();
}

void Asig::set_range(std::optional<std::int64_t> start, std::optional<std::int64_t> stop,
                     std::span<const double> values) {
    prepare_change();
    const auto [a, b] = clamp_range(start, stop);
    // Compared before the copy, so a mismatch leaves the samples untouched: four values for [2, 5)
    // are refused, and a reversed range accepts just an empty sequence.
    if (static_cast<std::int64_t>(values.size()) != b - a) {
        throw ValueError("could not broadcast input array from shape (" +
                         repr_int(static_cast<std::int64_t>(values.size())) + ",) into shape (" +
                         repr_int(b - a) + ",)");
    }
    // `values` must not be a view of this same buffer that contains the first target sample,
    // because std::copy requires its destination to start outside the source.
    std::copy(values.begin(), values.end(), data_->data() + a);
    taint();
}

void Asig::del_item(std::int64_t step) {
    prepare_change();
    const auto i = resolve(step);
    if (!i) {
        throw IndexError(out_of_bounds(step, len()));
    }
    data_->data()[*i] = kNaN;
    // Advances the generation, so the summaries are rebuilt, but leaves tainted_ alone: a range
    // already cached stays in use until something taints the signal.
    samples_changed();
}

// The base class's taint() is called by its qualified name because Asig::taint() would also
// advance generation_ and make both summaries stale.
void Asig::set_nbsteps(std::int64_t nbsteps) {
    nbsteps_ = nbsteps;
    // The samples stay as they are, and so do the summaries made from them.
    AbstractSignal::taint();
}

// {1, 2, 3} becomes {1, 2, 3, 3, 3} for 5 steps and {1, 2} for 2.
void Asig::expand_or_shrink(std::int64_t nbsteps) {
    const std::int64_t n = len();
    if (nbsteps == n) {
        return;
    }
    if (nbsteps < 0) {
        throw ValueError("nb steps " + repr_int(nbsteps) + " must not be negative");
    }
    if (nbsteps > n) {
        append_steps(nbsteps - n);
        return;
    }
    load_all();
    require_samples_kept();
    // The cut goes into a new buffer, so whoever shares the old one keeps its full length, and the
    // old storage needs no space reserved for writing.
    data_ = SampleBuffer::copy_of(
        std::as_const(*data_).span().first(static_cast<std::size_t>(nbsteps)));
    nbsteps_ = nbsteps;
    taint();
}

void Asig::append_steps(std::int64_t n) {
    const std::int64_t old = len();
    // There has to be a last sample to repeat; src[old - 1] would otherwise lie before the buffer.
    if (old == 0) {
        throw IndexError("cannot append steps to a signal without samples");
    }
    if (n < 0) {
        throw ValueError("cannot append a negative number of steps");
    }
    load_all();
    require_samples_kept();
    // Can start uninitialized because the copy fills [0, old) and the fill covers [old, old + n).
    auto grown = SampleBuffer::uninitialized(static_cast<std::size_t>(old + n));
    const double* src = std::as_const(*data_).data();
    std::copy(src, src + old, grown->data());
    std::fill(grown->data() + old, grown->data() + old + n, src[old - 1]);
    data_ = std::move(grown);
    nbsteps_ = old + n;
    taint();
}

std::int64_t Asig::count_transitions(std::optional<std::int64_t> maxlimit) const {
    return count_transitions_until(maxlimit, std::numeric_limits<std::int64_t>::max()).count;
}

Asig::Changes Asig::count_readable_transitions(std::int64_t limit) const {
    return count_transitions_until(limit, readable_until());
}

// Works in two ways. Without a limit, or with 0, it counts the first sample too: {1, 1, 2, 3}
// gives 3. With a limit it counts just the changes between neighbours and stops one past the
// limit: the same samples give 2 for a limit of 1 and also 2 for a limit of 5.
Asig::Changes Asig::count_transitions_until(std::optional<std::int64_t> maxlimit,
                                            std::int64_t until) const {
    if (!maxlimit || *maxlimit == 0) {
        const std::span<const double> s = get_data();
        const std::size_t n = s.size();
        std::int64_t count = 0;
        // The first sample always counts; NaN differs from everything.
        for (std::size_t i = 0; i < n; ++i) {
            count += (i == 0 || !(s[i] == s[i - 1])) ? 1 : 0;
        }
        return {count, true};
    }
    check_alive();
    // This view stays valid during the loop, since load_range() fills the same buffer and does not
    // replace it.
    const std::span<const double> s = std::as_const(*data_).span();
    const std::size_t n = s.size();
    if (n == 0) {
        throw IndexError("the signal has no samples to count changes in");
    }
    // Counting stops past the limit: samples still to come are read only as far as it goes.
    constexpr std::size_t kStretch = std::size_t{1} << 16;
    const std::int64_t limit = *maxlimit;
    const std::size_t stop =
        static_cast<std::size_t>(std::clamp<std::int64_t>(until, 0, static_cast<std::int64_t>(n)));
    // The signal has samples but none can be read yet, so the answer is incomplete rather than
    // zero changes.
    if (stop == 0) {
        return {0, false};
    }
    std::int64_t count = 0;
    // The first sample must be loaded before it becomes prev. At i = 0 it is then compared with
    // itself, which adds nothing for a number.
    load_range(0, 1);
    double prev = s[0];
    for (std::size_t begin = 0; begin < stop; begin += kStretch) {
        const std::size_t end = std::min(stop, begin + kStretch);
        load_range(static_cast<std::int64_t>(begin), static_cast<std::int64_t>(end));
        for (std::size_t i = begin; i < end; ++i) {
            if (!(s[i] == prev)) {
                if (++count > limit) {
                    // Going past the limit settles the question, so the result is complete however
                    // many samples remain unread.
                    return {count, true};
                }
            }
            prev = s[i];
        }
    }
    // Below the limit the count is final only if the whole signal was scanned. With 100000 samples
    // and 70000 readable, the stretches [0, 65536) and [65536, 70000) are counted and the result
    // is incomplete.
    return {count, stop == n};
}

bool Asig::is_interesting() const {
    const std::span<const double> s = get_data();
    if (s.empty()) {
        throw ValueError("the signal has no samples");
    }
    const MinMaxNan scan = scan_minmax(s);
    // A constant signal such as {5, 5, 5} is not interesting; {5, 6} is, and so is {5, NaN}.
    return scan.has_nan || scan.mn != scan.mx;
}

void Asig::minmax_override(double mini, double maxi) {
    override_ = MinMax{mini, maxi};
}

MinMax Asig::get_min_and_max(bool real) {
    check_alive();
    if (pending_) {
        // The samples past the last whole block have no stored summary: read them (one unit)
        // if the file can give them now.
        const std::size_t n = data_->size();
        // The division rounds down to the start of the last partial block; when n is a multiple of
        // BLOCK the span is empty.
        const PendingSamples::Span tail{n / PendingSamples::BLOCK * PendingSamples::BLOCK, n};
        load_readable(std::span(&tail, 1));
    }
    // Tested again because load_readable() may have brought the last samples and ended loading.
    if (pending_) {
        // What is known so far; taken again once every sample is there.
        const PendingSamples::Range known = pending_->known_range(std::as_const(*data_).span());
        min_ = known.r.empty() ? kNaN : known.r.mn;
        max_ = known.r.empty() ? kNaN : known.r.mx;
        tainted_ = true;
    } else if (tainted_) {
        override_.reset();
        const std::span<const double> samples = std::as_const(*data_).span();
        const bool summary_current =
            summary_ && summary_generation_ == generation_ && summary_->size() == samples.size();
        // An empty signal takes the other branch, where nan_min_max() throws and tainted_ stays
        // set.
        if (summary_current && !samples.empty()) {
            // The summary answers for every sample at once, exactly as a scan would.
            const MinMaxNan all = summary_->query(samples, 0, samples.size());
            min_ = all.empty() ? kNaN : all.mn;
            max_ = all.empty() ? kNaN : all.mx;
        } else {
            const MinMax mm = nan_min_max(samples);
            min_ = mm.min;
            max_ = mm.max;
        }
        tainted_ = false;
    }
    // A comparison takes precedence over the display override. The other signal gives its cached
    // range, since asking it to compute one would recurse without end if the two referred to each
    // other. Own {1, 5} and other {0, 4} give {0, 5}.
    if (const SignalPtr other = cmp_obj()) {
        const MinMax o = other->cached_min_max();
        // Like min()/max() of two values: this signal's NaN wins, the other's NaN is ignored.
        return {o.min < min_ ? o.min : min_, o.max > max_ ? o.max : max_};
    }
    if (!real && override_) {
        return *override_;
    }
    return {min_, max_};
}

SampleBufferPtr Asig::resampled_samples(std::int64_t nbstepsnew) const {
    const std::span<const double> samples = get_data();
    // Checked after get_data(), because reading the remaining samples may be what reveals the
    // loss.
    require_samples_kept();
    return interpolate(samples, nbstepsnew);
}

void Asig::resample_data(const SamplePeriod& newperiod, std::int64_t nbstepsnew,
                         const ResampledSamples& prepared) {
    const auto found = prepared.find(this);
    // Prepared samples are used only when their count is exactly the one asked for; otherwise they
    // are made here. This happens before the period changes, so an exception leaves period and
    // samples as they were.
    SampleBufferPtr fresh = found != prepared.end() && found->second &&
                                    static_cast<std::int64_t>(found->second->size()) == nbstepsnew
                                ? found->second
                                : resampled_samples(nbstepsnew);
    set_period(newperiod);
    data_ = std::move(fresh);
    // Prepared samples may have replaced data_ while the old ones were still loading; that load
    // has to end with them.
    pending_.reset();
    taint();
}

// {1, 2, 3, 4} shifted by 1 gives {0, 1, 2, 3}, and by -1 gives {2, 3, 4, 0}.
void Asig::shift(std::int64_t nbsteps) {
    prepare_change();
    const std::span<double> s = get_data();
    const auto n = static_cast<std::int64_t>(s.size());
    if (nbsteps == 0) {
        return;
    }
    double* p = s.data();
    // Handles shifts of the full length or more, so the sizes below stay positive. It also catches
    // the smallest std::int64_t, whose negation would overflow. The moves that follow use memmove
    // because source and target overlap.
    if (nbsteps >= n || nbsteps <= -n) {
        std::fill(p, p + n, 0.0);
    } else if (nbsteps > 0) {
        std::memmove(p + nbsteps, p, static_cast<std::size_t>(n - nbsteps) * sizeof(double));
        std::fill(p, p + nbsteps, 0.0);
    } else {
        const std::int64_t k = -nbsteps;
        std::memmove(p, p + k, static_cast<std::size_t>(n - k) * sizeof(double));
        std::fill(p + n - k, p + n, 0.0);
    }
    samples_changed();
    update();
}

void Asig::taint() {
    samples_changed();
    AbstractSignal::taint();
}

const MinMaxSummary& Asig::minmax_summary() const {
    // Loading comes first because finish_loading() may supply a current summary, which saves
    // building one. The returned reference holds until summary_ is replaced or the signal is
    // destroyed.
    const std::span<const double> samples = get_data();
    if (!summary_ || summary_generation_ != generation_ || summary_->size() != samples.size()) {
        summary_.reset(); // free the old one before building the new one
        summary_ = std::make_shared<const MinMaxSummary>(samples);
        summary_generation_ = generation_;
    }
    return *summary_;
}

bool Asig::adopt_minmax_summary(std::shared_ptr<const MinMaxSummary> summary) {
    // get_data() may itself set summary_ when it ends loading; running it before the assignment
    // lets the adopted summary win.
    if (!summary || summary->size() != get_data().size()) {
        return false;
    }
    summary_ = std::move(summary);
    summary_generation_ = generation_;
    return true;
}

const SumSummary& Asig::sum_summary() const {
    const std::span<const double> samples = get_data();
    // The sums keep their own generation because they and the min/max summary are built at
    // different times.
    if (!sums_ || sums_generation_ != generation_ || sums_->size() != samples.size()) {
        sums_.reset();
        sums_ = std::make_shared<const SumSummary>(samples);
        sums_generation_ = generation_;
    }
    return *sums_;
}

bool Asig::sync_outside_writes() {
    if (destroyed() || !data_ || pending_) {
        return false; // while loading, nobody outside has been given the samples
    }
    const bool held_elsewhere = data_.use_count() > 1 || data_->adopted();
    if (!handed_out_ && !held_elsewhere) {
        return false;
    }
    // Once nobody else holds the buffer, no write can come from outside any more.
    handed_out_ = held_elsewhere;
    const std::span<const double> samples = std::as_const(*data_).span();
    const bool summary_current =
        summary_ && summary_generation_ == generation_ && summary_->size() == samples.size();
    bool stale = summary_current && !summary_->matches(samples);
    // A tainted range is skipped because it will be computed anew anyway. With a cached range of 1
    // to 5, an outside write of 9 makes the greatest sample 9 and the signal stale.
    if (!stale && !tainted_ && !samples.empty()) {
        const MinMaxNan all =
            summary_current ? summary_->query(samples, 0, samples.size()) : scan_minmax(samples);
        // NaN does not equal itself, so a signal without numbers is compared through isnan()
        // instead of ==.
        stale = all.empty() ? !(std::isnan(min_) && std::isnan(max_))
                            : !(all.mn == min_ && all.mx == max_);
    }
    if (stale) {
        taint();
    }
    return stale;
}

void Asig::destroy() {
    pending_.reset();
    summary_.reset();
    sums_.reset();
    // Gives up this signal's share of the buffer; other holders keep the samples. data_ is null
    // from here on, so members have to check that the signal is alive before using it.
    data_.reset();
    AbstractSignal::destroy();
}

} // namespace orv::model
