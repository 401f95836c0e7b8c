/*
 * Checks that a message box opened without blocking reports the clicked button through its
 * callback. One request is shown three times, and each round finds the visible box among the
 * application's windows, clicks a button by its label and compares the reported value.
 */
#include "widgets/qt_prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Hidden boxes are skipped, so one closed in an earlier round is not mistaken for the current one.
// Returns null if none is showing.
QMessageBox* open_box() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// The match is on the exact text, so a relabelled button is found only by its new label; null if
// there is none.
QAbstractButton* button_labelled(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

TEST(QtPrompt, NonBlockingBoxWithRelabelledAndCustomButtons) {
    orv::widgets::QtPrompt prompt;
    orv::MessageRequest request;
    request.icon = orv::MessageIcon::Question;
    request.title = "Reload?";
    request.text = "run.csv has been changed.";
    request.buttons = {{orv::Button::Custom1, "diff (compare)", orv::ButtonRole::Accept},
                       orv::Button::Cancel,
                       {orv::Button::Open, "Reopen"}};
    request.default_button = orv::Button::Open;
    // A relabelled button must still report its own value: "Reopen" gives Open, not a custom
    // button.
    for (const auto& [label, expected] :
         {std::pair{"Reopen", orv::Button::Open}, std::pair{"diff (compare)", orv::Button::Custom1},
          std::pair{"Cancel", orv::Button::Cancel}}) {
        std::optional<orv::Button> clicked;
        // The callback writes to this round's local by reference, so it has to run before the
        // round ends.
        prompt.message_async(request, [&](orv::Button b) { clicked = b; });
        QMessageBox* box = open_box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Reload?");
        EXPECT_EQ(box->text(), "run.csv has been changed.");
        ASSERT_EQ(box->buttons().size(), 3);
        EXPECT_EQ(box->defaultButton()->text(), "Reopen");
        EXPECT_EQ(box->buttonRole(button_labelled(box, "diff (compare)")), QMessageBox::AcceptRole);
        EXPECT_FALSE(clicked.has_value()); // it did not block
        QAbstractButton* button = button_labelled(box, label);
        ASSERT_NE(button, nullptr) << label;
        button->click();
        QApplication::processEvents();
        // An empty optional equals no button, so a callback that never ran fails here too.
        EXPECT_EQ(clicked, expected) << label;
    }
}

} // namespace
