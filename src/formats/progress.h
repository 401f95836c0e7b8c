#pragma once
// The progress callback every reader takes: (message, current, total, process-events flag).
// Readers call it from the calling thread only, and only every so often (throttled), so that a
// progress bar moves smoothly without costing measurable time.
//
// It is also where a read is stopped: the callback may throw (CancelledError when the user
// cancelled the read). So a reader calls it only where an error can pass: on the reading
// thread, never on a worker thread, inside a callback of a C library (HDF5's iterations and
// filters), in a destructor or in a noexcept function. Work on worker threads hears of a
// cancel through run_parallel's tick (formats/parallel.h), which calls the callback on the
// reading thread; its error stops the workers and comes back there. A reader lets the error
// pass, freeing what it holds on the way, and leaves the container it was given as it was.

#include <cstdint>
#include <functional>
#include <string>

namespace orv::formats {

using Progress = std::function<void(const std::string& msg, std::int64_t current,
                                    std::int64_t total, bool processevents)>;

} // namespace orv::formats
