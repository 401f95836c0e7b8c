#pragma once
// Python's `logging` in the application: records of scripts, readers and plug-ins reach the
// application's log outputs (console, log file, message window) like the program's own.
// Python's logger names are kept (its root logger becomes the application's root logger, named
// after the login name) and its levels map to the application's: CRITICAL and above to
// CRITICAL, ERROR to ERROR, WARNING to WARNING, INFO to INFO, anything lower to DEBUG. A record
// with exception or stack information carries it as its error report.

namespace orv::scripting {

// Adds the application's handler to Python's root logger (once) and lets every level through
// the root logger, as the application's own loggers do; each output filters by its own level.
// Done by the embedded interpreter at start; a Python program that imports the extension
// module keeps its own logging. Needs the GIL.
void route_python_logging();

} // namespace orv::scripting
