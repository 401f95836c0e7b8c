#pragma once
// Named loggers of the one process-wide logging service. Every logger passes records of every
// level to the shared outputs; each output (console, log file, message window) filters by its
// own level. Use: orv::log::get("container")->warn("name \"{}\" not found!", name);

#include <memory>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>

namespace orv::log {

// The five levels with their numbers.
enum class Level : int { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

Level from_spdlog(spdlog::level::level_enum level);
spdlog::level::level_enum to_spdlog(Level level);
// "DEBUG", "INFO", "WARNING", "ERROR" or "CRITICAL".
const char* level_name(Level level);

// The logger of the given name, made on first use; it writes to the shared outputs.
std::shared_ptr<spdlog::logger> get(const std::string& name);

// The root logger: named after the login name of the current user.
std::shared_ptr<spdlog::logger> root();

// The outputs every logger writes to. Outputs are added once, at start-up.
std::shared_ptr<spdlog::sinks::dist_sink_mt> outputs();

// The operating-system login name of the current user.
std::string get_login();

// The error report carried by the record being logged on this thread, or nullptr. Outputs
// write it below the record's message (see orv::log::exception in base/error_report.h).
const std::string* attached_error();
// The report the message window shows for that record: a shorter one when one was given,
// otherwise the same as attached_error().
const std::string* attached_window_error();

// While alive, records logged on this thread carry the given error report (and, when given, the
// shorter one for the message window).
class AttachedError {
public:
    explicit AttachedError(const std::string& report, const std::string* window_report = nullptr);
    ~AttachedError();
    AttachedError(const AttachedError&) = delete;
    AttachedError& operator=(const AttachedError&) = delete;

private:
    const std::string* previous_;
    const std::string* previous_window_;
};

} // namespace orv::log
