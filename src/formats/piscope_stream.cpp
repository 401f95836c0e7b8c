#include "formats/piscope_stream.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/log.h"
#include "base/physical_memory.h"
#include "formats/deferred_reading.h"
#include "formats/piscope_parser.h"
#include "formats/read_at.h"
#include "model/bsig.h"
#include "model/pending_samples.h"
#include "model/transition_source.h"

namespace orv::formats {

namespace {

// Bytes parsed at once when the file is opened, and at least and at most per stretch later.
constexpr std::uint64_t kFirstBytes = std::uint64_t(4) << 20;
constexpr std::uint64_t kMinBytes = std::uint64_t(1) << 20;
constexpr std::uint64_t kMaxBytes = std::uint64_t(16) << 20;
// The end of the file looked at for its last line.
constexpr std::size_t kTailBytes = std::size_t(64) << 10;

auto logger() {
    return log::get("piscope");
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' ||
           (c >= '\x1c' && c <= '\x1f');
}

class PiscopeStream {
public:
    PiscopeStream(std::string filename, std::unique_ptr<InputFile> file, std::int64_t nbsteps)
        : filename_(std::move(filename))
        , file_(std::move(file))
        , nbsteps_(nbsteps) {}

    // Parses on from where it stands: about `bytes` bytes, to a line end. False when a line
    // could not be read (the reading then ends there).
    bool parse(std::uint64_t bytes);
    bool complete() const { return parsed_ == file_->size(); }
    double fraction() const {
        return file_->size() == 0
                   ? 1.0
                   : static_cast<double>(parsed_) / static_cast<double>(file_->size());
    }
    // Parses about `steps` more steps' worth of lines.
    void parse_more(std::size_t steps) {
        const double per_step =
            lines_.data().last_time > 0
                ? static_cast<double>(parsed_) / static_cast<double>(lines_.data().last_time)
                : 16.0;
        const double want = static_cast<double>(steps) * per_step;
        parse(static_cast<std::uint64_t>(
            std::clamp(want, static_cast<double>(kMinBytes), static_cast<double>(kMaxBytes))));
    }
    void finish();
    const model::Transitions& known(std::size_t i) const { return lines_.data().transitions[i]; }
    std::int64_t known_until() const {
        // Lines at the last time read may follow; everything before it is known.
        return complete() ? nbsteps_ : lines_.data().last_time;
    }
    model::Transitions take(std::size_t i) { return std::move(lines_.data().transitions[i]); }
    const std::string& filename() const { return filename_; }

private:
    std::string filename_;
    std::unique_ptr<InputFile> file_;
    std::int64_t nbsteps_;
    std::uint64_t parsed_ = 0;
    PiscopeLines lines_;
};

bool PiscopeStream::parse(std::uint64_t bytes) {
    if (complete()) {
        return true;
    }
    const std::uint64_t size = file_->size();
    try {
        std::string text(static_cast<std::size_t>(std::min(bytes, size - parsed_)), '\0');
        text.resize(file_->read_at(text.data(), text.size(), parsed_));
        // Whole lines only, unless this is the end of the file (a line longer than the stretch
        // makes the stretch longer, as far as the memory allows).
        while (!text.empty() && parsed_ + text.size() < size &&
               text.find('\n') == std::string::npos) {
            const std::size_t had = text.size();
            require_memory(lines_.bytes() + 3.0 * static_cast<double>(had),
                           fmt::format("Reading line {} of the piscope file, longer than {},",
                                       lines_.lines() + 1, byte_size_text(double(had))));
            text.resize(had * 2);
            text.resize(had + file_->read_at(text.data() + had, had, parsed_ + had));
            if (text.size() == had) {
                break; // the file got shorter: what is read so far is all there is
            }
        }
        if (parsed_ + text.size() < size) {
            const std::size_t nl = text.rfind('\n');
            text.resize(nl == std::string::npos ? 0 : nl + 1);
        }
        if (text.empty()) {
            throw ValueError("the file changed while it was read");
        }
        lines_.set_held_bytes(static_cast<double>(text.size()));
        lines_.take(text, parsed_);
        parsed_ += text.size();
        return true;
    } catch (const ValueError& e) {
        // The level of what follows is not known: missing from there on (nothing is missing
        // when the last time read is the end).
        const std::int64_t last = lines_.data().last_time;
        const std::int64_t from = last < nbsteps_ ? last + 1 : nbsteps_;
        logger()->error("{}: {}; the signals have no level from time {} on", filename_, e.what(),
                        from);
        if (from < nbsteps_) {
            for (model::Transitions& t : lines_.data().transitions) {
                t.push_back({from, model::Level::nan()});
            }
        }
        parsed_ = size;
        return false;
    }
}

void PiscopeStream::finish() {
    model::PendingSamples::wait_for(
        filename_, [this] { return !complete(); }, [this] { return fraction(); },
        [this] { parse(kMaxBytes); });
}

// The transitions of input line i as the stream parses them.
class LineTransitions : public model::TransitionSource {
public:
    LineTransitions(std::shared_ptr<PiscopeStream> stream, std::size_t i)
        : stream_(std::move(stream))
        , line_(i) {}
    const model::Transitions& known() const override { return stream_->known(line_); }
    std::int64_t known_until() const override { return stream_->known_until(); }
    bool complete() const override { return stream_->complete(); }
    double fraction() const override { return stream_->fraction(); }
    bool advance(std::size_t steps) override {
        stream_->parse_more(steps);
        return stream_->complete();
    }
    model::Transitions finish() override {
        stream_->finish();
        return stream_->take(line_);
    }
    std::string describe() const override {
        return fmt::format("{}: signal {}", stream_->filename(), line_);
    }

private:
    std::shared_ptr<PiscopeStream> stream_;
    std::size_t line_;
};

// The time of the file's last data line, when the end of the file shows it.
std::optional<std::int64_t> last_time(const InputFile& file) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kTailBytes, file.size()));
    std::string tail(n, '\0');
    tail.resize(file.read_at(tail.data(), n, file.size() - n));
    std::size_t end = tail.size();
    while (end > 0 && is_blank(tail[end - 1])) {
        --end;
    }
    const std::size_t start = tail.find_last_of("\r\n", end == 0 ? 0 : end - 1);
    if (end == 0 || start == std::string::npos) {
        return std::nullopt; // no whole last line in the tail
    }
    try {
        return PiscopeParser::parse_line_word(
                   std::string_view(tail).substr(start + 1, end - start - 1))
            .first;
    } catch (const ValueError&) {
        return std::nullopt;
    }
}

} // namespace

