/*
 * Drives a SigView through its commands and checks what reaches the objects around it. The fixture
 * connects test doubles for the table, ruler, form and time difference, which count calls or keep
 * the last values, and a ScriptedPrompt that answers the boxes. Tests load containers built here,
 * give commands and then compare the view's state with what the doubles saw. Answers must be
 * queued and log captures created before the command they are meant for. Signals held by a test in
 * a shared pointer can still be asked for destroyed() after the view has let them go.
 */
#include "view/sig_view.h"

#include <cmath>
#include <functional>
#include <map>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/no_events.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/minmax_summary.h"
#include "support/log_capture.h"
#include "support/scripted_prompt.h"
#include "view_doubles.h"

namespace orv::view {
namespace {

using orv::test::LogCapture;

// Samples repeat 0 to 16, so a signal of 17 or more steps has the range 0 to 16. The signals of
// one container have equal samples and differ only by name.
model::SignalContainer analog_file(std::int64_t steps, std::vector<std::string> names,
                                   model::SamplePeriod period = model::SamplePeriod(50, "ms")) {
    model::SignalContainer c;
    for (const auto& n : names) {
        std::vector<double> v(static_cast<std::size_t>(steps));
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i] = static_cast<double>(i % 17);
        }
        c.add_signal(model::Asig::create(std::nullopt, std::move(v), n, "", period));
    }
    return c;
}

// Gives literals the 64-bit pair type for comparison with get_zoom(). Both ends belong to the
// window: 1000 steps at full zoom are 0 to 999.
std::pair<std::int64_t, std::int64_t> zoom(std::int64_t start, std::int64_t end) {
    return {start, end};
}

struct Box {
    QString title;
    QString text;
};

class SigViewTest : public ::testing::Test {
protected:
    // Connected before any load, so the doubles see the first load too. They are fixture members
    // passed by address and stay owned by the fixture.
    void SetUp() override {
        view.set_ruler(&ruler);
        view.set_form(&form);
        view.set_tablewidget(&table);
        view.set_timediffbutton(&td);
    }

    // The title and text of every box shown so far.
    std::vector<Box> boxes() const {
        // Takes prompts of every kind, in the order asked, so back() is the one caused by the
        // latest command.
        std::vector<Box> out;
        for (const auto& c : prompts.calls()) {
            out.push_back({c.title, c.text});
        }
        return out;
    }

    // Members are destroyed in reverse order: prompts, declared last, checks its leftover answers
    // and puts the previous service back before the view goes.
    SigView view;
    test::Table table;
    test::Ruler ruler;
    test::Form form;
    test::TimeDiff td;
    orv::test::ScriptedPrompt prompts;
};

// A table rebuild that fails part-way still ends its bracket and takes its wait cursor back.
TEST_F(SigViewTest, FailedTableRebuildEndsTheBracket) {
    const std::vector<std::pair<const char*, std::function<void()>>> rebuilds = {
        {"load", [&] { view.load_allsig(analog_file(100, {"a"})); }},
        {"reset", [&] { view.reset(); }},
    };
    // A load that succeeds comes first, so that reset() has a signal to add again and can fail.
    view.load_allsig(analog_file(100, {"a"}));
    for (const auto& [name, rebuild] : rebuilds) {
        table.fail_add = true;
        // The exception must reach the caller; the cleanup happens while it passes through.
        EXPECT_THROW(rebuild(), std::runtime_error) << name;
        table.fail_add = false;
        EXPECT_EQ(table.brackets, 0) << name;
        // Qt stacks override cursors, so a single missing restore would leave a cursor here.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << name;
    }
}

