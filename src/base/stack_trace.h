#pragma once
// The call trace of the current thread, captured cheaply (return addresses only) and turned
// into text only when it is shown: function names and, in builds with debug information,
// source files and lines.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace orv {

class StackTrace {
public:
    StackTrace() = default;

    // The calls that led here, without `skip` innermost frames besides capture() itself.
    static StackTrace capture(std::size_t skip = 0);

    bool empty() const { return size() == 0; }
    std::size_t size() const { return frames_ ? frames_->size() : 0; }

    // One line per call, outermost first (most recent call last), each as
    //   File "<source>", line <n>, in <function>
    // or, without debug information,  in <function> (<module>).
    std::string to_string() const;

    // Only the program's own frames (functions of the orv namespace), in the same layout, with
    // source paths relative to the source tree. Frames shared with `catcher` (the trace taken
    // where the error was caught) are left out but for the one in the catching function, so
    // the text runs from the code that caught the error to the code that raised it.
    std::string own_frames(const StackTrace& catcher = {}) const;
    // The innermost of the program's own frames, e.g. where an error was caught; empty when
    // there is none.
    std::string innermost_own_frame() const;

private:
    // Shared, so copying an error that holds a trace never allocates or throws.
    std::shared_ptr<const std::vector<void*>> frames_;
};

} // namespace orv
