#include "base/stack_trace.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string_view>

// With GCC's libbacktrace the frames get source files and lines from the debug information;
// otherwise only the names the dynamic linker knows (executables link with -rdynamic).
#include <boost/stacktrace.hpp>

namespace orv {

namespace {
constexpr std::size_t max_frames = 64;

using Frames = std::vector<void*>;

boost::stacktrace::frame frame_at(void* address) {
    return boost::stacktrace::frame(
        reinterpret_cast<boost::stacktrace::frame::native_frame_ptr_t>(address));
}

// A source path as it reads in the source tree ("src/formats/csv_reader.cpp"). Objects may
// come from a compiler cache filled by another checkout, so the path is cut at the tree's own
// top folders when it does not start with this checkout's folder.
std::string tree_path(const std::string& file) {
    const std::string path = std::filesystem::path(file).lexically_normal().string();
#ifdef ORV_SOURCE_DIR
    const std::string_view root = ORV_SOURCE_DIR "/";
    if (path.starts_with(root)) {
        return path.substr(root.size());
    }
#endif
    std::size_t cut = std::string::npos;
    for (const char* top : {"/src/", "/tests/", "/bench/"}) {
        const std::size_t at = path.rfind(top);
        if (at != std::string::npos && (cut == std::string::npos || at > cut)) {
            cut = at;
        }
    }
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// One line of a trace, "  File "<source>", line <n>, in <function>" or "  in <function>".
void write_frame(std::ostream& out, const boost::stacktrace::frame& frame, std::string name,
                 bool relative) {
    if (name.empty()) {
        name = "??";
    }
    const std::string file = frame.source_file();
    const std::size_t line = frame.source_line();
    if (!file.empty() && line != 0) {
        out << "  File \"" << (relative ? tree_path(file) : file) << "\", line " << line << ", in "
            << name << '\n';
    } else {
        out << "  in " << name << '\n';
    }
}

bool own_function(const std::string& name) {
    return name.starts_with("orv::");
}

// A function's name without its parameter list and the compiler's clone marks, as a Python
// traceback names functions: "orv::formats::read_csv_file".
std::string short_name(std::string name) {
    for (std::size_t at; (at = name.rfind(" [clone ")) != std::string::npos;) {
        name.erase(at);
    }
    if (name.ends_with(" const")) {
        name.erase(name.size() - 6);
    }
    if (!name.ends_with(')')) {
        return name;
    }
    int depth = 0;
    for (std::size_t i = name.size(); i-- > 0;) {
        depth += name[i] == ')' ? 1 : (name[i] == '(' ? -1 : 0);
        if (depth == 0) {
            name.erase(i);
            break;
        }
    }
    return name;
}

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
        const boost::stacktrace::frame frame = frame_at(*it);
        write_frame(out, frame, frame.name(), false);
    }
    return out.str();
}

std::string StackTrace::own_frames(const StackTrace& catcher) const {
    if (!frames_) {
        return {};
    }
    // Both traces list the innermost call first: the calls outside the catching function are
    // the same return addresses at the ends of both lists. The catching function's own frame
    // differs (another call in it) and is kept.
    std::size_t kept = frames_->size();
    if (catcher.frames_) {
        const Frames& outer = *catcher.frames_;
        std::size_t shared = 0;
        while (shared < kept && shared < outer.size() &&
               (*frames_)[kept - 1 - shared] == outer[outer.size() - 1 - shared]) {
            ++shared;
        }
        kept -= shared;
    }
    std::ostringstream out;
    for (std::size_t i = kept; i-- > 0;) {
        const boost::stacktrace::frame frame = frame_at((*frames_)[i]);
        const std::string name = frame.name();
        if (own_function(name)) {
            write_frame(out, frame, short_name(name), true);
        }
    }
    return out.str();
}

std::string StackTrace::innermost_own_frame() const {
    if (!frames_) {
        return {};
    }
    for (void* address : *frames_) {
        const boost::stacktrace::frame frame = frame_at(address);
        const std::string name = frame.name();
        if (own_function(name)) {
            std::ostringstream out;
            write_frame(out, frame, short_name(name), true);
            return out.str();
        }
    }
    return {};
}

} // namespace orv
