// Process entry: the start sequence up to the Qt event loop and the orderly end.
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>

#include <QApplication>
#include <QIcon>
#include <QSplashScreen>

#include "app/form.h"
#include "app/start_sequence.h"
#include "app/start_up.h"
#include "app/stderr_capture.h"
#include "base/error_report.h"
#include "base/log.h"
#include "base/mapped_memory.h"
#include "base/product.h"
#include "base/prompt.h"
#include "base/system.h"
#include "base/version.h"
#include "formats/hdf5_reader.h"
#include "orv_resources.h"
#include "scripting/interpreter.h"
#include "widgets/application.h"
#include "widgets/qt_prompt.h"

namespace {

// Deletes the main windows when it goes out of scope.
class WindowsRelease {
public:
    WindowsRelease() = default;
    ~WindowsRelease() { orv::app::release_main_windows(); }
    WindowsRelease(const WindowsRelease&) = delete;
    WindowsRelease& operator=(const WindowsRelease&) = delete;
};

int run(int argc, char** argv) {
    // An interrupt from the console (Ctrl+C) ends the process at once.
    std::signal(SIGINT, SIG_DFL);
    const auto started = std::chrono::system_clock::now();

    // Read by the application object when it is made: set it before.
    QApplication::setDesktopSettingsAware(true);
    orv::widgets::Application app(argc, argv);
    orv::resources::init();
    orv::app::configure_logging(app);
    std::optional<orv::app::StderrCapture> captured;
    if (orv::is_frozen()) {
        captured.emplace();
    }
    orv::set_prompt(std::make_shared<orv::widgets::QtPrompt>());
    // Sample files a crashed earlier run could not remove.
    orv::remove_stale_temp_mappings();
    // Long recordings show at once; their samples follow in the background.
    orv::formats::set_deferred_samples(std::size_t{1} << 23);
    // The one embedded Python interpreter, for the editor's scripts and the plug-ins; it ends
    // after the event loop, before the application object.
    orv::scripting::Interpreter python;

    QApplication::setApplicationName(orv::product::application_name);
    QApplication::setOrganizationName(orv::product::organisation_name);
    QApplication::setOrganizationDomain(orv::product::organisation_domain);
    QApplication::setApplicationVersion(orv::qt_application_version);
    QApplication::setWindowIcon(QIcon(":/icons/ikony/signal.png"));

    const std::unique_ptr<QSplashScreen> splash = orv::app::show_splash_if_wanted();
    // The windows go before the interpreter and the application object they need, also when
    // an error leaves this function.
    const WindowsRelease windows;

    orv::app::start_main_window(QApplication::arguments(), splash.get(), started);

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
