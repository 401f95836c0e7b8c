// Python's logging in the embedded interpreter reaches the application's log outputs.
#include "scripting/python_logging.h"

#include "python_fixture.h"
#include "scripting/script_runner.h"
#include "support/log_capture.h"

namespace orv::scripting {
namespace {

using test::PythonObjectTest;

class PythonLoggingTest : public PythonObjectTest {
protected:
    // A Python error leaves run_source as a C++ exception, so a broken script fails the test
    // instead of just logging nothing.
    void run(const std::string& source) { run_source(source, builtins_namespace(), py::dict()); }
    orv::test::LogCapture log_;
};

// A number between two standard levels takes the lower one: 25 lies between INFO (20) and WARNING
// (30) and becomes Info, 45 becomes Error. Below DEBUG (10), 5 still becomes Debug. The low cases
// also need the logger's effective level to be 5 or less, or Python would drop them before any
// handler runs.
TEST_F(PythonLoggingTest, RecordsKeepTheirLoggerAndMapTheirLevel) {
    const struct {
        const char* call;
        log::Level level;
    } cases[] = {
        {"logging.getLogger('plugin').debug('m %s', 1)", log::Level::Debug},
        {"logging.getLogger('plugin').info('m %s', 1)", log::Level::Info},
        {"logging.getLogger('plugin').warning('m %s', 1)", log::Level::Warning},
        {"logging.getLogger('plugin').error('m %s', 1)", log::Level::Error},
        {"logging.getLogger('plugin').critical('m %s', 1)", log::Level::Critical},
        {"logging.getLogger('plugin').log(5, 'm %s', 1)", log::Level::Debug},
        {"logging.getLogger('plugin').log(25, 'm %s', 1)", log::Level::Info},
        {"logging.getLogger('plugin').log(45, 'm %s', 1)", log::Level::Error},
        {"logging.getLogger('plugin').log(60, 'm %s', 1)", log::Level::Critical},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // One capture serves all cases, so the record of the previous case must go before the
        // count is checked.
        log_.clear();
        run(std::string("import logging\n") + c.call + "\n");
        const auto records = log_.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].logger, "plugin");
        EXPECT_EQ(records[0].level, c.level);
        EXPECT_EQ(records[0].message, "m 1");
        EXPECT_EQ(records[0].error, "");
    }
}

TEST_F(PythonLoggingTest, RootLoggerIsTheApplicationsRoot) {
    run("import logging\nlogging.warning('from a script')\n");
    const auto records = log_.records();
    ASSERT_EQ(records.size(), 1u);
    // Python's root logger has a name of its own in Python; here its record is expected under what
    // log::get_login() returns.
    EXPECT_EQ(records[0].logger, log::get_login());
    EXPECT_EQ(records[0].level, log::Level::Warning);
}

// exception() logs at ERROR with the active exception, and stack_info adds the call stack without
// one. Both texts must land in the error field, leaving the message as the script wrote it.
TEST_F(PythonLoggingTest, ExceptionsAndStacksAreTheRecordsReport) {
    run(R"(
import logging
try:
    1 / 0
except ZeroDivisionError:
    logging.getLogger('reader').exception('cannot read')
logging.getLogger('reader').info('here', stack_info=True)
)");
    const auto records = log_.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, log::Level::Error);
    EXPECT_EQ(records[0].message, "cannot read");
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(records[0].error.rfind("Traceback (most recent call last):", 0), 0u)
        << records[0].error;
    EXPECT_NE(records[0].error.find("ZeroDivisionError: division by zero"), std::string::npos);
    EXPECT_NE(records[1].error.find("Stack (most recent call last):"), std::string::npos)
        << records[1].error;
}

// Each handler would pass the record on, so a second one would show as "once" appearing twice in
// the compared list.
TEST_F(PythonLoggingTest, RoutingTwiceAddsOneHandler) {
    route_python_logging();
    route_python_logging();
    run("import logging\nlogging.getLogger('x').error('once')\n");
    EXPECT_EQ(log_.messages(log::Level::Error), std::vector<std::string>{"once"});
}

} // namespace
} // namespace orv::scripting
