#pragma once
// The error kinds of the application. Each kind carries one user-facing message; its kind name
// (as Python spells it) appears in texts shown to the user, e.g. "ValueError bad value".
// Every error records the call trace where it was made, for the error reports in the log.

#include <stdexcept>
#include <string>

#include "base/stack_trace.h"

namespace orv {

class Error : public std::runtime_error {
public:
    // Records the calls that led here (out of line, so the trace starts at the raising code).
    explicit Error(const std::string& message);
    // The kind's name, e.g. "ValueError".
    virtual const char* kind() const noexcept { return "Error"; }
    std::string message() const { return what(); }
    // The kind and the message separated by one blank: "ValueError bad value".
    std::string kind_and_message() const { return std::string(kind()) + " " + what(); }
    // The calls that led to the error.
    const StackTrace& trace() const { return trace_; }

private:
    StackTrace trace_;
};

#define ORV_ERROR_KIND(Name, Base)                                                                 \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char* kind() const noexcept override { return #Name; }                               \
    };

ORV_ERROR_KIND(ValueError, Error)
ORV_ERROR_KIND(TypeError, Error)
ORV_ERROR_KIND(IndexError, Error)
ORV_ERROR_KIND(LookupError, Error)
ORV_ERROR_KIND(KeyError, LookupError)
ORV_ERROR_KIND(NotImplementedError, Error)
ORV_ERROR_KIND(ZeroDivisionError, Error)
ORV_ERROR_KIND(OSError, Error)
// A time column whose steps are not equally spaced.
ORV_ERROR_KIND(TimeSequenceError, Error)
// The user stopped a long operation (Cancel in a progress dialog).
ORV_ERROR_KIND(CancelledError, Error)

#undef ORV_ERROR_KIND

// The application's own error with one message for the user. Its text form is
// "SignalError: <message>".
class SignalError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "SignalError"; }
    std::string text() const { return std::string("SignalError: ") + what(); }
};

} // namespace orv
