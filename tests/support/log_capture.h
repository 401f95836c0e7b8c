#pragma once
// Records every log record while alive, so tests can check what was logged.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"

namespace orv::test {

struct LogRecord {
    std::string logger;
    log::Level level;
    std::string message;
    // The error report the record carries (orv::log::exception), or empty.
    std::string error = {};
    // The report the message window shows for it (a shorter one where one was given).
    std::string window_error = {};
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    // Messages logged at exactly this level.
    std::vector<std::string> messages(log::Level level) const;
    bool contains(log::Level level, const std::string& message) const;
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

} // namespace orv::test
