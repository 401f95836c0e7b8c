#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include "model/asig.h"
#include "model/bsig.h"
#include "model/pending_samples.h"
#include "view/background_load.h"
#include "view/sig_view.h"
#include "widget_fixture.h"
#include "widgets/measure_panel.h"
#include "widgets/my_selector.h"
#include "widgets/timediff_button.h"

namespace {

using namespace orv;
using Model = widgets::MeasureModel;

// Whether the panel's table is painting a cell (see WatchingDelegate).
bool painting = false;

// The panel's own cell painter, noting when it paints.
class WatchingDelegate : public QAbstractItemDelegate {
public:
    WatchingDelegate(QAbstractItemDelegate* inner, QObject* parent)
        : QAbstractItemDelegate(parent)
        , inner_(inner) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painting = true;
        inner_->paint(painter, option, index);
        painting = false;
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return inner_->sizeHint(option, index);
    }

private:
    QAbstractItemDelegate* inner_;
};

// Samples of a file read as they are needed (sample i is i % 100), counting the reads made
// while the panel paints.
class PaintWatchingSource : public model::SampleSource {
public:
    explicit PaintWatchingSource(int& reads_in_paint)
        : reads_in_paint_(reads_in_paint) {}
    static double sample(std::size_t i) { return static_cast<double>(i % 100); }
    void read_units(std::span<const std::size_t> units, double* storage) override {
        reads_in_paint_ += painting ? 1 : 0;
        for (const std::size_t u : units) {
            for (std::size_t i = u * unit(); i < (u + 1) * unit(); ++i) {
                storage[i] = sample(i);
            }
        }
    }
    std::size_t unit() const override { return 1024; }
    std::string describe() const override { return "watched"; }

private:
    int& reads_in_paint_;
};

// A file of one signal "late" of n samples (10 ms) whose samples are read after it is shown.
model::SignalContainer late_file(std::size_t n, int& reads_in_paint) {
    model::SignalContainer c;
    auto pending = std::make_unique<model::PendingSamples>(
        n, std::make_unique<PaintWatchingSource>(reads_in_paint), std::nullopt);
    c.add_signal(std::make_shared<model::Asig>(static_cast<std::int64_t>(n),
                                               model::SampleBuffer::zeros(n), std::move(pending),
                                               "late", "", model::SamplePeriod(10, "ms")));
    return c;
}

// Sets the wait observer for the scope and takes it back at its end.
class ScopedWaitObserver {
public:
    explicit ScopedWaitObserver(model::PendingSamples::WaitObserver observer)
        : before_(model::PendingSamples::wait_observer()) {
        model::PendingSamples::set_wait_observer(std::move(observer));
    }
    ~ScopedWaitObserver() { model::PendingSamples::set_wait_observer(before_); }

private:
    model::PendingSamples::WaitObserver before_;
};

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
    EXPECT_EQ(at(1, Model::Rising), "0");
    EXPECT_EQ(at(1, Model::TimeHigh), "0 s");
    EXPECT_EQ(at(1, Model::ShortestPulse), "none");
    // A span of no time has no duty, frequency or period: those cells stay empty.
    EXPECT_EQ(at(1, Model::Duty), "");
    EXPECT_EQ(at(1, Model::Frequency), "");
    EXPECT_EQ(at(1, Model::Period), "");
    EXPECT_EQ(at(1, Model::Mean), "");
    EXPECT_EQ(panel->span_label()->text().toStdString(), "Span: step 10 to 10, 0 steps, 0 s");
}

