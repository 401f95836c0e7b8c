#pragma once
// Keeps the process's standard error in memory while alive (a packaged build has no console
// to show it); the captured lines are logged at the end of the run.

#include <QStringList>

namespace orv::app {

class StderrCapture {
public:
    StderrCapture();
    // Puts the original standard error back.
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Whether standard error is being captured (false when the memory file could not be made).
    bool active() const { return memory_fd_ >= 0; }
    // The lines written so far.
    QStringList lines() const;

private:
    int memory_fd_ = -1;
    int saved_fd_ = -1;
};

} // namespace orv::app
