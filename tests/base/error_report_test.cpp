#include "base/error_report.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

// Calls of the program's own namespace, for the short report: outer() calls catcher(), which
// catches what raiser() raises below middle(). (The empty asm keeps the calls from becoming
// jumps, which would drop their frames.)
namespace orv::frames {
[[gnu::noinline]] void raiser() {
    throw IndexError("index 7 out of range");
}
[[gnu::noinline]] void middle() {
    raiser();
    asm volatile("");
}
[[gnu::noinline]] ErrorReport catcher() {
    try {
        middle();
        asm volatile("");
    } catch (...) {
        return describe_error(std::current_exception(), StackTrace::capture());
    }
    return {};
}
[[gnu::noinline]] ErrorReport outer() {
    ErrorReport report = catcher();
    asm volatile("");
    return report;
}
} // namespace orv::frames

namespace {

[[gnu::noinline]] void raise_index_error() {
    throw orv::IndexError("index 7 out of range");
}

TEST(ErrorReport, OwnErrorsCarryTheTraceOfWhereTheyWereRaised) {
    try {
        raise_index_error();
        FAIL();
    } catch (const orv::Error& e) {
        const orv::ErrorReport report = orv::describe_error(e);
        EXPECT_EQ(report.kind, "IndexError");
        EXPECT_EQ(report.message, "index 7 out of range");
        EXPECT_NE(report.trace.find("raise_index_error"), std::string::npos) << report.trace;
        const std::string text = report.text();
        EXPECT_EQ(text.rfind("Traceback (most recent call last):\n", 0), 0u);
        EXPECT_TRUE(text.ends_with("\nIndexError: index 7 out of range")) << text;
        // Outermost call first: the test body comes before the function that raised.
        EXPECT_LT(text.find("OwnErrorsCarryTheTraceOfWhereTheyWereRaised"),
                  text.find("raise_index_error"))
            << text;
    }
}

// The short report (the message window's for a file that cannot be read): kind and message
// first, then the program's own calls from the catching function to the raising one, named
// without parameters, with paths relative to the source tree.
TEST(ErrorReport, BriefTextShowsKindFirstThenOwnCallsFromCatcherToRaiser) {
    const orv::ErrorReport report = orv::frames::outer();
    const std::string brief = report.brief_text();
    EXPECT_EQ(
        brief.rfind("IndexError: index 7 out of range\nTraceback (most recent call last):\n", 0),
        0u)
        << brief;
    std::vector<std::string> functions;
    std::istringstream lines(brief);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        // Without debug information a call is only "  in <function>".
        if (line.starts_with("  in ")) {
            functions.push_back(line.substr(5));
            continue;
        }
        EXPECT_EQ(line.rfind("  File \"tests/base/error_report_test.cpp\", line ", 0), 0u) << line;
        functions.push_back(line.substr(line.rfind(", in ") + 5));
    }
    EXPECT_EQ(functions, (std::vector<std::string>{"orv::frames::catcher", "orv::frames::middle",
                                                   "orv::frames::raiser"}))
        << brief;
    // The log's report keeps every call, the test's own and outer() too.
    EXPECT_NE(report.text().find("orv::frames::outer"), std::string::npos);
    EXPECT_NE(report.text().find("BriefTextShowsKindFirst"), std::string::npos);
}

TEST(ErrorReport, ForeignErrorsUseTheirTypeAndTheFallbackTrace) {
    const auto error = std::make_exception_ptr(std::out_of_range("vector"));
    const orv::ErrorReport report = orv::describe_error(error, orv::StackTrace::capture());
    EXPECT_EQ(report.kind, "std::out_of_range");
    EXPECT_EQ(report.message, "vector");
    EXPECT_NE(report.trace.find("ForeignErrorsUseTheirTypeAndTheFallbackTrace"), std::string::npos)
        << report.trace;

    const orv::ErrorReport bare = orv::describe_error(std::make_exception_ptr(42));
    EXPECT_EQ(bare.kind, "int");
    EXPECT_NE(bare.text().find("(no call trace available)"), std::string::npos);
}

TEST(ErrorReport, ExcepthookLogsCriticalWithKindMessageAndTrace) {
    orv::test::LogCapture log;
    try {
        raise_index_error();
    } catch (...) {
        orv::my_excepthook(std::current_exception());
    }
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, orv::log::Level::Critical);
    EXPECT_EQ(records[0].logger, orv::log::get_login());
    EXPECT_EQ(records[0].message, "Uncaught exception IndexError: index 7 out of range");
    EXPECT_NE(records[0].error.find("raise_index_error"), std::string::npos);
    EXPECT_TRUE(records[0].error.ends_with("IndexError: index 7 out of range"));
}

TEST(ErrorReport, ReportIsOnlyAttachedToItsOwnRecord) {
    orv::test::LogCapture log;
    orv::log::exception(orv::log::get("x"), orv::log::Level::Warning, "with", orv::ValueError("v"));
    orv::log::get("x")->warn("without");
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].error.empty());
    EXPECT_TRUE(records[1].error.empty());
}

TEST(ErrorReport, CopiesOfAnErrorShareItsTrace) {
    const orv::ValueError original("v");
    const orv::ValueError copy = original; // NOLINT: the copy is the point
    EXPECT_FALSE(original.trace().empty());
    EXPECT_EQ(copy.trace().to_string(), original.trace().to_string());
}

} // namespace