TEST_F(SigViewTest, LoadGivesFullZoomCursorZeroAndALockedView) {
    view.load_allsig(analog_file(1000, {"a", "b"}));
    EXPECT_EQ(view.get_zoom(), zoom(0, 999));
    EXPECT_EQ(view.actualstep(), 0);
    EXPECT_TRUE(view.locked());
    // At full zoom there is nothing to scroll to, so the bar is hidden; ZoomArithmetic sees it
    // appear once the window is narrower.
    EXPECT_FALSE(form.bar.setup.visible);
    EXPECT_EQ(ruler.start, 0);
    EXPECT_EQ(ruler.stop, 999);
    EXPECT_EQ(table.names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(table.brackets, 0);
    // The centre must lie strictly inside the window.
    view.set_zoom_str("+15%", view.actualstep());
    EXPECT_EQ(view.get_zoom(), zoom(0, 999));
}

TEST_F(SigViewTest, ZoomArithmetic) {
    view.load_allsig(analog_file(1000, {"a"}));
    view.set_actualstep(500);
    view.set_zoom_str("+15%", view.actualstep());
    // Both edges move in by 75 steps, together about 15% of the span of 999.
    EXPECT_EQ(view.get_zoom(), zoom(75, 924));
    EXPECT_TRUE(form.bar.setup.visible);

    view.set_zoom(990, 1500);
    // The end is cut to the last step, 999, while the requested start is kept.
    EXPECT_EQ(view.get_zoom(), zoom(990, 999));

    // Zooming in never leaves fewer than 3 steps; from a span of 4 it cannot go further.
    view.set_zoom(100, 104);
    view.set_zoom_str("+50%", 102);
    // Half of 4 would be a span of 2, below the limit, so the window is left alone instead of
    // being narrowed to 3.
    EXPECT_EQ(view.get_zoom(), zoom(100, 104));
    view.set_zoom();
    // About 20 cuts of a quarter bring 999 down to the limit; the remaining rounds check that it
    // holds there.
    for (int i = 0; i < 200; ++i) {
        view.set_zoom_str("+25%", 500);
    }
    EXPECT_GE(view.zoom_end() - view.zoom_start(), 3);

    // set_zoom() at full zoom still repaints.
    view.set_zoom();
    // Counted after the first set_zoom(), so the next one changes nothing in the window and must
    // still add exactly one repaint.
    const int before = table.repaints;
    view.set_zoom();
    EXPECT_EQ(table.repaints, before + 1);

    view.set_zoom(200, 300);
    // Both edges move by 12 steps and the span stays 100.
    view.shift_horizontal(12.0);
    EXPECT_EQ(view.get_zoom(), zoom(212, 312));
}

TEST_F(SigViewTest, ScrollBarOfTwoMillionSteps) {
    view.load_allsig(analog_file(2'000'000, {"a"}));
    view.set_zoom(0, 999);
    EXPECT_DOUBLE_EQ(view.factor(), 5.0);
    // The bar counts factor() units per step: the last possible start is 2,000,000 - 1000 =
    // 1,999,000, times 5 is 9,995,000.
    EXPECT_EQ(form.bar.setup.maximum, 9'995'000);
    // An assertion, because calling an empty handler would throw. At the maximum it must give the
    // start 9,995,000 / 5 = 1,999,000 and so end on the last step, without changing the span.
    ASSERT_TRUE(form.bar.handler);
    form.bar.handler(form.bar.setup.maximum);
    EXPECT_EQ(view.zoom_end(), 1'999'999);
    EXPECT_EQ(view.zoom_end() - view.zoom_start(), 999);
    // The negative width reaches the ruler and the scroll bar as 0.
    view.graf_resize(300, -5);
    EXPECT_EQ(ruler.width, 0);
    EXPECT_EQ(form.bar.max_width, 0);
}

TEST_F(SigViewTest, CursorCommandsAndNotifications) {
    view.load_allsig(analog_file(1000, {"a"}, model::SamplePeriod(2, "s")));
    view.set_actualstep_str("end");
    EXPECT_EQ(view.actualstep(), 999);
    EXPECT_EQ(table.cell.redraws, 1);
    EXPECT_EQ(form.times.back(), 999);
    // Counters are read at the last step, so that the blocked "+1" can be shown to notify nobody:
    // a cursor that does not move causes no updates.
    const int td_before = td.updates;
    const int ruler_before = ruler.repaints;
    view.set_actualstep_str("+1");
    EXPECT_EQ(view.actualstep(), 999);
    EXPECT_EQ(td.updates, td_before);
    EXPECT_EQ(ruler.repaints, ruler_before);

    view.set_actualstep_str("start");
    view.set_actualstep(100);
    // Times are turned into steps of 2 s: one second is half a step and moves nothing, ten seconds
    // are 5 steps, from 100 to 105.
    view.set_actualstep_str("+1s");
    EXPECT_EQ(view.actualstep(), 100);
    view.set_actualstep_str("+10s");
    EXPECT_EQ(view.actualstep(), 105);
    // Text that is not a command leaves the cursor where it is, while a number out of range is
    // brought back to the nearest end, here 0.
    view.set_actualstep_str("bogus");
    EXPECT_EQ(view.actualstep(), 105);
    view.set_actualstep(-7);
    EXPECT_EQ(view.actualstep(), 0);
}

TEST_F(SigViewTest, CompareResamplesToTheShorterPeriodAndPairsByName) {
    // 100 steps of 2 ms become 200 steps of 1 ms, and the other file's 100 steps of 1 ms are then
    // extended to 200. The length warning therefore names 200 and not the original 100.
    view.load_allsig(analog_file(100, {"a", "b", "c"}, model::SamplePeriod(2, "ms")));
    LogCapture logs;
    auto other = analog_file(100, {"b", "a", "x"}, model::SamplePeriod(1, "ms"));
    // Changes its argument as well: the other container ends with 200 steps too.
    view.add_to_compare(other);
    EXPECT_TRUE(logs.contains(log::Level::Warning,
                              "signals with different periods (2ms;1ms) changing to 1ms"));
    EXPECT_TRUE(logs.contains(log::Level::Warning,
                              "signals with different lenghts (200;100) changing to 200"));
    EXPECT_TRUE(view.modified());
    EXPECT_TRUE(form.modified);
    EXPECT_EQ(view.nbsteps(), 200);
    EXPECT_EQ(other.nbsteps(), 200);
    // Only "a" and "b" exist on both sides, in a different order; "c" and "x" stay without a
    // partner.
    EXPECT_TRUE(logs.contains(log::Level::Info, "add to compare 2"));
    EXPECT_TRUE(view.get("a")->compare());
    EXPECT_EQ(view.get("a")->cmp_obj(), other.get("a"));
    EXPECT_FALSE(view.get("c")->compare());

    // With equal periods and lengths nothing has to be adapted, so there is no warning and pairing
    // alone does not mark the view as modified.
    SigView fresh;
    test::Table t2;
    fresh.set_tablewidget(&t2);
    fresh.load_allsig(analog_file(100, {"a", "b"}));
    LogCapture logs2;
    auto same = analog_file(100, {"a", "b"});
    fresh.add_to_compare(same);
    EXPECT_TRUE(logs2.messages(log::Level::Warning).empty());
    EXPECT_TRUE(logs2.contains(log::Level::Info, "add to compare 2"));
    EXPECT_FALSE(fresh.modified());
}

TEST_F(SigViewTest, TheViewKeepsTheComparedSignalsWhileTheyArePaired) {
    view.load_allsig(analog_file(100, {"a", "b"}));
    // Weak pointers watch the partners without keeping them alive, so expired() tells whether the
    // view still holds them.
    std::weak_ptr<model::AbstractSignal> a_partner;
    std::weak_ptr<model::AbstractSignal> b_partner;
    {
        auto other = analog_file(100, {"a", "b"});
        view.add_to_compare(other);
        a_partner = other.get("a");
        b_partner = other.get("b");
    }
    // The compared file is gone; its signals stay as long as the view's are paired with them.
    ASSERT_FALSE(a_partner.expired());
    EXPECT_EQ(view.get("a")->cmp_obj(), a_partner.lock());
    {
        auto again = analog_file(100, {"a"});
        view.add_to_compare(again); // "a" gets a new partner, "b" keeps its own
    }
    // Pairing "a" again released its old partner, and the scope above let go of the last other
    // owner. "b" had no counterpart in that file and was left alone.
    EXPECT_TRUE(a_partner.expired());
    EXPECT_FALSE(b_partner.expired());
    // Without this the deletion would open the "locked" box, for which no answer is scripted.
    view.set_locked(false);
    // The pointer from get() lasts only for this statement, so the test itself keeps neither "b"
    // nor its partner.
    view.delete_signals({view.get("b")});
    EXPECT_TRUE(b_partner.expired());

    std::weak_ptr<model::AbstractSignal> last;
    {
        auto third = analog_file(100, {"a"});
        view.add_to_compare(third);
        last = third.get("a");
    }
    ASSERT_FALSE(last.expired());
    // Loading replaces the paired signals, which ends the last pairing along with them.
    view.load_allsig(analog_file(100, {"a"}));
    EXPECT_TRUE(last.expired());
}

TEST_F(SigViewTest, ComparedBinaryRowsAreDoubled) {
    model::SignalContainer mine;
    mine.add_signal(model::Bsig::create(100, model::Transitions{{0, 0}, {10, 1}}, "d", "",
                                        model::SamplePeriod(1, "ms")));
    view.load_allsig(mine);
    model::SignalContainer other;
    other.add_signal(model::Bsig::create(100, model::Transitions{{0, 0}, {12, 1}}, "d", "",
                                         model::SamplePeriod(1, "ms")));
    view.add_to_compare(other);
    // One matched pair gives one doubled row, reported with the view's own signal.
    ASSERT_EQ(table.doubled.size(), 1u);
    EXPECT_EQ(table.doubled[0]->name(), "d");
}

TEST_F(SigViewTest, DeletingAskOrRefuse) {
    // std::get throws when the call was not a message box, so the icon checks also check the kind
    // of prompt.
    const auto icon = [](const orv::test::PromptCall& c) {
        return std::get<MessageRequest>(c.request).icon;
    };
    view.load_allsig(analog_file(100, {"a", "b"}));
    prompts.answer(Button::Ok);
    view.delete_signals({view.get("a")});
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "orvalis");
    EXPECT_EQ(boxes()[0].text, "Signals are locked for edit.\n\nMenu -> Edit -> Unlock");
    EXPECT_EQ(icon(prompts.calls()[0]), MessageIcon::Warning);
    // Refused means refused everywhere: neither the container nor the table lost a row.
    EXPECT_EQ(view.size(), 2u);
    EXPECT_EQ(table.rows.size(), 2u);

    prompts.answer(Button::Ok);
    // The view is still locked here, yet the box speaks of the selection: an empty list is noticed
    // before the lock.
    view.delete_signals({});
    EXPECT_EQ(boxes().back().title, "...");
    EXPECT_EQ(boxes().back().text, "No signals selected");

    // Answering No keeps the lock; only Yes below lifts it.
    prompts.answer(Button::No);
    view.dlg_unlock();
    EXPECT_TRUE(view.locked());
    EXPECT_EQ(boxes().back().title, "Signal is locked");
    EXPECT_EQ(boxes().back().text, "Signals are locked for edit. Do you want to unlock?");
    EXPECT_EQ(icon(prompts.calls().back()), MessageIcon::Question);
    prompts.answer(Button::Yes);
    view.dlg_unlock();
    EXPECT_FALSE(view.locked());
    // Unlocking alone is not a change to the data.
    EXPECT_FALSE(view.modified());

    int changed = 0;
    QObject::connect(&view, &SigView::changed, [&] { ++changed; });
    // Held so that it can be examined after the deletion. The signal leaves the view but is not
    // destroyed, unlike the signals replaced by a load or dropped by clear().
    const auto a = view.get("a");
    view.delete_signals({a});
    EXPECT_EQ(view.size(), 1u);
    EXPECT_EQ(table.names(), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(view.modified());
    EXPECT_FALSE(a->destroyed());
    // How often the signal is emitted is left open; at least one notice is required.
    EXPECT_GE(changed, 1);
}

// Lists and dialogs follow the view through `changed`: a load announces the old signals gone
// and then the new ones in place; closing the window announces that every signal is gone.
TEST_F(SigViewTest, ChangedAtBothEndsOfALoadAndOnDestroy) {
    view.load_allsig(analog_file(10, {"a", "b"}));
    // Connected only after this first load, so its notices are not recorded; the pointer keeps the
    // old signal readable after it is replaced.
    const model::SignalPtr old = view.get("a");
    std::vector<std::vector<std::string>> seen;
    QObject::connect(&view, &SigView::changed, [&] {
        std::vector<std::string> names;
        for (const auto& s : view.signals()) {
            names.push_back(s->name());
        }
        seen.push_back(names);
    });
    view.load_allsig(analog_file(10, {"c"}));
    // The first notice comes with an empty view and the second with the new signal, so a listener
    // must cope with finding no signals.
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{}, {"c"}}));
    EXPECT_TRUE(old->destroyed());
    seen.clear();
    view.destroy();
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{}}));
}

