/*
 * Checks a checkable button that measures the time from a reference step to the view's cursor and
 * writes it into a separate label. The fixture ties button, label and view together before loading
 * signals; the tests then click or move the cursor and read the label.
 */
#include <QLabel>

#include "view/sig_view.h"
#include "widget_fixture.h"
#include "widgets/timediff_button.h"

namespace {

using namespace orv;

class TimediffButtonTest : public test::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // The host is the label's parent and deletes it, so the raw pointer needs no delete.
        label = new QLabel(QStringLiteral("t diff"), &host);
        button = new widgets::TimediffButton(&host, label);
        button->set_view(&view);
        load(); // 10 ms
    }
    QLabel* label = nullptr;
    widgets::TimediffButton* button = nullptr;
};

TEST_F(TimediffButtonTest, LooksOfTheButton) {
    EXPECT_TRUE(button->isCheckable());
    EXPECT_EQ(button->text(), QString::fromUtf8("Δt"));
    EXPECT_EQ(button->toolTip(), "Measure time difference");
    EXPECT_EQ(button->statusTip(), "Measure time difference");
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(TimediffButtonTest, ReferenceDifferenceAndSteps) {
    view.set_actualstep(100);
    button->click();
    ASSERT_EQ(button->step, 100);
    EXPECT_EQ(label->text(), QString::fromUtf8(" t=1s\n Δ+0 s    0 steps"));
    EXPECT_EQ(label->styleSheet(), "background-color: rgb(255, 253, 222);");
    EXPECT_EQ(label->minimumSize(), QSize(120, 30));
    // The reference stays at step 100: the cursor at 350 gives 350 - 100 = 250 steps, times 10 ms
    // = 2.5 s, while t still shows the reference time.
    view.set_actualstep(350);
    EXPECT_EQ(label->text(), QString::fromUtf8(" t=1s\n Δ+2.5 s    250 steps"));
    view.set_actualstep(50);
    EXPECT_EQ(label->text(), QString::fromUtf8(" t=1s\n Δ-0.5 s    -50 steps"));

    button->click();
    EXPECT_EQ(label->text(), "");
    EXPECT_FALSE(button->step.has_value());
    EXPECT_EQ(label->styleSheet(), "");
    // The minimum width drops to 0, but the 30-pixel minimum height stays.
    EXPECT_EQ(label->minimumSize(), QSize(0, 30));
    // Unchecked: cursor moves leave the label alone.
    label->setText("kept");
    view.set_actualstep(700);
    EXPECT_EQ(label->text(), "kept");
}

TEST_F(TimediffButtonTest, DisableClearsTextAndReference) {
    button->click();
    button->disable_time();
    EXPECT_EQ(label->text(), "");
    // A further cursor move must not bring the text back.
    view.set_actualstep(10);
    EXPECT_EQ(label->text(), "");
}

} // namespace
