/*
 * Keeps log messages in memory for tests to read. The sink is shared with the log outputs from the
 * constructor to the destructor, so a capture records what is logged during its own lifetime.
 * Queries work on a copy taken under the sink's mutex, so logging may go on meanwhile.
 */
#include "support/log_capture.h"

#include <algorithm>

#include <spdlog/sinks/base_sink.h>

namespace orv::test {

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<LogRecord> snapshot() {
        std::lock_guard lock(mutex_);
        return records_;
    }
    void reset() {
        std::lock_guard lock(mutex_);
        records_.clear();
    }

protected:
    // base_sink calls this with mutex_ already held, so locking it here would deadlock. Name and
    // payload are views that need not outlive the call, hence the copies; a null attachment is
    // stored as empty text.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        const std::string* error = log::attached_error();
        const std::string* window_error = log::attached_window_error();
        records_.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()),
                            log::from_spdlog(msg.level),
                            std::string(msg.payload.data(), msg.payload.size()),
                            error != nullptr ? *error : std::string(),
                            window_error != nullptr ? *window_error : std::string()});
    }
    void flush_() override {}

private:
    std::vector<LogRecord> records_;
};

LogCapture::LogCapture()
    : sink_(std::make_shared<Sink>()) {
    log::outputs()->add_sink(sink_);
}

LogCapture::~LogCapture() {
    log::outputs()->remove_sink(sink_);
}

std::vector<LogRecord> LogCapture::records() const {
    return sink_->snapshot();
}

std::vector<std::string> LogCapture::messages(log::Level level) const {
    std::vector<std::string> out;
    for (const auto& r : records()) {
        if (r.level == level) {
            out.push_back(r.message);
        }
    }
    return out;
}

bool LogCapture::contains(log::Level level, const std::string& message) const {
    const auto msgs = messages(level);
    return std::find(msgs.begin(), msgs.end(), message) != msgs.end();
}

void LogCapture::clear() {
    sink_->reset();
}

} // namespace orv::test
