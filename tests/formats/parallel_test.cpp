// Work split over threads: every item done once, the first error back on the calling thread,
// the other workers stopped early, and the tick of a waiting caller.
#include "formats/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using orv::formats::run_parallel;
using orv::formats::WorkItems;

TEST(RunParallel, EveryItemOnceWithAndWithoutATick) {
    for (const bool with_tick : {false, true}) {
        for (const std::size_t threads : {1u, 2u, 5u}) {
            WorkItems items(1000);
            std::vector<std::atomic<int>> done(1000);
            std::mutex mutex;
            std::vector<std::thread::id> ids;
            run_parallel(
                threads,
                [&](std::size_t) {
                    {
                        const std::lock_guard lock(mutex);
                        ids.push_back(std::this_thread::get_id());
                    }
                    for (auto i = items.next(); i; i = items.next()) {
                        ++done[*i];
                    }
                },
                &items, with_tick ? std::function<void()>([] {}) : std::function<void()>());
            for (const auto& d : done) {
                ASSERT_EQ(d.load(), 1) << threads << " threads, tick " << with_tick;
            }
            ASSERT_EQ(ids.size(), threads);
            // Without a tick the calling thread does a share of the work; with one it only waits.
            EXPECT_EQ(std::count(ids.begin(), ids.end(), std::this_thread::get_id()),
                      with_tick ? 0 : 1);
        }
    }
}

TEST(RunParallel, FirstErrorReachesTheCallerAndStopsTheOthers) {
    using namespace std::chrono_literals;
    for (const bool with_tick : {false, true}) {
        WorkItems items(1'000'000);
        std::atomic<std::size_t> taken{0};
        try {
            run_parallel(
                4,
                [&](std::size_t) {
                    for (auto i = items.next(); i; i = items.next()) {
                        ++taken;
                        if (*i == 500) {
                            throw std::runtime_error("damaged item");
                        }
                        while (*i > 500 && !items.stopped()) { // later items wait for the error
                            std::this_thread::sleep_for(1ms);
                        }
                    }
                },
                &items, with_tick ? std::function<void()>([] {}) : std::function<void()>());
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "damaged item");
        }
        EXPECT_TRUE(items.stopped());
        // Items 0..500, and at most one more for each other worker.
        EXPECT_LE(taken.load(), 501u + 3u);
    }
}

TEST(RunParallel, TickRunsWhileWaitingAndItsErrorEndsTheRun) {
    using namespace std::chrono_literals;
    WorkItems items(1);
    std::atomic<int> ticks{0};
    std::atomic<bool> stopped_seen{false};
    try {
        run_parallel(
            2,
            [&](std::size_t) {
                // Work until the run stops: only the tick's error can end it.
                while (!items.stopped()) {
                    std::this_thread::sleep_for(1ms);
                }
                stopped_seen = true;
            },
            &items,
            [&] {
                if (++ticks == 3) {
                    throw std::runtime_error("cancelled");
                }
            });
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cancelled");
    }
    EXPECT_EQ(ticks.load(), 3);
    EXPECT_TRUE(stopped_seen);
}

// The tick runs as soon as the workers are started, so a run shorter than the wait between
// ticks reports too (and a read cancelled then stops at once).
TEST(RunParallel, TheFirstTickComesAsTheWorkersStart) {
    WorkItems short_run(4);
    int ticks = 0;
    run_parallel(
        2,
        [&](std::size_t) {
            while (short_run.next()) {
            }
        },
        &short_run, [&] { ++ticks; });
    EXPECT_GE(ticks, 1);
}

} // namespace
