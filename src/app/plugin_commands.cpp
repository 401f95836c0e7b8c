/*
 * Loads the plug-in package at start-up, runs its main function on a view and reports how that
 * ended. A failure in either is turned into text by the helpers below and logged with its Python
 * traceback, if it has one; a failed run also opens a box. During a run the plug-in is handed the
 * view together with the hooks from window_hooks.
 */
#include "app/plugin_commands.h"

#include <QPointer>

#include "app/form.h"
#include "app/functions.h"
#include "base/error_report.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/prompt.h"
#include "dialogs/script_stop_scope.h"
#include "plugin/plugin_loader.h"
#include "view/wait_cursor.h"

namespace orv::app {

namespace {

// The message with the Python traceback the error carries, if any.
std::string with_traceback(const std::string& message, const std::exception& error) {
    const std::string traceback = plugin::python_traceback(error);
    return traceback.empty() ? message : message + "\n" + traceback;
}

// The error's text form: "SignalError: ..." for the application's own error, else its message.
QString text_form(const std::exception& error) {
    if (const auto* signal_error = dynamic_cast<const SignalError*>(&error)) {
        return QString::fromStdString(signal_error->text());
    }
    return QString::fromStdString(error.what());
}

QString kind_of(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        return QString::fromLatin1(own->kind());
    }
    return QStringLiteral("Exception");
}

void show_plain(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) {
    MessageRequest request;
    request.parent = parent;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.plain_text = true;
    prompt().message(request);
}

} // namespace

// Both hooks hold a QPointer, which turns null when the form is destroyed, so a plug-in that keeps
// them longer gets false or a call without effect instead of a dangling pointer.
plugin::WindowHooks window_hooks(Form* form) {
    QPointer<Form> window(form);
    return {[window] { return !window.isNull() && window->view != nullptr; },
            [window](const QString& text) {
                if (!window.isNull()) {
                    window->sw_update(text);
                }
            }};
}

void load_plugins_at_start() {
    try {
        (void)plugin::load_plugin();
    } catch (const std::exception& e) {
        const QString text = text_form(e);
        log::exception(log::root(), log::Level::Error, with_traceback(text.toStdString(), e), e);
    }
}

void run_plugin(Form* form, view::SigView* view) {
    if (view == nullptr) {
        return;
    }
    // Declared outside the block so that the wait cursor and the stop scope have ended before a
    // returned value is shown.
    std::optional<QString> shown;
    {
        const view::WaitCursor wait;
        // A plug-in sees the file's final signals.
        view->settle_signals();
        // A plug-in that never returns can be stopped from the window.
        const dialogs::ScriptStopScope stop(form, QStringLiteral("The plug-in"));
        try {
            shown = plugin::call_plugin_main(QString::fromLatin1(plugin::package_name), *view,
                                             window_hooks(form));
        } catch (const std::exception& e) {
            log::exception(log::get("plugin"), log::Level::Error,
                           with_traceback("plugin failed: " + text_form(e).toStdString(), e), e);
            // A std::runtime_error("no data") gives "Exception" and, on the next line, "no data".
            // Passing both texts to one arg call fills them in a single pass, so a "%1" inside the
            // error text stays as it is.
            show_plain(form, MessageIcon::Critical, QStringLiteral("plugin exception"),
                       QStringLiteral("%1\n%2").arg(kind_of(e), text_form(e)));
            return;
        }
    }
    if (shown) {
        show_plain(form, MessageIcon::Information, QStringLiteral("return from plugin"), *shown);
    }
}

// The app:: prefix is needed: a plain run_plugin would find this member, which takes no arguments.
void Functions::run_plugin() {
    app::run_plugin(form_, view_);
}

} // namespace orv::app
