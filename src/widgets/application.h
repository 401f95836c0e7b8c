#pragma once
// The application object. An error that escapes any event handler (a slot, a timer, a paint or
// input handler) is caught here and logged at CRITICAL with its kind, message and call trace
// (so it shows in the message window), and the event loop goes on. Paints run inside a
// NoEventsScope (base/no_events.h).

#include <memory>

#include <QApplication>

namespace orv::widgets {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // The message window, kept for the whole run; the application owns it.
    void set_message_window(QWidget* window);
    QWidget* message_window() const { return message_window_.get(); }

private:
    std::unique_ptr<QWidget> message_window_;
};

} // namespace orv::widgets