bool open_piscope_stream(const std::string& filename, model::SignalContainer& all_sig,
                         const Progress& progress) {
    auto file = std::make_unique<InputFile>(filename);
    if (!defers_text_file(file->size())) {
        return false;
    }
    if (progress) {
        progress("reading piscope file", 0, 0, true);
    }
    const std::optional<std::int64_t> nbsteps = last_time(*file);
    if (!nbsteps) {
        return false;
    }
    auto stream = std::make_shared<PiscopeStream>(filename, std::move(file), *nbsteps);
    if (!stream->parse(kFirstBytes)) {
        return false; // a whole read reports what is wrong with the first lines
    }
    const model::SamplePeriod period(1, "us");
    model::SignalContainer result;
    result.set_period(period);
    for (std::size_t i = 0; i < PiscopeData::nb_signals; ++i) {
        auto sig = model::Bsig::create(*nbsteps, std::make_shared<LineTransitions>(stream, i),
                                       std::to_string(i), "", period, false);
        sig->set_origin(filename, "csv", static_cast<std::int64_t>(i));
        result.add_signal(std::move(sig));
    }
    all_sig.set_period(period);
    for (const model::SignalPtr& sig : result) {
        all_sig.add_signal(sig);
    }
    logger()->debug("{}: read from the start while shown", filename);
    return true;
}

} // namespace orv::formats
