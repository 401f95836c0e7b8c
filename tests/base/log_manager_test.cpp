/*
 * Drives the log manager through its outputs: a console stream, a log file and a signal to the
 * GUI. A test fills LogOptions, constructs a LogManager from them, logs through orv::log::get and
 * reads back what arrived. Where a stream or file is read, the manager lives in an inner block, so
 * its destruction comes before the reading. GUI records are queued to a Window and reach its list
 * only when the test runs the event loop. The last test ends a whole process with the manager
 * still alive.
 */
#include "base/log_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "base/error_report.h"
#include "base/errors.h"
#include "base/gui_handler.h"
#include "base/log.h"
#include "base/log_format.h"
#include "base/settings.h"
#include "base/singleton.h"

#include <gtest/gtest.h>

namespace {

using orv::log::LogManager;
using orv::log::LogOptions;

// Everything written to a temporary stream, read back.
class TempStream {
public:
    // std::tmpfile gives a file that is removed when the destructor closes it. Declare the stream
    // before the manager that writes to it, so that it outlives that manager.
    TempStream()
        : file_(std::tmpfile()) {}
    ~TempStream() { std::fclose(file_); }
    std::FILE* get() { return file_; }
    std::string text() {
        // A stream that was just written must be flushed or repositioned before it is read. The
        // loop then takes pieces of up to 4096 bytes until fread returns 0, so the text may be of
        // any length.
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) {
            out.append(buf, n);
        }
        return out;
    }

private:
    std::FILE* file_;
};

std::string read_file(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing log shows up as a failed
    // comparison in the test that asked for it.
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll().toStdString();
}

TEST(LogManager, ConsoleLineFormat) {
    TempStream console;
    {
        LogOptions options;
        options.console = true;
        options.console_stream = console.get();
        LogManager manager(options);
        orv::log::get("container")->warn("name \"{}\" not found!", "x");
        orv::log::get("averyverylongloggername")->debug("deep");
        orv::log::get("io")->critical("gone");
    }
    // The name is padded to 12 columns and the level to 8: "container" gets three blanks before
    // the colon. A longer name, here 23 characters, is not cut and pushes the rest of its line to
    // the right.
    EXPECT_EQ(console.text(), "container   : WARNING  name \"x\" not found!\n"
                              "averyverylongloggername: DEBUG    deep\n"
                              "io          : CRITICAL gone\n");
}

TEST(LogManager, FileLineFormatAppendsInfoAndUp) {
    QTemporaryDir dir;
    const QString path = dir.filePath("run.log");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Text already in the file shows whether the manager appends: had it truncated the file,
        // this line would be gone from the match below.
        f.write("earlier line\n");
    }
    {
        LogOptions options;
        options.logfile = path;
        LogManager manager(options);
        EXPECT_EQ(manager.logfile(), path);
        orv::log::get("a")->debug("not in the file");
        orv::log::get("a")->info("Grüße {}", 1);
        orv::log::get("b")->error("bad");
    }
    const std::string text = read_file(path);
    // regex_match must cover the whole text, so a debug line that slipped into the file would fail
    // it. The time varies and is matched by shape only; unlike on the console, the logger's name
    // is not part of the line.
    const std::regex expected("earlier line\n"
                              "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3} INFO     Grüße 1\n"
                              "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3} ERROR    bad\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(LogManager, AsctimeIsLocalTimeWithMilliseconds) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 4 is May.
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 4;
    tm.tm_mday = 1;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 7;
    // A negative value lets mktime find out whether summer time applies on that day. With 0, a
    // zone that has summer time in May would come out an hour later.
    tm.tm_isdst = -1;
    const auto t =
        std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(42);
    EXPECT_EQ(orv::log::asctime(t), "2024-05-01 13:45:07,042");
}

