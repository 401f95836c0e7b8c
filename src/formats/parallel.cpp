#include "formats/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace orv::formats {

namespace {

std::atomic<std::size_t> threads_override{0};

} // namespace

void set_worker_threads(std::optional<std::size_t> threads) {
    threads_override = threads ? std::clamp<std::size_t>(*threads, 1, 64) : 0;
}

std::size_t worker_threads() {
    if (const std::size_t forced = threads_override.load(); forced > 0) {
        return forced;
    }
    // The processors this process may run on (a CPU set or taskset leaves fewer than the
    // machine has): more threads than those only take turns.
    static const std::size_t usable = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
            return static_cast<std::size_t>(CPU_COUNT(&set));
        }
        return static_cast<std::size_t>(std::thread::hardware_concurrency());
    }();
    return std::clamp<std::size_t>(usable, 1, 8);
}

void run_parallel(std::size_t threads, const std::function<void(std::size_t)>& task,
                  WorkItems* items, const std::function<void()>& tick) {
    if (threads == 0) {
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    std::exception_ptr error;
    const std::size_t first_own = tick ? 0 : 1; // the first task that gets a thread of its own
    std::size_t running = threads - first_own;  // set before any thread can count itself off

    const auto fail = [&](std::exception_ptr e) {
        if (items != nullptr) {
            items->stop();
        }
        const std::lock_guard lock(mutex);
        if (!error) {
            error = std::move(e);
        }
    };
    const auto guarded = [&](std::size_t t) {
        try {
            task(t);
        } catch (...) {
            fail(std::current_exception());
        }
    };

    {
        std::vector<std::jthread> workers; // joined when the block ends, however it ends
        workers.reserve(running);
        try {
            for (std::size_t t = first_own; t < threads; ++t) {
                workers.emplace_back([&, t] {
                    guarded(t);
                    const std::lock_guard lock(mutex);
                    --running;
                    finished.notify_all();
                });
            }
        } catch (...) {
            // No further thread could be made: the ones started stop early and are joined.
            fail(std::current_exception());
            const std::lock_guard lock(mutex);
            running -= threads - first_own - workers.size();
        }
        if (!tick) {
            const bool failed = [&] {
                const std::lock_guard lock(mutex);
                return error != nullptr;
            }();
            if (!failed) {
                guarded(0);
            }
        } else {
            try {
                // Once as the workers start (a short run is seen too: a cancel stops it), then
                // about every 50 ms until they have ended.
                tick();
                std::unique_lock lock(mutex);
                while (!finished.wait_for(lock, std::chrono::milliseconds(50),
                                          [&] { return running == 0; })) {
                    lock.unlock();
                    tick();
                    lock.lock();
                }
            } catch (...) {
                fail(std::current_exception());
            }
        }
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace orv::formats
