#pragma once
// Stopping a script that runs too long.
//
// Scripts run on the GUI thread, so the GUI cannot react while one runs. While a script runs
// under a ScriptStopWatch, a helper thread asks the interpreter every `interval` to run a short
// check on the script's own thread between two Python instructions (Py_AddPendingCall). Once
// the script has run for `grace`, the check calls the poll function installed with set_poll:
// the GUI's poll processes pending events (so a "Stop" button or Escape can be handled) and
// returns true when the user asked to stop. When it does, or when request_stop() has been
// called from any thread, the check raises KeyboardInterrupt in the script, which then ends
// like any script error (logged with its traceback; assignments made before it stay).
// Once stopped, the script gets KeyboardInterrupt again on every line it runs, so an
// `except:` block that catches the first one cannot keep it alive. A script blocked inside one long
// call into C code (e.g. time.sleep) is stopped when that call returns.
//
// Ctrl+C in the console is left to the operating system: the interpreter installs no signal
// handlers, so it ends the process as before.

#include <chrono>
#include <functional>

namespace orv::scripting {

// Asked when a script ends with KeyboardInterrupt: whether the user had asked it to stop (a
// Stop button, Escape), which tells the user's stop from a script's own KeyboardInterrupt.
using StopAsked = std::function<bool()>;

class ScriptStop {
public:
    using Poll = std::function<bool()>;

    // Installs the poll function for every later script (an empty function removes it).
    static void set_poll(Poll poll, std::chrono::milliseconds grace = std::chrono::seconds(2),
                         std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    // Asks the running script to stop. Any thread; does nothing when no script runs.
    static void request_stop();
    // True while a watched script runs.
    static bool running();
};

// Watches one script run; made by the script runner around the run, on the interpreter's
// thread, with the GIL held. Nested runs are watched by the outermost watch.
class ScriptStopWatch {
public:
    ScriptStopWatch();
    ~ScriptStopWatch();
    ScriptStopWatch(const ScriptStopWatch&) = delete;
    ScriptStopWatch& operator=(const ScriptStopWatch&) = delete;

private:
    bool outermost_ = false;
};

} // namespace orv::scripting
