#pragma once
// Small helpers shared by the dialog tests.

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QPushButton>

namespace orv::dialogs::test {

// Lets deleteLater() run.
inline void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Clicks a standard button of a dialog's button box, as the user would.
inline void press(QDialogButtonBox* box, QDialogButtonBox::StandardButton which) {
    box->button(which)->click();
}

} // namespace orv::dialogs::test
