/*
 * Holds separate steps of the start: setting up logging, painting and showing the splash, and
 * telling the user about a changed version. They share no state of their own and work through the
 * preferences, the settings and the single log manager.
 */
#include "app/start_up.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QSplashScreen>

#include "base/error_report.h"
#include "base/gui_handler.h"
#include "base/log_manager.h"
#include "base/product.h"
#include "base/prompt.h"
#include "base/sc_preferences.h"
#include "base/settings.h"
#include "base/singleton.h"
#include "base/version.h"
#include "dialogs/bug_dialog.h"
#include "widgets/application.h"

namespace orv::app {

void configure_logging(widgets::Application& app) {
    install_excepthook();
    log::LogOptions options = log::LogOptions::from_environment();
    // The callback keeps a reference to app, so app must still exist whenever it is called.
    options.connect_window = [&app](log::Qlogger& qlogger) {
        auto* window = new dialogs::BugDialog();
        app.set_message_window(window);
        // Queued: records from any thread reach the window on the GUI thread, and a record
        // logged while the window handles one never re-enters it.
        QObject::connect(&qlogger, &log::Qlogger::logsig, window, &dialogs::BugDialog::add_msg,
                         Qt::QueuedConnection);
    };
    Singleton<log::LogManager>::instance(std::move(options));
}

QPixmap splash_pixmap() {
    QPixmap pixmap(":/logo/logo/logo_big");
    QPainter painter(&pixmap);
    QFont font("Arial", 9, QFont::Light);
    painter.setFont(font);
    painter.drawText(10, 340, QString::fromLatin1(sw_version));
    // Painting must end before the return, because the painter is destroyed only after the return
    // value has been made.
    painter.end();
    return pixmap;
}

std::unique_ptr<QSplashScreen> show_splash_if_wanted() {
    if (Singleton<ScPreferences>::instance().logo() == 0) {
        return nullptr;
    }
    auto splash = std::make_unique<QSplashScreen>(splash_pixmap());
    splash->show();
    // Handles the pending paint event now; otherwise the splash could stay blank while the main
    // window is being built.
    QCoreApplication::processEvents();
    return splash;
}

bool version_change_notice(QWidget* parent) {
    const QString last = settings::lastver();
    const QString current = QString::fromLatin1(sw_version);
    // Any difference counts, so going back to an older version shows the box too.
    if (last == current) {
        return false;
    }
    prompt().information(parent, "Update",
                         QString("%1 has been changed\nfrom:\t%2 \nto:\t%3")
                             .arg(product::application_name, last, current));
    settings::set_lastver(current);
    return true;
}

} // namespace orv::app