TEST(LogManager, UnopenableLogFileFallsBackToHomeDefault) {
    // Log files are appended to, so a file left by an earlier run could satisfy the search below
    // without anything having been written now.
    QFile::remove(orv::log::default_logfile());
    TempStream console;
    {
        LogOptions options;
        options.console = true;
        options.console_stream = console.get();
        options.logfile = "/nonexistent-dir-of-orvalis/x/run.log";
        LogManager manager(options);
        EXPECT_EQ(manager.logfile(), orv::log::default_logfile());
        orv::log::get("t")->warn("after fallback");
    }
    EXPECT_EQ(orv::log::default_logfile(), QDir::homePath() + "/Orvalis.log");
    EXPECT_NE(read_file(orv::log::default_logfile()).find("WARNING  after fallback\n"),
              std::string::npos);
    // The failure was reported on the console.
    EXPECT_NE(console.text().find("cannot open log file /nonexistent-dir-of-orvalis/x/run.log"),
              std::string::npos)
        << console.text();
    // The fallback must not come with a half-made path: the manager may not create the missing
    // directory.
    EXPECT_FALSE(QDir("/nonexistent-dir-of-orvalis").exists());
    QFile::remove(orv::log::default_logfile());
}

TEST(LogManager, LogfilePreferenceBlankMeansNone) {
    for (const char* blank : {"", "   ", "\t"}) {
        orv::settings::set_logfile(blank);
        EXPECT_FALSE(orv::log::get_logfile().has_value()) << "'" << blank << "'";
    }
    // The path is cleaned on the way: the double slash collapses and "logs/.." cancels out, which
    // leaves /tmp/orv.log.
    orv::settings::set_logfile("/tmp//logs/../orv.log");
    EXPECT_EQ(orv::log::get_logfile(), QString("/tmp/orv.log"));
    // Clears the path set above, so that from_environment finds a blank preference and later tests
    // do not inherit it.
    orv::settings::set_logfile("");
    const LogManager manager(LogOptions::from_environment());
    EXPECT_FALSE(manager.logfile().has_value());
}

// Collects what the GUI handler hands over, on the thread that receives it.
struct Received {
    QString text;
    int level;
    QThread* thread;
};

// A stand-in message window: the GUI handler's records, queued to this object's thread.
struct Window {
    QObject receiver;
    std::vector<Received> got;

    // The returned function and the slot it connects both keep this pointer, so the Window must
    // stay in place and outlive the delivery of its records.
    std::function<void(orv::log::Qlogger&)> connector() {
        return [this](orv::log::Qlogger& q) {
            // Passing the receiver as context makes the slot run in the receiver's thread. The
            // queued type defers it even when the record is logged on that same thread, so nothing
            // arrives before events are processed.
            QObject::connect(
                &q, &orv::log::Qlogger::logsig, &receiver,
                [this](const QString& text, int level) {
                    got.push_back({text, level, QThread::currentThread()});
                },
                Qt::QueuedConnection);
        };
    }
};

TEST(LogManager, GuiHandlerGetsWarningsAndUpOnly) {
    Window window;
    auto& got = window.got;
    LogOptions options;
    options.gui = true;
    options.connect_window = window.connector();
    LogManager manager(options);
    ASSERT_NE(manager.qlogger(), nullptr);
    orv::log::get("x")->debug("d");
    orv::log::get("x")->info("i");
    orv::log::get("x")->warn("w");
    orv::log::get("x")->error("e");
    // The four calls above have only posted their records; this delivers them.
    QCoreApplication::processEvents();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "w");
    EXPECT_EQ(got[0].level, 30);
    EXPECT_EQ(got[1].text, "e");
    EXPECT_EQ(got[1].level, 40);
}

TEST(LogManager, RecordsFromAWorkerThreadArriveOnTheGuiThread) {
    Window window;
    auto& got = window.got;
    LogOptions options;
    options.gui = true;
    options.connect_window = window.connector();
    LogManager manager(options);
    std::thread worker([] { orv::log::get("worker")->warn("from the worker"); });
    // Joining first makes sure that the record has been logged, so the empty list checked next
    // means it is waiting in the queue, not that the worker is late.
    worker.join();
    EXPECT_TRUE(got.empty()); // nothing touched from the worker itself
    QCoreApplication::processEvents();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "from the worker");
    EXPECT_EQ(got[0].thread, QCoreApplication::instance()->thread());
}

