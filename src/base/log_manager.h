#pragma once
// The logging configurator. Making it configures the outputs of the logging service once:
// the console (development runs), the optional log file and the GUI handler that feeds the
// message window. The application makes the one instance through Singleton<LogManager> right
// after the Qt application object; tests make their own and destroy them again.

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include <spdlog/sinks/sink.h>

namespace orv::log {

class Qlogger;

// The configured log-file path, normalised, or nothing when the preference "logfile" is
// blank (or whitespace only).
std::optional<QString> get_logfile();
// "Orvalis.log" (the product name) in the user's home directory.
QString default_logfile();

struct LogOptions {
    // Console output on standard error: only in development runs.
    bool console = false;
    std::FILE* console_stream = stderr;
    // The log file to open; nothing for none.
    std::optional<QString> logfile;
    // Whether to add the GUI handler (when a Qt application object exists).
    bool gui = false;
    // Called once with the GUI handler's Qlogger: makes the message window and connects it.
    std::function<void(Qlogger&)> connect_window;

    // The options of the running application: console unless packaged, the preference
    // "logfile", the GUI handler when the Qt application object exists.
    static LogOptions from_environment();
};

class LogManager {
public:
    LogManager();
    explicit LogManager(LogOptions options);
    // Removes the outputs it added.
    ~LogManager();
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    // The log file actually written (after any fall-back), or nothing.
    const std::optional<QString>& logfile() const { return logfile_; }
    // The GUI handler's signal source, or nullptr without GUI handler.
    Qlogger* qlogger() const { return qlogger_; }

private:
    void add(const std::shared_ptr<spdlog::sinks::sink>& sink);
    void open_logfile(const QString& path);

    std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks_;
    std::optional<QString> logfile_;
    Qlogger* qlogger_ = nullptr;
};

} // namespace orv::log
