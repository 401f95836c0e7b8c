// What a plug-in package adds to start-up: the time of load_plugin() (the package's
// initialisation registering a reader and a context-menu entry, plus the view API), measured
// against the start of the embedded interpreter in the same process, which every start pays.
//
//   build/bench/plugin_startup <folder holding "plugins">
//
// prints both times in milliseconds and their ratio; bench/plugin_startup.sh runs it with the
// example package and reports the median of several processes.
#include <chrono>
#include <cstdio>

#include <QCoreApplication>

#include "plugin/plugin_loader.h"
#include "scripting/interpreter.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program folder with plugins/>\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    orv::scripting::Interpreter python;
    const auto t1 = clock::now();
    orv::plugin::set_program_directory(QString::fromLocal8Bit(argv[1]));
    const bool loaded = orv::plugin::load_plugin();
    const auto t2 = clock::now();
    const double interpreter_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double plugin_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
    std::printf("plugin_load_ms %.2f interpreter_start_ms %.2f ratio %.3f loaded %d\n", plugin_ms,
                interpreter_ms, plugin_ms / interpreter_ms, loaded ? 1 : 0);
    return loaded ? 0 : 1;
}
