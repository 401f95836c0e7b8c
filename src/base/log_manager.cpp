/*
 * Builds the log outputs from a LogOptions and connects them to the shared distributing sink for
 * as long as the LogManager lives. Each output gets its own format and lowest level: debug for the
 * console, info for the file, warning for the window. add() notes each sink in sinks_ as well as
 * in outputs(), and the destructor uses that list to take out just these sinks. A log file that
 * cannot be opened leads to a warning and a second try in the home directory, not to an error for
 * the caller.
 */
#include "base/log_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <spdlog/common.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "base/gui_handler.h"
#include "base/log.h"
#include "base/log_format.h"
#include "base/product.h"
#include "base/settings.h"
#include "base/system.h"

namespace orv::log {

std::optional<QString> get_logfile() {
    const QString path = settings::logfile();
    // Trimming serves the test only; the path returned keeps its blanks.
    if (path.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return QDir::cleanPath(path);
}

QString default_logfile() {
    return QDir::cleanPath(QDir::homePath() +
                           QStringLiteral("/%1.log").arg(product::application_name));
}

LogOptions LogOptions::from_environment() {
    LogOptions options;
    options.console = !is_frozen();
    // A blank preference means no log file at all: the fall-back is used only after a failed
    // opening.
    options.logfile = get_logfile();
    options.gui = QCoreApplication::instance() != nullptr;
    return options;
}

LogManager::LogManager()
    : LogManager(LogOptions::from_environment()) {}

// The console comes first, so that warnings from open_logfile() already have an output to go to.
LogManager::LogManager(LogOptions options) {
    if (options.console) {
        auto console =
            std::make_shared<spdlog::sinks::stdout_sink_base<spdlog::details::console_mutex>>(
                options.console_stream);
        console->set_formatter(std::make_unique<LineFormatter>(LineStyle::Console));
        console->set_level(spdlog::level::debug);
        add(console);
    }
    if (options.logfile) {
        open_logfile(*options.logfile);
    }
    if (options.gui) {
        auto gui = std::make_shared<GuiHandler>();
        gui->set_level(spdlog::level::warn);
        // Owned by the handler, which sinks_ keeps alive as long as this manager.
        qlogger_ = &gui->qlogger();
        // Connected before the sink is added, so no record is emitted before the window listens.
        if (options.connect_window) {
            options.connect_window(*qlogger_);
        }
        add(gui);
    }
}

LogManager::~LogManager() {
    for (const auto& sink : sinks_) {
        sink->flush();
        // The shared outputs are never destroyed and would go on writing to these sinks.
        outputs()->remove_sink(sink);
    }
}

void LogManager::add(const std::shared_ptr<spdlog::sinks::sink>& sink) {
    sinks_.push_back(sink);
    outputs()->add_sink(sink);
}

namespace {

// Opens a log file for appending, or throws with the reason. The folder must exist: a log
// file is never a reason to create folders.
std::shared_ptr<spdlog::sinks::sink> open_file_sink(const QString& path) {
    const QFileInfo info(path);
    // Checked before the sink is made, because spdlog creates missing folders itself.
    if (!info.dir().exists()) {
        throw spdlog::spdlog_ex("No such file or directory: '" + path.toStdString() + "'");
    }
    if (info.isDir()) {
        throw spdlog::spdlog_ex("Is a directory: '" + path.toStdString() + "'");
    }
    // False means not to truncate: earlier runs stay in the file.
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(
        QFile::encodeName(path).toStdString(), false);
    sink->set_formatter(std::make_unique<LineFormatter>(LineStyle::File));
    sink->set_level(spdlog::level::info);
    return sink;
}

} // namespace

void LogManager::open_logfile(const QString& path) {
    try {
        add(open_file_sink(path));
        // Reached only when the file was opened, so logfile() never names one that failed.
        logfile_ = path;
        return;
    } catch (const std::exception& e) {
        root()->warn("cannot open log file {}: {}", path.toStdString(), e.what());
    }
    const QString fallback = default_logfile();
    try {
        add(open_file_sink(fallback));
        logfile_ = fallback;
    } catch (const std::exception& e) {
        // With both files failed, logfile_ stays empty and logging goes on with the other outputs.
        root()->warn("cannot open log file {}: {}", fallback.toStdString(), e.what());
    }
}

} // namespace orv::log
