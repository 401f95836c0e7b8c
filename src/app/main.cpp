// Process entry: the start sequence up to the Qt event loop and the orderly end.
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QSplashScreen>
#include <QStyle>

#include "app/start_up.h"
#include "app/stderr_capture.h"
#include "base/error_report.h"
#include "base/log.h"
#include "base/product.h"
#include "base/prompt.h"
#include "base/system.h"
#include "base/version.h"
#include "orv_resources.h"
#include "scripting/interpreter.h"
#include "widgets/application.h"
#include "widgets/qt_prompt.h"

namespace {

// Stands in for the main window Form until it exists: a plain window.
std::unique_ptr<QWidget> make_main_window() {
    auto window = std::make_unique<QLabel>("Orvalis");
    window->setAlignment(Qt::AlignCenter);
    window->setWindowTitle("Orvalis");
    window->resize(640, 400);
    return window;
}

double seconds_since(std::chrono::system_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::system_clock::now() - start).count();
}

int run(int argc, char** argv) {
    // An interrupt from the console (Ctrl+C) ends the process at once.
    std::signal(SIGINT, SIG_DFL);
    const auto started = std::chrono::system_clock::now();

    orv::widgets::Application app(argc, argv);
    orv::resources::init();
    orv::app::configure_logging(app);
    std::optional<orv::app::StderrCapture> captured;
    if (orv::is_frozen()) {
        captured.emplace();
    }
    orv::set_prompt(std::make_shared<orv::widgets::QtPrompt>());
    // The one embedded Python interpreter, for the editor's scripts and the plug-ins; it ends
    // after the event loop, before the application object.
    orv::scripting::Interpreter python;

    QApplication::setApplicationName(orv::product::application_name);
    QApplication::setOrganizationName(orv::product::organisation_name);
    QApplication::setOrganizationDomain(orv::product::organisation_domain);
    QApplication::setApplicationVersion(orv::qt_application_version);
    QApplication::setDesktopSettingsAware(true);
    QApplication::setWindowIcon(QIcon(":/icons/ikony/signal.png"));

    const std::unique_ptr<QSplashScreen> splash = orv::app::show_splash_if_wanted();

    // The main window Form (with its view, command layer and dummy signals) comes here.
    const std::unique_ptr<QWidget> window = make_main_window();

    QApplication::setStyle("Fusion");
    QApplication::setPalette(QApplication::style()->standardPalette());

    orv::log::root()->info("start {}  [{:.2f}s]", orv::sw_version, seconds_since(started));

    window->show();
    if (splash) {
        splash->finish(window.get());
    }

    // Plug-ins are loaded here (load_plugin); an error is logged at ERROR with its traceback
    // and start-up goes on.

    // The first command-line argument is opened here as a signal file (file_open of the
    // command layer); further arguments are ignored.

    orv::app::version_change_notice(window.get());

    const int rc = QApplication::exec();

    if (captured) {
        const QStringList lines = captured->lines();
        if (!lines.isEmpty()) {
            orv::log::root()->info("Frozen:{}", lines.join("\n").toStdString());
        }
    }
    orv::log::root()->info("END{}", rc);
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (...) {
        orv::my_excepthook(std::current_exception());
        return 1;
    }
}