// The span line and the copy's first lines give the span's ends in ascending order, whichever
// end is the cursor, and no 1/time for a span of no time.
TEST_F(MeasurePanelTest, TheSpanInAscendingOrder) {
    const struct {
        std::int64_t reference;
        std::int64_t cursor;
        const char* line;
        const char* copied;
    } cases[] = {
        {100, 300, "Span: step 100 to 300, 200 steps, 2 s, 1/time 500 mHz",
         "100\t300\t200\t2.0\t0.5"},
        {300, 100, "Span: step 100 to 300, 200 steps, 2 s, 1/time 500 mHz",
         "100\t300\t200\t2.0\t0.5"},
        {999, 0, "Span: step 0 to 999, 999 steps, 9.99 s, 1/time 100.1 mHz",
         "0\t999\t999\t9.99\t0.10010010010010009"},
        {500, 500, "Span: step 500 to 500, 0 steps, 0 s", "500\t500\t0\t0.0\t"},
    };
    for (const auto& c : cases) {
        if (button->isChecked()) {
            button->click();
        }
        view.set_actualstep(c.reference);
        button->click();
        view.set_actualstep(c.cursor);
        EXPECT_EQ(panel->span_label()->text().toStdString(), c.line) << c.reference;
        panel->copy();
        EXPECT_EQ(QApplication::clipboard()->text().split('\n').value(1).toStdString(), c.copied)
            << c.reference;
        // The figures do not depend on the order either.
        EXPECT_EQ(at(0, Model::Start), fmt::format("{} V", std::min(c.reference, c.cursor)));
    }
}

// Values of a signal without a unit carry no prefix, and values below what the signal's samples
// resolve (relative to its largest magnitude) are 0.
TEST_F(MeasurePanelTest, ValuesWithoutAUnitAndBelowTheResolution) {
    model::SignalContainer c;
    const model::SamplePeriod period(10, "ms");
    // Decimal fractions that cancel but for their rounding: the exact mean of these doubles is
    // 9.25e-18.
    c.add_signal(
        model::Asig::create(3, std::vector<double>{0.1, 0.2, -0.3}, "decimals", "", period));
    // Two periods of a sine of 10 V, four samples a period: 1.2e-15 V ... -4.9e-15 V at the zero
    // crossings, noise of the sine's arithmetic on a range of 20 V.
    std::vector<double> sine;
    for (int i = 0; i < 9; ++i) {
        sine.push_back(10.0 * std::sin(M_PI / 2 * i));
    }
    auto volts = model::Asig::create(9, sine, "sine", "", period);
    volts->info().set_unit("V");
    c.add_signal(volts);
    c.add_signal(model::Asig::create(3, std::vector<double>{0.00683855, 1500.0, 1e-17}, "plain", "",
                                     period));
    view.load_allsig(c);
    view.set_actualstep(0);
    button->click();
    view.set_actualstep(2);
    EXPECT_EQ(at(0, Model::Mean), "0");
    EXPECT_EQ(at(0, Model::Max), "0.2");
    EXPECT_EQ(at(0, Model::Difference), "-0.4");
    EXPECT_EQ(at(1, Model::End), "0 V");
    EXPECT_EQ(at(2, Model::Start), "0.00683855");
    EXPECT_EQ(at(2, Model::Max), "1500");
    EXPECT_EQ(at(2, Model::Mean), "500.002");
    // A tiny value of a signal of small values is a value.
    EXPECT_EQ(at(0, Model::Min), "-0.3");
    EXPECT_EQ(at(2, Model::End), "0") << "1e-17 beside 1500";
    view.set_actualstep(8);
    EXPECT_EQ(at(1, Model::Mean), "0 V");
    EXPECT_EQ(at(1, Model::Max), "10 V");
    EXPECT_EQ(at(1, Model::Difference), "0 V");
    // The copy keeps every digit of every number.
    panel->copy();
    const QStringList decimals = QApplication::clipboard()->text().split('\n').value(4).split('\t');
    EXPECT_EQ(decimals.value(1 + Model::Mean).toDouble(), 2.7755575615628914e-17 / 3);
}

