#pragma once
// The one wait-cursor guard: shows a busy cursor for the life of an operation and restores the
// previous cursor however the operation ends, also when it throws.

#include <QCursor>
#include <QGuiApplication>

namespace orv::view {

class WaitCursor {
public:
    explicit WaitCursor(Qt::CursorShape shape = Qt::WaitCursor) {
        QGuiApplication::setOverrideCursor(QCursor(shape));
    }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace orv::view
