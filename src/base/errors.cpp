/*
 * Records the call trace while an Error is constructed; noinline keeps the constructor a frame of
 * its own.
 */
#include "base/errors.h"

namespace orv {

[[gnu::noinline]] Error::Error(const std::string& message)
    : std::runtime_error(message)
    , trace_(StackTrace::capture(1)) {}

} // namespace orv
