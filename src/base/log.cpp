/*
 * Hands out named loggers that share one distributing sink, and carries error reports to that
 * sink's formatters. get() keeps each logger in a map, so a name leads to the same object every
 * time, and root() is the logger named after the user. A report does not travel inside the record:
 * AttachedError puts pointers to it in thread-local variables, and formatters read them through
 * attached_error() and attached_window_error() while the record is written on the same thread.
 */
#include "base/log.h"

#include <mutex>
#include <unordered_map>

#include <pwd.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

namespace orv::log {

Level from_spdlog(spdlog::level::level_enum level) {
    switch (level) {
    case spdlog::level::trace:
    case spdlog::level::debug:
        return Level::Debug;
    case spdlog::level::info:
        return Level::Info;
    case spdlog::level::warn:
        return Level::Warning;
    case spdlog::level::err:
        return Level::Error;
    // Takes in both critical and off.
    default:
        return Level::Critical;
    }
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
    case Level::Debug:
        return spdlog::level::debug;
    case Level::Info:
        return spdlog::level::info;
    case Level::Warning:
        return spdlog::level::warn;
    case Level::Error:
        return spdlog::level::err;
    case Level::Critical:
        break;
    }
    return spdlog::level::critical;
}

const char* level_name(Level level) {
    switch (level) {
    case Level::Debug:
        return "DEBUG";
    case Level::Info:
        return "INFO";
    case Level::Warning:
        return "WARNING";
    case Level::Error:
        return "ERROR";
    case Level::Critical:
        break;
    }
    return "CRITICAL";
}

std::shared_ptr<spdlog::sinks::dist_sink_mt> outputs() {
    // Never destroyed: the log manager and late loggers still reach it while the program's
    // statics are torn down at exit, in an order nobody controls.
    static const auto* const sinks = new std::shared_ptr<spdlog::sinks::dist_sink_mt>(
        std::make_shared<spdlog::sinks::dist_sink_mt>());
    return *sinks;
}

namespace {

// The mutex and the map are function statics, built on first use, so that get() also works while
// other statics are being initialised.
std::mutex& loggers_mutex() {
    static std::mutex m;
    return m;
}

std::unordered_map<std::string, std::shared_ptr<spdlog::logger>>& loggers() {
    static std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> map;
    return map;
}

} // namespace

std::shared_ptr<spdlog::logger> get(const std::string& name) {
    // Held from the search to the insertion, or two threads could each make a logger for the same
    // name.
    std::lock_guard lock(loggers_mutex());
    auto& map = loggers();
    if (auto it = map.find(name); it != map.end()) {
        return it->second;
    }
    auto logger = std::make_shared<spdlog::logger>(name, outputs());
    logger->set_level(spdlog::level::trace); // no filter on the loggers: outputs filter
    // Warnings and worse are written out at once; lower levels may wait in a buffer.
    logger->flush_on(spdlog::level::warn);
    map.emplace(name, logger);
    return logger;
}

std::shared_ptr<spdlog::logger> root() {
    // The login name is looked up on the first call only.
    static const auto logger = get(get_login());
    return logger;
}

namespace {
// Not owned: they point to strings of whoever made the AttachedError. One pair per thread keeps a
// report away from records of other threads.
thread_local const std::string* current_error = nullptr;
thread_local const std::string* current_window_error = nullptr;
} // namespace

const std::string* attached_error() {
    return current_error;
}

const std::string* attached_window_error() {
    return current_window_error != nullptr ? current_window_error : current_error;
}

AttachedError::AttachedError(const std::string& report, const std::string* window_report)
    : previous_(current_error)
    , previous_window_(current_window_error) {
    current_error = &report;
    // Set even when null, so an inner report without a short form is not shown with the short form
    // of an outer one.
    current_window_error = window_report;
}

AttachedError::~AttachedError() {
    current_error = previous_;
    current_window_error = previous_window_;
}

std::string get_login() {
    // getlogin() can fail without a controlling terminal, for example in a service, so the account
    // of the effective user and then USER are tried.
    if (const char* name = ::getlogin(); name != nullptr && *name != '\0') {
        return name;
    }
    if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) {
        return pw->pw_name;
    }
    if (const char* user = ::getenv("USER"); user != nullptr) {
        return user;
    }
    return "root";
}

} // namespace orv::log
