#pragma once
// The line formats of the log outputs:
//   console  "%(name)-12s: %(levelname)-8s %(message)s"
//   file     "%(asctime)s %(levelname)-8s %(message)s", asctime as "2024-05-01 13:45:07,042"
//            in local time
//   message  the message alone (the message window)
// A record that carries an error report (orv::log::exception) gets the report on the lines
// below its message; the message window gets the short report when the record has one.

#include <memory>
#include <string>

#include <spdlog/formatter.h>

namespace orv::log {

enum class LineStyle { Console, File, Message };

class LineFormatter : public spdlog::formatter {
public:
    // `newline`: whether each record ends with a line break (stream outputs do, the message
    // window does not).
    explicit LineFormatter(LineStyle style, bool newline = true)
        : style_(style)
        , newline_(newline) {}

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

private:
    LineStyle style_;
    bool newline_;
};

// The record's local time as "YYYY-MM-DD HH:MM:SS,mmm".
std::string asctime(spdlog::log_clock::time_point time);

} // namespace orv::log