// Whoever keeps the view's signals is told before they are released and after the new ones are
// in place, also when the replacement fails; no events run in between, nor during a rebuild.
TEST_F(SigViewTest, AReplacementOfTheSignalsIsAnnouncedAtBothEnds) {
    view.load_allsig(analog_file(10, {"a", "b"}));
    std::vector<std::string> seen;
    std::vector<model::SignalPtr> before;
    // The handler must see the old signals still usable. What it finds wrong is added to the text,
    // so a plain "replacing" in a case means that nothing was released and events were held back.
    QObject::connect(&view, &SigView::signals_replacing, [&] {
        before.assign(view.signals().begin(), view.signals().end());
        const bool released =
            std::any_of(before.begin(), before.end(), [](const auto& s) { return s->destroyed(); });
        seen.push_back(std::string("replacing") + (released ? " released" : "") +
                       (events_allowed() ? " events" : ""));
    });
    QObject::connect(&view, &SigView::signals_replaced, [&] {
        std::string names;
        for (const auto& s : view.signals()) {
            names += " " + s->name();
        }
        seen.push_back("replaced" + names + (events_allowed() ? " events" : ""));
    });
    // The cases run in order on one view, each starting from what the one before left: "clear"
    // drops the "d" of the failed load, and "destroy" meets an empty view.
    const struct {
        const char* what;
        std::function<void()> replace;
        std::vector<std::string> seen;
    } cases[] = {
        {"load", [&] { view.load_allsig(analog_file(10, {"c"})); }, {"replacing", "replaced c"}},
        {"failed load",
         [&] {
             table.fail_add = true;
             // The table throws, but the new signal is already in the view, which is why the
             // closing notice names "d".
             EXPECT_THROW(view.load_allsig(analog_file(10, {"d"})), std::runtime_error);
             table.fail_add = false;
         },
         {"replacing", "replaced d"}},
        {"clear", [&] { view.clear(); }, {"replacing", "replaced"}},
        {"destroy", [&] { view.destroy(); }, {"replacing", "replaced"}},
    };
    for (const auto& c : cases) {
        seen.clear();
        c.replace();
        EXPECT_EQ(seen, c.seen) << c.what;
        // The hold on events must be lifted after each case, also when an exception ended it.
        EXPECT_TRUE(events_allowed()) << c.what;
    }
    // Rebuild brackets nest: after two starts the first end still holds events back and only the
    // second one lets them run.
    view.modif_start();
    view.modif_start();
    EXPECT_FALSE(events_allowed());
    view.modif_end();
    EXPECT_FALSE(events_allowed());
    view.modif_end();
    EXPECT_TRUE(events_allowed());
}

