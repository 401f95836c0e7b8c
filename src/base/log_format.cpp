/*
 * Renders a log record as one of three line styles and adds the error report attached to the
 * current thread. format() must therefore run on the thread that logged, while its AttachedError
 * is alive. The window style asks for the short report, the others for the whole one.
 */
#include "base/log_format.h"

#include <chrono>
#include <ctime>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "base/log.h"

namespace orv::log {

std::string asctime(spdlog::log_clock::time_point time) {
    const auto since_epoch = time.time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - secs).count();
    std::time_t t = static_cast<std::time_t>(secs.count());
    // The casts round towards zero: -1250 ms gives -1 s and -250 ms, which becomes -2 s and 750
    // ms.
    if (millis < 0) { // times before 1970
        millis += 1000;
        t -= 1;
    }
    std::tm local{};
    ::localtime_r(&t, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    return fmt::format("{},{:03d}", date, static_cast<int>(millis));
}

void LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    const std::string_view message(msg.payload.data(), msg.payload.size());
    const char* level = level_name(from_spdlog(msg.level));
    auto out = std::back_inserter(dest);
    switch (style_) {
    case LineStyle::Console:
        // The widths pad but do not cut: a name longer than 12 characters shifts the rest of its
        // line.
        fmt::format_to(out, "{:<12}: {:<8} {}",
                       std::string_view(msg.logger_name.data(), msg.logger_name.size()), level,
                       message);
        break;
    case LineStyle::File:
        fmt::format_to(out, "{} {:<8} {}", asctime(msg.time), level, message);
        break;
    case LineStyle::Message:
        fmt::format_to(out, "{}", message);
        break;
    }
    const std::string* report =
        style_ == LineStyle::Message ? attached_window_error() : attached_error();
    if (report != nullptr && !report->empty()) {
        // Starts the report on a new line without leaving a blank one after a message that already
        // ends with a line break.
        if (dest.size() == 0 || dest[dest.size() - 1] != '\n') {
            dest.push_back('\n');
        }
        fmt::format_to(out, "{}", *report);
    }
    if (newline_) {
        dest.push_back('\n');
    }
}

std::unique_ptr<spdlog::formatter> LineFormatter::clone() const {
    return std::make_unique<LineFormatter>(style_, newline_);
}

} // namespace orv::log
