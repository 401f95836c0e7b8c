#pragma once
// The progress callback every reader takes: (message, current, total, process-events flag).
// Readers call it from the calling thread only, and only every so often (throttled), so that a
// progress bar moves smoothly without costing measurable time.

#include <cstdint>
#include <functional>
#include <string>

namespace orv::formats {

using Progress = std::function<void(const std::string& msg, std::int64_t current,
                                    std::int64_t total, bool processevents)>;

} // namespace orv::formats