// Kept out of line so that it has a stack frame of its own, whose name the traceback test looks
// for.
[[gnu::noinline]] void fail_deep() {
    throw orv::ValueError("bad value 3");
}

TEST(LogManager, ErrorReportFollowsTheMessageInEveryOutput) {
    QTemporaryDir dir;
    TempStream console;
    Window window;
    auto& got = window.got;
    LogOptions options;
    options.console = true;
    options.console_stream = console.get();
    options.logfile = dir.filePath("e.log");
    options.gui = true;
    options.connect_window = window.connector();
    {
        LogManager manager(options);
        try {
            fail_deep();
        } catch (const std::exception& e) {
            orv::log::exception(orv::log::get("plugin"), orv::log::Level::Error, "plugin failed",
                                e);
        }
        // A plain record right after the exception shows that the report belongs to one record and
        // does not carry over to the next.
        orv::log::get("plugin")->error("plain");
        QCoreApplication::processEvents();
    }
    const std::string out = console.text();
    // rfind with position 0 can match only at the start, so this demands that the output begins
    // with the message and the traceback heading.
    EXPECT_EQ(
        out.rfind("plugin      : ERROR    plugin failed\nTraceback (most recent call last):\n", 0),
        0u)
        << out;
    EXPECT_NE(out.find("fail_deep"), std::string::npos) << out;
    EXPECT_NE(out.find("\nValueError: bad value 3\nplugin      : ERROR    plain\n"),
              std::string::npos)
        << out;
    EXPECT_NE(read_file(dir.filePath("e.log")).find("ValueError: bad value 3\n"),
              std::string::npos);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].text.startsWith("plugin failed\nTraceback (most recent call last):\n"));
    // The GUI text ends with the error itself, without the line break that ends it on the console.
    EXPECT_TRUE(got[0].text.endsWith("\nValueError: bad value 3"));
    EXPECT_EQ(got[1].text, "plain");
}

} // namespace

namespace {

// Runs at exit between the destruction of statics made after it was registered and those made
// before: it reuses freed memory, so that anything torn down later that still reads freed
// logging objects crashes instead of reading stale bytes by luck.
// The blocks are kept (never freed) so that nothing is handed out again; reachable from here, so
// a leak checker does not count them.
void* volatile scribbled[8 * ((1024 - 16) / 8 + 1)];

void scribble_over_freed_memory() {
    std::size_t n = 0;
    // Sizes 16, 24 and so on up to 1024 make 127 steps of eight blocks, so n ends at 1016, exactly
    // the length of the array. Change these bounds and the array size together.
    for (std::size_t size = 16; size <= 1024; size += 8) {
        for (int i = 0; i < 8; ++i) {
            auto* block = static_cast<unsigned char*>(std::malloc(size));
            std::memset(block, 0xa5, size);
            scribbled[n++] = block;
        }
    }
}

// The program's log manager is a Singleton that lives until the process ends; tearing it down
// at exit must not touch outputs that were already destroyed. Run in a fresh process so that
// the log manager is, as in the program, the first to reach the outputs.
TEST(LogManagerDeathTest, ProgramEndsCleanlyWithTheLogManagerAlive) {
    // The threadsafe style runs the test binary anew for the child instead of continuing in a
    // forked copy, which provides the fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit handlers and static destructors run in reverse order of registration, so the scribbler,
    // registered first, runs after the destructors of statics built later in the block. The
    // expected text is searched in the child's stderr, where the console output goes when no
    // stream is set.
    EXPECT_EXIT(
        {
            std::atexit(scribble_over_freed_memory);
            LogOptions options;
            options.console = true;
            orv::Singleton<LogManager>::instance(std::move(options));
            orv::log::get("test")->info("a line");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "a line");
}

} // namespace
