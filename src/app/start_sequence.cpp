/*
 * Brings up the main window in a fixed order and returns it. The window has to exist before the
 * splash can finish on it, and plug-ins are loaded before the command-line file is opened. The
 * logged time covers building and styling the window, not what follows.
 */
#include "app/start_sequence.h"

#include <QApplication>
#include <QSplashScreen>
#include <QStyle>

#include "app/form.h"
#include "app/functions.h"
#include "app/plugin_commands.h"
#include "app/start_up.h"
#include "base/log.h"
#include "base/version.h"

namespace orv::app {

Form* start_main_window(const QStringList& arguments, QSplashScreen* splash,
                        std::chrono::system_clock::time_point started) {
    Form* window = open_main_window();

    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(QApplication::style()->standardPalette());

    const double elapsed =
        std::chrono::duration<double>(std::chrono::system_clock::now() - started).count();
    log::root()->info("start {}  [{:.2f}s]", sw_version, elapsed);

    window->show();
    if (splash != nullptr) {
        splash->finish(window);
    }

    // An error of the plug-in package is logged at ERROR with its traceback; start-up goes on.
    load_plugins_at_start();

    // With the arguments "orv", "a" and "b" only "a" is opened; the program name alone opens
    // nothing.
    if (arguments.size() > 1) {
        window->fun->file_open(arguments.at(1));
    }

    version_change_notice(window);
    return window;
}

} // namespace orv::app
