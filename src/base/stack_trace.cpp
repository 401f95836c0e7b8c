#include "base/stack_trace.h"

#include <algorithm>
#include <sstream>

// With GCC's libbacktrace the frames get source files and lines from the debug information;
// otherwise only the names the dynamic linker knows (executables link with -rdynamic).
#include <boost/stacktrace.hpp>

namespace orv {

namespace {
constexpr std::size_t max_frames = 64;
} // namespace

StackTrace StackTrace::capture(std::size_t skip) {
    StackTrace trace;
    const boost::stacktrace::stacktrace st(skip + 1, max_frames);
    auto frames = std::make_shared<std::vector<void*>>();
    frames->reserve(st.size());
    for (const auto& frame : st) {
        frames->push_back(const_cast<void*>(reinterpret_cast<const void*>(frame.address())));
    }
    trace.frames_ = std::move(frames);
    return trace;
}

std::string StackTrace::to_string() const {
    std::ostringstream out;
    if (!frames_) {
        return {};
    }
    // Outermost call first, as a traceback reads.
    for (auto it = frames_->rbegin(); it != frames_->rend(); ++it) {
        const boost::stacktrace::frame frame(
            reinterpret_cast<boost::stacktrace::frame::native_frame_ptr_t>(*it));
        std::string name = frame.name();
        if (name.empty()) {
            name = "??";
        }
        const std::string file = frame.source_file();
        const std::size_t line = frame.source_line();
        if (!file.empty() && line != 0) {
            out << "  File \"" << file << "\", line " << line << ", in " << name << '\n';
        } else {
            out << "  in " << name << '\n';
        }
    }
    return out.str();
}

} // namespace orv
