// libFuzzer target of the CSV reader opened before it is read (formats/csv_stream.h): the same
// bytes read whole and read in order while shown, to the end at once and in the background
// pass's turns, must agree. Either both fail (a stream that cannot read its rest logs an error
// and shows it missing, which counts as failing), or both give the same signals: kinds, names,
// status, period, length, origins, samples bit for bit, transitions, and the same warnings.
// Every input of more than eight bytes is read that way (a tiny deferral), with few rows at once
// and short stretches, so that the stream's decisions and its turns are exercised; whole reads
// go through two threads from 16 bytes on. Any disagreement aborts, naming it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "base/errors.h"
#include "base/log.h"
#include "formats/csv_reader.h"
#include "formats/deferred_reading.h"
#include "fuzz_file.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/signal_container.h"

// Undefined behaviour is a finding, not a line in the output.
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

namespace {

using orv::model::SignalContainer;

// The warnings and errors logged while it lives, as the message window gets them.
class Logged : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> warnings;
    bool error = false;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        const orv::log::Level level = orv::log::from_spdlog(msg.level);
        if (level >= orv::log::Level::Warning) {
            warnings.emplace_back(msg.payload.data(), msg.payload.size());
        }
        error = error || level >= orv::log::Level::Error;
    }
    void flush_() override {}
};

struct Outcome {
    std::optional<std::string> failure; // the error, or that the rest could not be read
    SignalContainer signals;
    std::vector<std::string> warnings;
};

[[noreturn]] void disagree(const std::string& what) {
    std::fprintf(stderr, "stream and whole read disagree: %s\n", what.c_str());
    std::abort();
}

enum class Drive { Whole, ToTheEnd, InTurns };

Outcome read(const std::string& path, Drive drive, const orv::formats::CsvReadOptions& options) {
    auto logged = std::make_shared<Logged>();
    orv::log::outputs()->add_sink(logged);
    Outcome out;
    orv::formats::set_deferred_samples(drive == Drive::Whole ? std::nullopt
                                                             : std::optional<std::size_t>(1));
    try {
        orv::formats::read_csv_file_with(path, out.signals, {}, options);
        if (drive == Drive::InTurns) {
            // The background pass's way: every signal reads a little in turn, and the signals
            // the file gives anew are taken between turns.
            for (int turn = 0; turn < 1'000'000 && out.signals.loading_file(); ++turn) {
                out.signals.adopt_loading_signals();
                for (const auto& sig : out.signals) {
                    (void)sig->load_more(3);
                }
            }
            if (out.signals.loading_file()) {
                disagree("a million turns of the background pass did not read the file");
            }
        }
        out.signals.finish_loading();
    } catch (const orv::Error& e) {
        out.failure = e.what();
    }
    orv::formats::set_deferred_samples(std::nullopt);
    orv::log::outputs()->remove_sink(logged);
    if (!out.failure && logged->error) {
        out.failure = "the rest of the file could not be read";
    }
    out.warnings = logged->warnings;
    return out;
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void compare(const Outcome& got, const Outcome& whole, const char* how) {
    const std::string in = std::string(" (") + how + ")";
    if (got.failure.has_value() != whole.failure.has_value()) {
        disagree((whole.failure ? "the whole read fails: " + *whole.failure
                                : "the stream fails: " + *got.failure) +
                 in);
    }
    if (whole.failure) {
        return;
    }
    const SignalContainer& g = got.signals;
    const SignalContainer& w = whole.signals;
    if (g.period().repr() != w.period().repr() || !(g.period() == w.period())) {
        disagree("period " + g.period().repr() + " != " + w.period().repr() + in);
    }
    if (g.nbsteps() != w.nbsteps() || g.size() != w.size()) {
        disagree("length or number of signals" + in);
    }
    for (std::size_t i = 0; i < w.size(); ++i) {
        const auto& gs = *g.at(static_cast<std::int64_t>(i));
        const auto& ws = *w.at(static_cast<std::int64_t>(i));
        const std::string where = "signal " + ws.name() + in;
        if (gs.name() != ws.name() || gs.isdigital() != ws.isdigital() ||
            gs.isstatus() != ws.isstatus() || !(gs.period() == ws.period()) ||
            gs.nbsteps() != ws.nbsteps() || !(gs.info().get_origin() == ws.info().get_origin())) {
            disagree("name, kind, status, period, length or origin of " + where);
        }
        if (ws.isdigital()) {
            const auto& gt = static_cast<const orv::model::Bsig&>(gs).get_data();
            const auto& wt = static_cast<const orv::model::Bsig&>(ws).get_data();
            if (gt.size() != wt.size()) {
                disagree("number of transitions of " + where);
            }
            for (std::size_t k = 0; k < wt.size(); ++k) {
                if (gt[k].step != wt[k].step || !gt[k].value.same_as(wt[k].value)) {
                    disagree("transition " + std::to_string(k) + " of " + where);
                }
            }
        } else {
            const auto gv = static_cast<const orv::model::Asig&>(gs).get_data();
            const auto wv = static_cast<const orv::model::Asig&>(ws).get_data();
            if (gv.size() != wv.size()) {
                disagree("number of samples of " + where);
            }
            for (std::size_t k = 0; k < wv.size(); ++k) {
                if (!same_bits(gv[k], wv[k])) {
                    disagree("sample " + std::to_string(k) + " of " + where);
                }
            }
        }
    }
    if (got.warnings != whole.warnings) {
        disagree("warnings" + in);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = orv::fuzz::write_input(data, size, ".csv");
    orv::formats::CsvReadOptions options;
    options.split_bytes = 16;
    // A few rows at once and short stretches, varied with the input's length.
    options.stream_first_rows = 1 + size % 7;
    options.stream_batch_bytes = 1 + size % 61;
    const Outcome whole = read(path, Drive::Whole, options);
    compare(read(path, Drive::ToTheEnd, options), whole, "read to the end");
    compare(read(path, Drive::InTurns, options), whole, "read in turns");
    return 0;
}
