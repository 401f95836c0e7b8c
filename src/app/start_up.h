#pragma once
// The pieces of the start sequence: logging of the running application, the splash screen and
// the version-change notice.

#include <memory>

#include <QPixmap>

class QSplashScreen;
class QWidget;

namespace orv::widgets {
class Application;
}

namespace orv::app {

// Installs the handler of uncaught errors and makes the one LogManager: console output in a
// development run, the log file of the preferences, and the GUI handler feeding the message
// window BugDialog, which the application object keeps for the whole run.
void configure_logging(widgets::Application& app);

// The splash image ":/logo/logo/logo_big" with the program version painted at x = 10,
// baseline y = 340, in Arial 9 points, light.
QPixmap splash_pixmap();

// When the preference "startuplogo" is non-zero: shows the splash screen and lets it paint
// before the main window is built. Otherwise nothing.
std::unique_ptr<QSplashScreen> show_splash_if_wanted();

// Once per new program version: an information box "Update" telling the version that ran
// before and this one; then this version is remembered. Returns whether the box was shown.
bool version_change_notice(QWidget* parent);

} // namespace orv::app
