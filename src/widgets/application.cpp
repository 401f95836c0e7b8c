#include "widgets/application.h"

#include <exception>

#include <QWidget>

#include "base/error_report.h"

namespace orv::widgets {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv) {}

// The message window goes before the application object it needs.
Application::~Application() = default;

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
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