// The window's file is replaced by one whose samples are read after it is shown, while the
// panel shows the old one's rows: the panel lets the old signals go before they are released,
// nothing of the new one is read while the window paints (reading it there ran the wait for it,
// and its progress was painted inside the paint), and its row fills once its samples are there.
TEST_F(MeasurePanelTest, AFileReplacedByOneStillBeingReadFillsItsRowOnceRead) {
    view::BackgroundLoad background(&view);
    QTableView* cells = panel->table_view();
    cells->setItemDelegate(new WatchingDelegate(cells->itemDelegate(), cells));
    view.set_actualstep(10);
    QApplication::processEvents(); // every row painted, so measured
    ASSERT_EQ(at(0, Model::Start), "10 V");
    int reads_in_paint = 0;
    int waits_in_paint = 0;
    const ScopedWaitObserver observer(
        [&](const std::string&, double) { waits_in_paint += painting ? 1 : 0; });
    std::vector<model::SignalPtr> old(view.signals().begin(), view.signals().end());
    int resets = 0;
    int released_before_reset = 0;
    QObject::connect(panel->model(), &QAbstractItemModel::modelAboutToBeReset, panel, [&] {
        if (resets++ == 0) {
            released_before_reset = static_cast<int>(std::count_if(
                old.begin(), old.end(), [](const auto& s) { return s->destroyed(); }));
        }
    });

    view.load_allsig(late_file(std::size_t{1} << 20, reads_in_paint));
    EXPECT_GT(resets, 0);
    EXPECT_EQ(released_before_reset, 0) << "the panel held signals that were released";
    // A paint reads the units at its columns' edges: a narrow window keeps most still to come.
    view.set_zoom(0, 5000);
    view.set_actualstep(10);
    // Painted while the samples are still to come: the row shows the name alone.
    QApplication::processEvents();
    ASSERT_EQ(panel->model()->rowCount(), 1);
    EXPECT_EQ(at(0, Model::Signal), "late");
    const auto& late = static_cast<const model::Asig&>(*view.get("late"));
    EXPECT_TRUE(late.loading());
    EXPECT_EQ(at(0, Model::Start), "");
    EXPECT_FALSE(panel->model()
                     ->data(panel->model()->index(0, Model::Start), Qt::ToolTipRole)
                     .toString()
                     .isEmpty());
    QElapsedTimer clock;
    clock.start();
    while ((late.loading() || background.running()) && clock.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_FALSE(late.loading());
    QApplication::processEvents();
    EXPECT_EQ(at(0, Model::Start), "10");
    EXPECT_EQ(at(0, Model::Mean), "10");
    cells->viewport()->repaint();
    EXPECT_EQ(reads_in_paint, 0);
    EXPECT_EQ(waits_in_paint, 0);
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

// Levels at the span's ends are 0 and 1 whatever their kind and x where there is none (before
// the first transition of a signal shifted later, a NaN level), in the table and in the copy.
TEST_F(MeasurePanelTest, LevelsAreZeroOneOrX) {
    const auto bits = std::static_pointer_cast<model::Bsig>(sig("bits"));
    bits->set_data(model::Transitions{
        {0, model::Level(true)}, {100, model::Level::nan()}, {200, model::Level(false)}});
    bits->shift(50);
    view.update();
    const struct {
        std::int64_t from, to;
        const char* start;
        const char* end;
    } cases[] = {{10, 60, "x", "1"}, {60, 160, "1", "x"}, {160, 260, "x", "0"}};
    for (const auto& k : cases) {
        view.set_actualstep(k.from);
        button->click();
        view.set_actualstep(k.to);
        EXPECT_EQ(at(1, Model::Start), k.start) << k.from;
        EXPECT_EQ(at(1, Model::End), k.end) << k.from;
        panel->copy();
        const QStringList copied = QApplication::clipboard()->text().split('\n')[5].split('\t');
        ASSERT_GT(copied.size(), 1 + Model::End);
        EXPECT_EQ(copied[0], "bits");
        EXPECT_EQ(copied[1 + Model::Start], k.start) << k.from;
        EXPECT_EQ(copied[1 + Model::End], k.end) << k.from;
        button->click();
    }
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
