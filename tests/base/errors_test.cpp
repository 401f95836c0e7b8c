/*
 * Checks the texts the error types build from their kind name and message, and that a KeyError
 * caught through a LookupError reference still reports its own kind rather than that of the base.
 */
#include "base/errors.h"

#include <gtest/gtest.h>

namespace {

TEST(Errors, KindNamesShowInUserTexts) {
    EXPECT_EQ(orv::ValueError("bad").kind_and_message(), "ValueError bad");
    EXPECT_EQ(orv::IndexError("out").kind_and_message(), "IndexError out");
    EXPECT_EQ(orv::ZeroDivisionError("x").kind_and_message(), "ZeroDivisionError x");
    EXPECT_EQ(orv::TimeSequenceError("t").kind_and_message(), "TimeSequenceError t");
}

TEST(Errors, SignalErrorTextForm) {
    EXPECT_EQ(orv::SignalError("x").text(), "SignalError: x");
}

TEST(Errors, KeyErrorIsALookupError) {
    try {
        throw orv::KeyError("k");
    } catch (const orv::LookupError& e) {
        EXPECT_STREQ(e.kind(), "KeyError");
    }
}

} // namespace
