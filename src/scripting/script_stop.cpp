#include "scripting/script_stop.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <Python.h>

namespace orv::scripting {

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    ScriptStop::Poll poll;
    std::chrono::milliseconds grace{2000};
    std::chrono::milliseconds interval{100};
};

std::mutex settings_mutex;
Settings settings;

std::atomic<int> depth{0};
std::atomic<bool> stop_requested{false};
// Identifies the current watch; a check queued by an earlier one does nothing.
std::atomic<std::uintptr_t> generation{0};
std::atomic<bool> check_pending{false};
Clock::time_point run_start;

// The helper thread of the outermost watch.
std::mutex thread_mutex;
std::condition_variable thread_wake;
bool thread_finish = false;
std::thread helper;

// Set once a stop was requested: the stopped script gets KeyboardInterrupt again on every line
// it runs, also inside an `except` block that caught the first one.
std::atomic<bool> trace_installed{false};

int raise_on_line(PyObject*, PyFrameObject*, int what, PyObject*) {
    if (what == PyTrace_LINE) {
        PyErr_SetString(PyExc_KeyboardInterrupt, "script stopped by the user");
        return -1;
    }
    return 0;
}

Settings current_settings() {
    std::lock_guard lock(settings_mutex);
    return settings;
}

// Runs on the interpreter's thread, between two Python instructions, with the GIL held.
int check(void* token) {
    if (reinterpret_cast<std::uintptr_t>(token) != generation.load()) {
        return 0;
    }
    check_pending = false;
    if (!stop_requested) {
        const Settings now = current_settings();
        if (now.poll && Clock::now() - run_start >= now.grace) {
            try {
                if (now.poll()) {
                    stop_requested = true;
                }
            } catch (...) {
                // A failing poll must not end the script; it only cannot ask to stop.
            }
        }
    }
    if (stop_requested) {
        if (!trace_installed.exchange(true)) {
            PyEval_SetTrace(&raise_on_line, nullptr);
        }
        PyErr_SetString(PyExc_KeyboardInterrupt, "script stopped by the user");
        return -1;
    }
    return 0;
}

void helper_loop(std::uintptr_t token, std::chrono::milliseconds interval) {
    std::unique_lock lock(thread_mutex);
    while (!thread_wake.wait_for(lock, interval, [] { return thread_finish; })) {
        if (!check_pending.exchange(true)) {
            // Py_AddPendingCall needs no GIL; it fails only when its queue is full.
            if (Py_AddPendingCall(&check, reinterpret_cast<void*>(token)) != 0) {
                check_pending = false;
            }
        }
        // A call queued from another thread does not by itself interrupt the running code
        // (Python 3.11 marks it for the main thread only when that thread next stops for
        // another reason). Asking for the GIL is such a reason: the script's thread hands it
        // over at its next check and runs the queued call first.
        lock.unlock();
        const PyGILState_STATE state = PyGILState_Ensure();
        PyGILState_Release(state);
        lock.lock();
    }
}

} // namespace

void ScriptStop::set_poll(Poll poll, std::chrono::milliseconds grace,
                          std::chrono::milliseconds interval) {
    std::lock_guard lock(settings_mutex);
    settings.poll = std::move(poll);
    settings.grace = grace;
    settings.interval = interval.count() > 0 ? interval : std::chrono::milliseconds(1);
}

void ScriptStop::request_stop() {
    if (depth.load() > 0) {
        stop_requested = true;
    }
}

bool ScriptStop::running() {
    return depth.load() > 0;
}

ScriptStopWatch::ScriptStopWatch() {
    outermost_ = depth.fetch_add(1) == 0;
    if (!outermost_) {
        return;
    }
    stop_requested = false;
    check_pending = false;
    run_start = Clock::now();
    const std::uintptr_t token = ++generation;
    {
        std::lock_guard lock(thread_mutex);
        thread_finish = false;
    }
    helper = std::thread(helper_loop, token, current_settings().interval);
}

ScriptStopWatch::~ScriptStopWatch() {
    if (outermost_) {
        {
            std::lock_guard lock(thread_mutex);
            thread_finish = true;
        }
        thread_wake.notify_all();
        // The helper may be waiting for the GIL, which this thread holds.
        PyThreadState* state = PyEval_SaveThread();
        helper.join();
        PyEval_RestoreThread(state);
        if (trace_installed.exchange(false)) {
            PyEval_SetTrace(nullptr, nullptr);
        }
        ++generation;
        stop_requested = false;
    }
    depth.fetch_sub(1);
}

} // namespace orv::scripting
