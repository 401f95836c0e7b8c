#pragma once
// Work split over threads, with errors brought back to the calling thread: the one way the
// readers and writers run work on other threads.

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

namespace orv::formats {

// Threads a parallel run uses for work that scales with the cores: the processors this process
// may run on (taken once), at least 1 and at most 8. set_worker_threads() replaces that count
// (for tests that need several workers on any machine; none: back to the processors).
std::size_t worker_threads();
void set_worker_threads(std::optional<std::size_t> threads);

// The item indexes 0 .. count-1 of a parallel run, each handed out once to whichever thread
// asks first. After stop() nothing more is handed out, so every thread ends after its item.
class WorkItems {
public:
    explicit WorkItems(std::size_t count)
        : count_(count) {}
    WorkItems(const WorkItems&) = delete;
    WorkItems& operator=(const WorkItems&) = delete;

    // The next item, or nothing when every item is taken or the run is stopping.
    std::optional<std::size_t> next() {
        if (stopped_.load(std::memory_order_relaxed)) {
            return std::nullopt;
        }
        const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count_) {
            return std::nullopt;
        }
        return i;
    }
    void stop() { stopped_ = true; }
    bool stopped() const { return stopped_; }

private:
    std::size_t count_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stopped_{false};
};

// Runs task(t) for t = 0 .. threads-1 at once and returns when every one has ended. Task 0 runs
// on the calling thread, the others on threads of their own; with a `tick`, every task gets its
// own thread and the calling thread only waits, calling tick() once the workers are started and
// then about every 50 ms (to keep a progress display alive). The first exception a task or the
// tick ends with stops `items` (when given), so the other tasks end early, and is rethrown once
// every thread has ended: no error ever leaves a worker's thread, so a cancelled read (the
// tick's CancelledError) ends every worker and reaches the reader on its own thread.
void run_parallel(std::size_t threads, const std::function<void(std::size_t)>& task,
                  WorkItems* items = nullptr, const std::function<void()>& tick = {});

} // namespace orv::formats
