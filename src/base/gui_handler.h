#pragma once
// The log output that feeds the message window. Records arrive on any thread; the text goes
// to the window through the Qt signal of Qlogger, so the window is only touched on the GUI
// thread (connect with Qt::QueuedConnection).

#include <memory>
#include <mutex>

#include <QObject>
#include <QString>

#include <spdlog/sinks/base_sink.h>

namespace orv::log {

class Qlogger : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    // One formatted record: the message (and the report of the error it carries) and the
    // level number (30 WARNING, 40 ERROR, 50 CRITICAL).
    void logsig(const QString& text, int level);
};

class GuiHandler : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Make it on the GUI thread: its Qlogger lives there.
    GuiHandler();
    ~GuiHandler() override;

    Qlogger& qlogger() { return *qlogger_; }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    std::unique_ptr<Qlogger> qlogger_;
};

} // namespace orv::log
