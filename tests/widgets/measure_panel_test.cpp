#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>

#include "model/asig.h"
#include "view/sig_view.h"
#include "widget_fixture.h"
#include "widgets/measure_panel.h"
#include "widgets/my_selector.h"
#include "widgets/timediff_button.h"

namespace {

using namespace orv;
using Model = widgets::MeasureModel;

class MeasurePanelTest : public test::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        label = new QLabel(&host);
        button = new widgets::TimediffButton(&host, label);
        button->set_view(&view);
        load(); // ramp (V), bits, flat; 10 ms
        panel = new widgets::MeasurePanel(&host);
        host.layout()->addWidget(panel);
        panel->show();
        panel->attach(&view, table, button);
    }
    // The text of a row's cell; rows follow the table: ramp, bits, flat.
    std::string at(int row, Model::Column column) const {
        return panel->model()->text(row, column).toStdString();
    }

    widgets::MeasurePanel* panel = nullptr;
    QLabel* label = nullptr;
    widgets::TimediffButton* button = nullptr;
};

TEST_F(MeasurePanelTest, TheCursorAloneWithoutAReference) {
    view.set_actualstep(10);
    ASSERT_EQ(panel->model()->rowCount(), 3);
    EXPECT_EQ(at(0, Model::Signal), "ramp");
    EXPECT_EQ(at(0, Model::Start), "10 V");
    EXPECT_EQ(at(0, Model::Mean), "10 V");
    EXPECT_EQ(at(0, Model::StdDev), "0 V");
    EXPECT_EQ(at(0, Model::Rising), "");
    EXPECT_EQ(at(1, Model::Start), "0");
    EXPECT_EQ(at(1, Model::Duty), "nan");
    EXPECT_EQ(at(1, Model::Mean), "");
    EXPECT_EQ(panel->span_label()->text().toStdString(),
              "Span: step 10 to 10, 0 steps, 0 s, 1/time inf Hz");
}

TEST_F(MeasurePanelTest, FromTheFixedStepToTheCursor) {
    view.set_actualstep(100);
    button->click();
    view.set_actualstep(300);
    EXPECT_EQ(at(0, Model::Min), "100 V");
    EXPECT_EQ(at(0, Model::Max), "300 V");
    EXPECT_EQ(at(0, Model::Difference), "200 V");
    EXPECT_EQ(at(0, Model::Mean), "200 V");
    EXPECT_EQ(at(0, Model::NanCount), "0");
    // bits: rising at 100 and 300, falling at 200; high from 100 to 200.
    EXPECT_EQ(at(1, Model::Rising), "2");
    EXPECT_EQ(at(1, Model::Falling), "1");
    EXPECT_EQ(at(1, Model::TimeHigh), "1 s");
    EXPECT_EQ(at(1, Model::Duty), "50.00 %");
    EXPECT_EQ(at(1, Model::Period), "2 s");
    EXPECT_EQ(at(1, Model::Frequency), "500 mHz");
    EXPECT_EQ(at(1, Model::ShortestPulse), "1 s");
    EXPECT_EQ(at(1, Model::LongestPulse), "1 s");
    EXPECT_EQ(at(2, Model::PeakToPeak), "0");
    EXPECT_EQ(panel->span_label()->text().toStdString(),
              "Span: step 100 to 300, 200 steps, 2 s, 1/time 500 mHz");
    // Unchecking the button leaves the cursor alone.
    button->click();
    EXPECT_EQ(at(0, Model::Min), "300 V");
}

TEST_F(MeasurePanelTest, ASelectedRangeComesFirst) {
    view.set_actualstep(100);
    button->click();
    view.set_actualstep(300);
    widgets::MySelector* range = cell("flat")->selector();
    // A range of no steps (Shift pressed and let go) selects nothing.
    range->set_s0(500);
    range->set_s1(500);
    range->enable();
    EXPECT_EQ(at(0, Model::Mean), "200 V");
    range->set_s0(500);
    range->set_s1(400);
    range->enable();
    EXPECT_EQ(at(0, Model::Start), "400 V");
    EXPECT_EQ(at(0, Model::Mean), "450 V");
    // Escape in the cell drops the range: back to the fixed step and the cursor.
    focus(cell("flat"));
    test::held_key(cell("flat"), Qt::Key_Escape);
    EXPECT_EQ(at(0, Model::Mean), "200 V");
}

// With ranges in several rows and no cell focused, the topmost row on screen gives the span,
// also after the rows were dragged into another order.
TEST_F(MeasurePanelTest, TheTopmostRangeOnScreenGivesTheSpan) {
    const auto select = [this](const char* name, std::int64_t from, std::int64_t to) {
        widgets::MySelector* range = cell(name)->selector();
        range->set_s0(from);
        range->set_s1(to);
        range->enable();
    };
    select("ramp", 100, 200);
    select("flat", 400, 500);
    panel->refresh();
    EXPECT_EQ(panel->span_label()->text().toStdString(),
              "Span: step 100 to 200, 100 steps, 1 s, 1/time 1 Hz");
    // "flat" dragged above "ramp".
    table->verticalHeader()->moveSection(2, 0);
    panel->refresh();
    EXPECT_EQ(panel->span_label()->text().toStdString(),
              "Span: step 400 to 500, 100 steps, 1 s, 1/time 1 Hz");
    EXPECT_EQ(at(0, Model::Signal), "flat");
}

TEST_F(MeasurePanelTest, FollowsEditsAndShownRows) {
    view.set_actualstep(100);
    button->click();
    view.set_actualstep(102);
    auto ramp = std::dynamic_pointer_cast<model::Asig>(sig("ramp"));
    ramp->set(101, std::nullopt);
    view.update();
    EXPECT_EQ(at(0, Model::NanCount), "1");
    EXPECT_EQ(at(0, Model::Mean), "101 V");
    view.hide({sig("bits")});
    ASSERT_EQ(panel->model()->rowCount(), 2);
    EXPECT_EQ(at(1, Model::Signal), "flat");
}

TEST_F(MeasurePanelTest, CopiesTabSeparatedPlainNumbers) {
    view.set_actualstep(100);
    button->click();
    view.set_actualstep(300);
    panel->copy();
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0].toStdString(), "From step\tTo step\tSteps\tTime [s]\t1/time [Hz]");
    EXPECT_EQ(lines[1].toStdString(), "100\t300\t200\t2.0\t0.5");
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_TRUE(lines[3].startsWith("Signal\tUnit\tStart\tEnd\tDifference\tMin"));
    EXPECT_EQ(lines[3].split('\t').size(), Model::ColumnCount + 1);
    const QStringList ramp = lines[4].split('\t');
    ASSERT_EQ(ramp.size(), Model::ColumnCount + 1);
    EXPECT_EQ(ramp[0], "ramp");
    EXPECT_EQ(ramp[1], "V");
    EXPECT_EQ(ramp[1 + Model::Mean], "200.0");
    const QStringList bits = lines[5].split('\t');
    EXPECT_EQ(bits[1 + Model::TimeHigh], "1.0");
    EXPECT_EQ(bits[1 + Model::Duty], "0.5");
    EXPECT_EQ(bits[1 + Model::Frequency], "0.5");
}

} // namespace
