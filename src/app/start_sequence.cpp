#include "app/start_sequence.h"

#include <QApplication>
#include <QSplashScreen>
#include <QStyle>

#include "app/form.h"
#include "app/functions.h"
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

    // Plug-ins are loaded here (load_plugin); an error is logged at ERROR with its traceback
    // and start-up goes on.

    if (arguments.size() > 1) {
        window->fun->file_open(arguments.at(1));
    }

    version_change_notice(window);
    return window;
}

} // namespace orv::app
