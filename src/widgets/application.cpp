#include "widgets/application.h"

#include <exception>

#include <QWidget>

#include "base/error_report.h"
#include "base/no_events.h"

namespace orv::widgets {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv) {}

// The message window goes before the application object it needs.
Application::~Application() = default;

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        // No events run inside a paint (nor anything repainted there out of turn): the window's
        // backing store would end the painting session under the painter in use.
        const QEvent::Type type = event->type();
        if (type == QEvent::Paint || type == QEvent::UpdateRequest) {
            const NoEventsScope painting("a paint");
            return QApplication::notify(receiver, event);
        }
        return QApplication::notify(receiver, event);
    } catch (...) {
        my_excepthook(std::current_exception());
        return false;
    }
}

void Application::set_message_window(QWidget* window) {
    message_window_.reset(window);
}

} // namespace orv::widgets
