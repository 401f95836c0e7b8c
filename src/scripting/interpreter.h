#pragma once
// The application's one embedded Python interpreter.
//
// The application makes one Interpreter in main(), on the GUI thread, before the first use of
// Python, and keeps it until the event loop has ended. The interpreter is isolated from the
// user's Python environment variables, installs no signal handlers (Ctrl+C in the console still
// ends the process), has the module `orvalis` built in and sends Python's `logging` records to
// the application's log outputs (python_logging.h). After start-up the GUI thread
// releases the GIL: every piece of C++ that enters Python takes it with
// pybind11::gil_scoped_acquire (the script runner and the file-registry adapters do so
// themselves).

namespace orv::scripting {

class Interpreter {
public:
    // Starts the interpreter. Fails when one runs already or has already run in this process
    // (Python cannot be restarted reliably once extension modules such as numpy are loaded).
    Interpreter();
    // Ends the interpreter; no Python object may outlive it.
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // Whether a Python interpreter runs in this process (embedded here, or the one that
    // imported the `orvalis` extension module).
    static bool running();

    // For code that needs Python where no Interpreter was made (tests, tools): starts one that
    // lives until the process exits. Does nothing when an interpreter runs already.
    static void ensure();
};

} // namespace orv::scripting
