#include "base/error_report.h"

#include <stdexcept>

#include "base/errors.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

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
