/*
 * Lets a script that blocks the GUI thread be stopped by the user. The scope installs an
 * application-wide event filter and gives the script stop a poll function; each poll shows the
 * window, processes pending events and reports whether a stop was asked for. The button and the
 * Escape key set the same flag, which is not reset, so later polls in the same scope keep asking
 * to stop.
 */
#include "dialogs/script_stop_scope.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "scripting/script_stop.h"

namespace orv::dialogs {

ScriptRunFilter::ScriptRunFilter(QPushButton* stop, bool* stop_requested)
    : stop_(stop)
    , stop_requested_(stop_requested) {
    qApp->installEventFilter(this);
}

ScriptRunFilter::~ScriptRunFilter() {
    qApp->removeEventFilter(this);
}

// Returning true swallows the event. Close is the one event judged at the window itself, so that
// no window closes under the running script.
bool ScriptRunFilter::eventFilter(QObject* watched, QEvent* event) {
    // Input reaches a window first and then its widget: the widget decides.
    if (watched->isWindowType() && event->type() != QEvent::Close) {
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            *stop_requested_ = true;
        }
        // Escape is swallowed too after setting the flag; otherwise it would also reach the
        // focused widget and could dismiss a dialog.
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // If the button no longer exists, every click is held back.
        return stop_.isNull() || watched != stop_.data();
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

ScriptStopScope::ScriptStopScope(QWidget* parent, const QString& what,
                                 std::chrono::milliseconds grace,
                                 std::chrono::milliseconds interval)
    : parent_(parent)
    , what_(what) {
    // The button exists from the start so the filter knows it; its window shows after the
    // grace time only.
    box_ = new QDialog(parent, Qt::Tool | Qt::WindowTitleHint);
    // Closing the window must only hide it, as the scope deletes it itself.
    box_->setAttribute(Qt::WA_DeleteOnClose, false);
    box_->setWindowTitle(QStringLiteral("script running"));
    // Wide enough for its title, which a narrow tool window would cut.
    box_->setMinimumWidth(280);
    auto* layout = new QVBoxLayout(box_);
    layout->addWidget(new QLabel(QStringLiteral("%1 is running").arg(what_), box_));
    button_ = new QPushButton(QStringLiteral("Stop script"), box_);
    button_->setToolTip(QStringLiteral("Stops the running script (Escape)"));
    layout->addWidget(button_);
    QObject::connect(button_, &QPushButton::clicked, box_, [this] { stop_requested_ = true; });
    filter_ = new ScriptRunFilter(button_, &stop_requested_);
    QPointer<QDialog> box = box_;
    bool* stop = &stop_requested_;
    scripting::ScriptStop::set_poll(
        [box, stop] {
            if (box.isNull()) {
                // The window went away together with its parent, so the script is told to stop.
                return true;
            }
            if (!box->isVisible()) {
                box->show();
                box->raise();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            return *stop;
        },
        grace, interval);
}

ScriptStopScope::~ScriptStopScope() {
    // The poll comes first: it holds a pointer to this scope's flag and must not run once the
    // scope is gone. The window may already have been deleted with its parent; its pointer is then
    // null and the delete does nothing.
    scripting::ScriptStop::set_poll({});
    delete filter_;
    delete box_.data();
}

} // namespace orv::dialogs
