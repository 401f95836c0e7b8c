#pragma once
// Keeping a running script stoppable from the window.
//
// Scripts run on the GUI thread. While one runs, the script stop's poll processes pending events
// so that a Stop button and Escape are handled; every other click, key, drop or close is held
// back, so nothing can start work on the signals the script is writing or close the window
// that holds them.

#include <chrono>

#include <QObject>
#include <QPointer>
#include <QString>

class QDialog;
class QPushButton;

namespace orv::dialogs {

// Lets through only clicks on the Stop button; Escape asks to stop; other input is dropped.
class ScriptRunFilter : public QObject {
public:
    ScriptRunFilter(QPushButton* stop, bool* stop_requested);
    ~ScriptRunFilter() override;
    ScriptRunFilter(const ScriptRunFilter&) = delete;
    ScriptRunFilter& operator=(const ScriptRunFilter&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QPushButton> stop_;
    bool* stop_requested_;
};

// For the lifetime of the scope, scripts run stoppable: after the grace time a small window
// "<what> is running" with a "Stop script" button appears above `parent`; the button and Escape
// stop the script (it ends with KeyboardInterrupt, reported like any script error). Used around
// calls into Python that have no window of their own (plug-ins, their menu entries).
class ScriptStopScope {
public:
    explicit ScriptStopScope(QWidget* parent, const QString& what,
                             std::chrono::milliseconds grace = std::chrono::seconds(2),
                             std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    ~ScriptStopScope();
    ScriptStopScope(const ScriptStopScope&) = delete;
    ScriptStopScope& operator=(const ScriptStopScope&) = delete;

    // The window with the Stop button, once shown; null before the grace time.
    QDialog* box() const { return box_; }

private:
    QPointer<QWidget> parent_;
    QString what_;
    QPointer<QDialog> box_;
    QPointer<QPushButton> button_;
    bool stop_requested_ = false;
    ScriptRunFilter* filter_ = nullptr;
};

} // namespace orv::dialogs