TEST_F(SigViewTest, ViewFileKeepsTheShownOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath("run.csv.ini");
    // The second name begins with U+0160 in its UTF-8 bytes, to check that names outside ASCII
    // survive being saved and looked up.
    view.load_allsig(analog_file(100, {"a", "\xc5\xa0peed", "c"}));
    // The user moved the last row to the top.
    std::rotate(table.shown.begin(), table.shown.end() - 1, table.shown.end());
    view.save_view(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The order comes from the rows as shown, not from the container, and the file is a JSON list
    // in plain ASCII, with the letter written as an escape.
    EXPECT_EQ(f.readAll().toStdString(), "[\"c\", \"a\", \"\\u0160peed\"]");
    f.close();

    // This load lacks one saved name and has a new one, "d". The missing name is logged and
    // skipped, and "d", which the file does not list, loses its row.
    view.load_allsig(analog_file(100, {"a", "c", "d"}));
    LogCapture logs;
    view.restore_view(path);
    EXPECT_EQ(table.names(), (std::vector<std::string>{"c", "a"}));
    EXPECT_TRUE(logs.contains(log::Level::Warning, "signal \xc5\xa0peed not found!"));

    // A broken file changes nothing.
    QFile bad(dir.filePath("bad.ini"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("[\"c\", ");
    // Closing writes the buffered bytes out, so restore_view() reads the cut-off list.
    bad.close();
    EXPECT_THROW(view.restore_view(dir.filePath("bad.ini")), Error);
    // The rows are as before, so the file must be parsed completely before the table is touched.
    EXPECT_EQ(table.names(), (std::vector<std::string>{"c", "a"}));
}

TEST_F(SigViewTest, DecoderModeCyclesBackToNone) {
    view.load_allsig(analog_file(10, {"a"}));
    for (int i = 0; i < 3; ++i) {
        view.cycle_protodecoder_mode();
    }
    // NONE comes round again after three steps; another mode would need a longer loop here.
    EXPECT_EQ(view.protodecoder(), render::ProtoDecMode::NONE);
}

TEST_F(SigViewTest, PixmapsAreReusedUntilTheSignalOrTheSizeChanges) {
    view.load_allsig(analog_file(1000, {"a"}));
    EXPECT_EQ(QPixmapCache::cacheLimit(), PIXMAP_CACHE_LIMIT);
    const auto a = view.get("a");
    // A pixmap's cacheKey() identifies its contents, so an equal key means the stored pixmap was
    // returned and a different one that it was drawn anew.
    const qint64 first = view.get_pixmap(a, 400, 100).cacheKey();
    EXPECT_EQ(view.get_pixmap(a, 400, 100).cacheKey(), first);
    a->taint();
    const qint64 second = view.get_pixmap(a, 400, 100).cacheKey();
    EXPECT_NE(second, first);
    // The size is part of what a stored pixmap is found by: one more pixel of width needs its own
    // drawing.
    EXPECT_NE(view.get_pixmap(a, 401, 100).cacheKey(), second);
    const qint64 third = view.get_pixmap(a, 401, 100).cacheKey();
    view.set_zoom(10, 500); // clears the whole cache
    EXPECT_NE(view.get_pixmap(a, 401, 100).cacheKey(), third);
}

// Scripts write samples through the buffer a numpy array shares (Asig.get_data()) and then
// call the view's update(). Afterwards every zoomed-out row is drawn from the new samples
// (its value range and min/max summary follow them); signals whose samples did not change keep
// their summary, range and display override.
TEST_F(SigViewTest, UpdateCatchesUpWithSamplesWrittenOutside) {
    const std::int64_t steps = 100000; // 250 steps per pixel at 400 pixels
    view.load_allsig(analog_file(steps, {"written", "kept", "read", "untouched", "adopted"}));
    const auto analog = [&](const char* name) {
        return std::static_pointer_cast<model::Asig>(view.get(name));
    };
    // "adopted" holds samples that belong to someone else, who keeps writing them.
    auto foreign = std::make_shared<std::vector<double>>(static_cast<std::size_t>(steps), 1.0);
    analog("adopted")->set_data(
        model::SampleBuffer::adopt(foreign->data(), foreign->size(), foreign));
    std::map<std::string, std::uint64_t> generation;
    // Drawing comes first because it builds the summary; a generation noted earlier could differ
    // for that reason alone.
    for (const char* name : {"written", "kept", "read", "untouched", "adopted"}) {
        (void)view.get_pixmap(analog(name), 400, 60); // range and summary made for drawing
        generation[name] = analog(name)->data_generation();
    }
    // Set after the range was computed: update() must leave the override standing, so this signal
    // reports -5 to 5 and not 0 to 16.
    analog("read")->minmax_override(-5.0, 5.0);

    model::SampleBufferPtr numpy_view = analog("written")->buffer(); // a script's array
    // Raises the maximum from 16 to 1000. The NaN written next must not spoil the range, which is
    // expected to be 0 to 1000.
    numpy_view->data()[50000] = 1000.0;
    numpy_view->data()[70001] = std::nan("");
    {
        // Written, but each block keeps its bounds: nothing to rebuild.
        model::SampleBufferPtr kept = analog("kept")->buffer();
        // Step 130 held 130 % 17 = 11, and 5.5 is also well inside 0 to 16, so neither bound
        // moves.
        kept->data()[130] = 5.5;
        // Asking for the buffer and only reading it must not count as a write.
        const model::SampleBufferPtr read = analog("read")->buffer();
        (void)read->data()[10];
    }
    (*foreign)[20] = -300.0;
    // The writes above went straight to memory without telling the view; this call is where they
    // are noticed.
    view.update();

    const struct {
        const char* name;
        bool rebuilt;
        model::MinMax range; // get_min_and_max()
    } cases[] = {
        {"written", true, {0.0, 1000.0}}, {"kept", false, {0.0, 16.0}},
        {"read", false, {-5.0, 5.0}},     {"untouched", false, {0.0, 16.0}},
        {"adopted", true, {-300.0, 1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sig = analog(c.name);
        EXPECT_EQ(sig->data_generation() != generation[c.name], c.rebuilt);
        const model::MinMax range = sig->get_min_and_max();
        EXPECT_EQ(range.min, c.range.min);
        EXPECT_EQ(range.max, c.range.max);
        const std::span<const double> samples = sig->get_data();
        // Must hold for "kept" as well, whose samples changed while its summary was not rebuilt.
        EXPECT_TRUE(sig->minmax_summary().matches(samples));
        // The row as drawn now is the row a fresh start from these samples draws.
        const QImage drawn = view.get_pixmap(sig, 400, 60).toImage();
        if (c.rebuilt) {
            // Forces a new drawing, which must equal the one made right after update(); a
            // difference would mean that the first still used old data.
            sig->taint();
            EXPECT_EQ(view.get_pixmap(sig, 400, 60).toImage(), drawn);
        }
    }

    // The array is still held: a later write is caught by the next update() as well.
    numpy_view->data()[3] = -1000.0;
    // Noticing a write once must not end the watch: the script still holds the same buffer and can
    // write again.
    view.update();
    EXPECT_EQ(analog("written")->get_min_and_max().min, -1000.0);
}

TEST_F(SigViewTest, TitleLengthAndClear) {
    view.load_allsig(analog_file(100, {"a"}));
    view.setfilename(QStringLiteral("/data/run.csv"), false);
    // "[*]" is Qt's place for the modified mark in a window title; the stored path does not
    // contain it.
    EXPECT_EQ(form.title, "/data/run.csv[*] - Orvalis");
    EXPECT_EQ(form.path, "/data/run.csv");
    EXPECT_EQ(*view.filename(), "/data/run.csv");
    view.set_actualstep(90);
    view.set_lenght(50);
    EXPECT_EQ(view.nbsteps(), 50);
    // The cursor at 90 lies beyond the new last step, 49, and goes back to the start instead of to
    // the nearest end.
    EXPECT_EQ(view.actualstep(), 0);
    EXPECT_EQ(view.get_zoom(), zoom(0, 49));
    EXPECT_TRUE(view.modified());

    const auto a = view.get("a");
    view.clear();
    // Clearing destroys the signals, while delete_signals() only takes them out of the view.
    EXPECT_TRUE(a->destroyed());
    EXPECT_EQ(view.size(), 0u);
    EXPECT_TRUE(table.rows.empty());
    EXPECT_TRUE(view.locked());
}

// Lengths of 2 and 3 steps are accepted and get the full window (the narrowest zoom is 3 steps
// wide); shorter ones are refused and leave the view as it was, not modified.
TEST_F(SigViewTest, ShortLengthsGetTheWholeWindowOrAreRefused) {
    // 4 is included as the first length whose full window, 0 to 3, reaches the minimum span of 3.
    // A fresh load in each round keeps the cases independent.
    for (const std::int64_t steps : {2, 3, 4}) {
        view.load_allsig(analog_file(100, {"a"}));
        view.set_actualstep(90);
        view.set_lenght(steps);
        EXPECT_EQ(view.get_zoom(), zoom(0, steps - 1)) << steps;
        EXPECT_EQ(ruler.stop, steps - 1) << steps;
        EXPECT_EQ(view.actualstep(), 0) << steps;
    }
    view.load_allsig(analog_file(100, {"a"}));
    view.resample(model::SamplePeriod(2, "s")); // 100 x 50 ms = 5 s: 2 steps
    view.set_zoom();
    EXPECT_EQ(view.get_zoom(), zoom(0, 1));

    view.load_allsig(analog_file(100, {"a"}));
    view.setfilename(std::nullopt, false);
    EXPECT_THROW(view.set_lenght(1), orv::ValueError);
    // 5 s in steps of 3 s leaves a single whole step, which is refused just like the length of 1
    // above.
    EXPECT_THROW(view.resample(model::SamplePeriod(3, "s")), orv::ValueError);
    // A refusal must come before anything is changed, since length, zoom and modified state are
    // all expected as they were.
    EXPECT_EQ(view.nbsteps(), 100);
    EXPECT_EQ(view.get_zoom(), zoom(0, 99));
    EXPECT_FALSE(view.modified());
}

TEST_F(SigViewTest, SetPeriodKeepsTheStepsAndDestroyReleasesEverything) {
    view.load_allsig(analog_file(100, {"a", "b"}));
    const auto a = view.get("a");
    view.set_period(model::SamplePeriod(2, "ms"));
    EXPECT_TRUE(view.modified());
    // Only the duration of a step changes, from 50 ms to 2 ms; resample() would have changed the
    // number of steps to keep the total time.
    EXPECT_EQ(view.nbsteps(), 100);
    EXPECT_EQ(view.period(), model::SamplePeriod(2, "ms"));
    // The period is kept by the signals too, so both places must agree after the change.
    EXPECT_EQ(a->period(), model::SamplePeriod(2, "ms"));

    view.destroy();
    // The table double keeps the last state it was given: updates are still switched off once the
    // view is destroyed.
    EXPECT_FALSE(table.updates);
    EXPECT_TRUE(table.rows.empty());
    EXPECT_EQ(view.size(), 0u);
    EXPECT_TRUE(a->destroyed());
}

} // namespace
} // namespace orv::view
