#include "dialogs/cfile.h"

#include <cmath>
#include <cstdint>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "base/errors.h"
#include "base/mapped_memory.h"
#include "base/no_events.h"
#include "formats/csv_reader.h"
#include "formats/file_manager.h"
#include "formats/hdf5_writer.h"
#include "formats/parallel.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "support/log_capture.h"
#include "support/temp_mappings.h"

#include <gtest/gtest.h>

namespace {

using orv::log::Level;
using orv::model::SignalContainer;

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    int shown = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        shown += event->type() == QEvent::Show ? 1 : 0;
        return false;
    }
};

// Notes whether a widget became the active window.
class FocusSpy : public QObject {
public:
    bool had_focus = false;
    bool eventFilter(QObject*, QEvent* event) override {
        had_focus = had_focus || event->type() == QEvent::WindowActivate;
        return false;
    }
};

class CfileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override {
        // However a read ends, the cursor is back and the dialog closed.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(cfile.progress_dialog()->isVisible());
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    FocusSpy focus_spy;
    QWidget window;
    orv::dialogs::Cfile cfile{&window};
};

TEST_F(CfileTest, ReadsAFileWithItsSize) {
    ShowCounter counter;
    cfile.progress_dialog()->installEventFilter(&counter);
    write(path("run.csv"), "time,speed,valve\n0.0,0.0,0\n0.05,1.5,1\n0.1,2.25,1\n");
    const auto file = cfile.fileopen(path("run.csv"));
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(file->all_sig->size(), 2u);
    EXPECT_EQ(file->all_sig->signals()[0]->name(), "speed");
    EXPECT_EQ(file->filesize, "49.00 bytes");
    // The dialog was on screen during the read.
    EXPECT_EQ(counter.shown, 1);
}

TEST_F(CfileTest, TheWindowHasTheFocusAgainAfterARead) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    write(path("run.csv"), "time,speed\n0.0,0.0\n0.05,1.5\n");
    cfile.progress_dialog()->installEventFilter(&focus_spy);
    ASSERT_TRUE(cfile.fileopen(path("run.csv")).has_value());
    EXPECT_TRUE(focus_spy.had_focus) << "the dialog never took the focus: nothing to hand back";
    // Keys must reach the window again, not the hidden dialog; also after the next read, for
    // which the dialog comes up again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 2000));
    ShowCounter counter;
    cfile.progress_dialog()->installEventFilter(&counter);
    ASSERT_TRUE(cfile.fileopen(path("run.csv")).has_value());
    EXPECT_EQ(counter.shown, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 2000));
}

TEST_F(CfileTest, FailuresAreLoggedAndGiveNothing) {
    write(path("data.xyz"), "1,2\n");
    write(path("bad.csv"), "time,a\n0,1\n");
    write(path("empty.piscope"), "");
    struct Case {
        QString file;
        Level level;
        std::string message; // the start of the logged message; empty: nothing logged
    };
    const Case cases[] = {
        {QString(), Level::Debug, ""},
        {path("missing.csv"), Level::Warning, "No such file: " + path("missing.csv").toStdString()},
        {path("data.xyz"), Level::Warning, "NotImplementedError extension .xyz is not implemented"},
        {path("bad.csv"), Level::Error, "Cannot read " + path("bad.csv").toStdString()},
    };
    for (const Case& c : cases) {
        orv::test::LogCapture cap;
        EXPECT_FALSE(cfile.fileopen(c.file).has_value()) << c.file.toStdString();
        const auto records = cap.records();
        std::vector<orv::test::LogRecord> shown;
        for (const auto& r : records) {
            if (r.level >= Level::Warning) {
                shown.push_back(r);
            }
        }
        if (c.message.empty()) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u) << c.file.toStdString();
        EXPECT_EQ(shown[0].level, c.level);
        EXPECT_EQ(shown[0].message, c.message);
        if (c.level == Level::Error) {
            // With the report of the reader's error.
            EXPECT_NE(shown[0].error.find("IndexError"), std::string::npos) << shown[0].error;
        }
    }
}

// A file that cannot be read is the file's fault: the message window shows the error's kind
// and message first, then only the program's own calls from the reading code (the read that
// Cfile started) to where the error was raised, with paths relative to the source tree. The
// log file keeps the whole trace.
TEST_F(CfileTest, UnreadableFilesShowTheErrorAndTheReadingCodeOnly) {
    write(path("one-row.csv"), "time,a\n0,1\n");
    write(path("empty.csv"), "");
    write(path("text.hdf5"), "This is a letter, not a signal file.\n");
    write(path("truncated.hdf5"), QByteArray("\x89HDF\r\n\x1a\n\0\0\0\0\0\x08\x08\0", 16));
    for (const char* name : {"one-row.csv", "empty.csv", "text.hdf5", "truncated.hdf5"}) {
        SCOPED_TRACE(name);
        orv::test::LogCapture cap;
        EXPECT_FALSE(cfile.fileopen(path(name)).has_value());
        const auto errors = cap.messages(Level::Error);
        ASSERT_EQ(errors.size(), 1u);
        const orv::test::LogRecord record = cap.records().back();
        ASSERT_EQ(record.message, "Cannot read " + path(name).toStdString());
        // The whole report ends with "<kind>: <message>"; the window starts with it.
        const std::string& full = record.error;
        const std::string kind_and_message = full.substr(full.rfind('\n') + 1);
        const std::string& shown = record.window_error;
        EXPECT_EQ(shown.rfind(kind_and_message + "\nTraceback (most recent call last):\n", 0), 0u)
            << shown;
        const QStringList lines = QString::fromStdString(shown).split('\n').mid(2); // the calls
        ASSERT_FALSE(lines.isEmpty()) << shown;
        const QRegularExpression own_call(
            R"re(^  (File "(src|tests)/[^"]+", line [0-9]+, in |in )orv::.*$)re");
        for (const QString& line : lines) {
            EXPECT_TRUE(own_call.match(line).hasMatch()) << line.toStdString();
        }
        // Outermost first: from the read Cfile started to the reading code.
        EXPECT_TRUE(lines.front().contains("orv::dialogs::Cfile::fileopen")) << shown;
        EXPECT_TRUE(lines.back().contains("orv::formats::")) << shown;
        // The log file's report still has the calls around it (the test's own, here).
        EXPECT_NE(full.find("testing::"), std::string::npos) << full;
    }
}

TEST_F(CfileTest, MissingFileShowsNoProgressDialog) {
    orv::test::LogCapture cap;
    ShowCounter counter;
    cfile.progress_dialog()->installEventFilter(&counter);
    EXPECT_FALSE(cfile.fileopen(QStringLiteral("surely/not/here.csv")).has_value());
    EXPECT_FALSE(cfile.progress_dialog()->isVisible());
    EXPECT_EQ(counter.shown, 0);
    ASSERT_EQ(cap.messages(Level::Warning).size(), 1u);
    EXPECT_EQ(cap.messages(Level::Warning)[0],
              "No such file: " +
                  QDir::current().absoluteFilePath("surely/not/here.csv").toStdString());
}

TEST_F(CfileTest, AFileWithoutSignalsIsSilentlyNotOpened) {
    orv::formats::FileManager registry;
    registry.register_reader(
        [](const std::string&, SignalContainer&, const orv::formats::Progress&) {}, ".none",
        "nothing");
    cfile.set_registry(&registry);
    write(path("a.none"), "x");
    orv::test::LogCapture cap;
    EXPECT_FALSE(cfile.fileopen(path("a.none")).has_value());
    for (const auto& r : cap.records()) {
        EXPECT_LT(r.level, Level::Warning) << r.message;
    }
}

// A reader that reports progress at every step of a fake clock: the dialog changes at most
// every 0.3 s of that clock, plus every forced report.
TEST_F(CfileTest, ProgressIsThrottled) {
    double now = 1000.0;
    cfile.set_clock([&now] { return now; });
    std::vector<QString> seen;
    orv::formats::FileManager registry;
    registry.register_reader(
        [&](const std::string&, SignalContainer& all, const orv::formats::Progress& progress) {
            QProgressDialog* dialog = cfile.progress_dialog();
            EXPECT_EQ(dialog->labelText(), "please wait, opening file");
            EXPECT_EQ(dialog->maximum(), 0); // busy
            seen.push_back(dialog->labelText());
            for (int i = 0; i < 1000; ++i) {
                now += 0.001; // one report per millisecond, one second in all
                const bool force = i == 500;
                progress("step " + std::to_string(i), i, 1000, force);
                if (seen.empty() || seen.back() != dialog->labelText()) {
                    seen.push_back(dialog->labelText());
                    EXPECT_EQ(dialog->value(), i);
                    EXPECT_EQ(dialog->maximum(), 1000);
                }
            }
            all.add_signal(orv::model::Asig::create(3, "a"));
        },
        ".fake", "fake");
    cfile.set_registry(&registry);
    write(path("a.fake"), "x");
    ASSERT_TRUE(cfile.fileopen(path("a.fake")).has_value());
    // The opening message, then updates at about 0.3 s, the forced one at 0.5 s and one 0.3 s
    // after that.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_NE(std::find(seen.begin(), seen.end(), QStringLiteral("step 500")), seen.end());
}

// The window keeps painting: events posted during the read are handled at each shown update.
TEST_F(CfileTest, PendingEventsRunDuringTheRead) {
    bool handled_inside = false;
    orv::formats::FileManager registry;
    registry.register_reader(
        [&](const std::string&, SignalContainer& all, const orv::formats::Progress& progress) {
            bool ran = false;
            QMetaObject::invokeMethod(
                &window, [&ran] { ran = true; }, Qt::QueuedConnection);
            progress("reading", 1, 2, true);
            handled_inside = ran;
            all.add_signal(orv::model::Asig::create(3, "a"));
        },
        ".fake", "fake");
    cfile.set_registry(&registry);
    write(path("a.fake"), "x");
    ASSERT_TRUE(cfile.fileopen(path("a.fake")).has_value());
    EXPECT_TRUE(handled_inside);
}

// A command run by the events of a read (a box answered meanwhile) asks for another read:
// it is refused, and the running read keeps its dialog and gives its own result.
TEST_F(CfileTest, NoReadInsideARead) {
    write(path("b.csv"), "time,other\n0.0,1\n0.05,2\n");
    std::optional<orv::formats::SignalFile> inner;
    bool asked = false;
    bool dialog_shown_after = false;
    bool busy_during = false;
    orv::test::LogCapture cap;
    orv::formats::FileManager registry;
    registry.register_reader(
        [&](const std::string&, SignalContainer& all, const orv::formats::Progress& progress) {
            busy_during = cfile.reading();
            QMetaObject::invokeMethod(
                &window,
                [&] {
                    asked = true;
                    inner = cfile.fileopen(path("b.csv"));
                },
                Qt::QueuedConnection);
            progress("reading", 1, 2, true);
            dialog_shown_after = cfile.progress_dialog()->isVisible();
            all.add_signal(orv::model::Asig::create(3, "outer"));
        },
        ".fake", "fake");
    registry.register_reader(orv::formats::read_csv_file, ".csv", "csv");
    cfile.set_registry(&registry);
    write(path("a.fake"), "x");
    const auto outer = cfile.fileopen(path("a.fake"));
    ASSERT_TRUE(asked);
    EXPECT_TRUE(busy_during);
    EXPECT_FALSE(inner.has_value());
    EXPECT_TRUE(dialog_shown_after);
    ASSERT_TRUE(outer.has_value());
    EXPECT_EQ(outer->all_sig->signals().at(0)->name(), "outer");
    EXPECT_EQ(cap.messages(Level::Warning),
              std::vector<std::string>{"Cannot read " + path("b.csv").toStdString() +
                                       " while another file is being read"});
    // Once the read is over, reading is possible again, also after a failed read.
    EXPECT_FALSE(cfile.reading());
    cfile.set_registry(nullptr);
    write(path("bad.csv"), "time,a\n0,1\n");
    EXPECT_FALSE(cfile.fileopen(path("bad.csv")).has_value());
    const auto after = cfile.fileopen(path("b.csv"));
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->all_sig->signals().at(0)->name(), "other");
}

// A click on the progress dialog's Cancel button, as the user's click arrives: an event that
// the reader's progress reports let through.
void click_cancel_later(QProgressDialog* dialog) {
    QPushButton* cancel = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == "Cancel") {
            cancel = b;
        }
    }
    ASSERT_NE(cancel, nullptr);
    QMetaObject::invokeMethod(
        cancel, [cancel] { cancel->click(); }, Qt::QueuedConnection);
}

// A read that ended cancelled: "Reading <file> cancelled" logged, nothing shown.
void expect_cancelled(const orv::test::LogCapture& cap, const QString& file) {
    for (const auto& r : cap.records()) {
        EXPECT_LT(r.level, Level::Warning) << r.message;
    }
    const auto infos = cap.messages(Level::Info);
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos.back(),
              "Reading " + QFileInfo(file).absoluteFilePath().toStdString() + " cancelled");
}

// Cancel ends the reader at its next progress report (the reports between shown updates let
// the click through): nothing is opened, what the reader held is freed, nothing is shown in
// the message window, and the next read runs normally.
TEST_F(CfileTest, CancelStopsTheReadAndFreesWhatItRead) {
    std::weak_ptr<std::vector<double>> held;
    int reports = 0;
    bool cancel = true;
    orv::formats::FileManager registry;
    registry.register_reader(
        [&](const std::string&, SignalContainer& all, const orv::formats::Progress& progress) {
            auto samples = std::make_shared<std::vector<double>>(1000, 1.0);
            held = samples;
            for (reports = 0; reports < 300; ++reports) {
                if (cancel && reports == 3) {
                    click_cancel_later(cfile.progress_dialog());
                }
                QTest::qSleep(1); // a reader at work: reports every millisecond
                progress("reading", reports, 300, false);
            }
            all.add_signal(orv::model::Asig::create(3, "a"));
        },
        ".fake", "fake");
    cfile.set_registry(&registry);
    write(path("a.fake"), "x");
    {
        orv::test::LogCapture cap;
        EXPECT_FALSE(cfile.fileopen(path("a.fake")).has_value());
        EXPECT_LT(reports, 300);
        EXPECT_TRUE(held.expired());
        expect_cancelled(cap, path("a.fake"));
    }
    cancel = false;
    const auto again = cfile.fileopen(path("a.fake"));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(reports, 300);
}

// The cancel decides how the read ends, also for a reader that does not let the error pass as
// it is: one that turns it into an error of its own on its way out (a reader in Python gets it
// as a Python exception, which comes back as another kind) and one that takes it for a failure
// of its own and goes on. Either read ends cancelled: nothing opened, no message shown.
TEST_F(CfileTest, ACancelledReadEndsCancelledWhateverTheReaderMadeOfIt) {
    enum class Reader { TurnsIntoAnother, GoesOn };
    for (const Reader kind : {Reader::TurnsIntoAnother, Reader::GoesOn}) {
        orv::formats::FileManager registry;
        registry.register_reader(
            [&](const std::string&, SignalContainer& all, const orv::formats::Progress& progress) {
                cfile.progress_dialog()->cancel();
                try {
                    progress("reading", 1, 2, true);
                } catch (const orv::CancelledError& e) {
                    if (kind == Reader::TurnsIntoAnother) {
                        throw orv::Error(std::string("RuntimeError: ") + e.what());
                    }
                }
                all.add_signal(orv::model::Asig::create(3, "a"));
            },
            ".fake", "fake");
        cfile.set_registry(&registry);
        write(path("a.fake"), "x");
        orv::test::LogCapture cap;
        EXPECT_FALSE(cfile.fileopen(path("a.fake")).has_value());
        expect_cancelled(cap, path("a.fake"));
    }
}

// Only the reading thread's reports reach the dialog: a report from a worker thread changes no
// widget and does not throw there; the cancel ends the read at the reading thread's next report.
TEST_F(CfileTest, ReportsFromOtherThreadsLeaveTheDialogAlone) {
    bool worker_went_on = false;
    bool stopped_after = false;
    std::string label;
    orv::formats::FileManager registry;
    registry.register_reader(
        [&](const std::string&, SignalContainer& all, const orv::formats::Progress& progress) {
            progress("reading", 1, 3, true);
            const auto from_a_worker = [&] {
                orv::formats::run_parallel(2, [&](std::size_t t) {
                    if (t == 1) {
                        progress("from a worker", 2, 3, true);
                        worker_went_on = true;
                    }
                });
            };
            from_a_worker();
            label = cfile.progress_dialog()->labelText().toStdString();
            cfile.progress_dialog()->cancel();
            worker_went_on = false;
            from_a_worker();
            stopped_after = true;
            progress("reading", 3, 3, true);
            stopped_after = false;
            all.add_signal(orv::model::Asig::create(3, "a"));
        },
        ".fake", "fake");
    cfile.set_registry(&registry);
    write(path("a.fake"), "x");
    orv::test::LogCapture cap;
    EXPECT_FALSE(cfile.fileopen(path("a.fake")).has_value());
    EXPECT_TRUE(worker_went_on);
    EXPECT_TRUE(stopped_after);
    EXPECT_EQ(label, "reading");
    expect_cancelled(cap, path("a.fake"));
}

// Six analog signals of 500,000 samples, gzip level 1: each one is inflated on worker threads
// and checked against its stored summary on worker threads too.
void write_compressed_recording(const std::string& path) {
    SignalContainer c;
    for (int s = 0; s < 6; ++s) {
        std::vector<double> v(500'000);
        std::uint64_t x = 12345 + static_cast<std::uint64_t>(s);
        for (std::size_t i = 0; i < v.size(); ++i) {
            x = x * 6364136223846793005u + 1442695040888963407u;
            v[i] = std::sin(static_cast<double>(i) * 1e-3 * (s + 1)) +
                   static_cast<double>(x >> 40) * 1e-8;
        }
        c.add_signal(orv::model::Asig::create(static_cast<std::int64_t>(v.size()), std::move(v),
                                              "s" + std::to_string(s), "",
                                              orv::model::SamplePeriod(1, "ms")));
    }
    orv::formats::h5::DatasetOptions options;
    options.gzip_level = 1;
    orv::formats::hdf5_save(c, path, options);
}

// A click on Cancel that arrives at any report of a compressed read on worker threads, also the
// report Cfile makes itself before the reader starts (a click that comes while the dialog comes
// up): every read ends cancelled with nothing opened and nothing escaping, its temporary sample
// files gone, until the reports run out before the click and the file opens.
TEST_F(CfileTest, ACancelAtAnyReportOfAThreadedCompressedReadEndsIt) {
    write_compressed_recording(path("gzip.hdf5").toStdString());
    // Several workers on any machine; the samples in temporary files.
    struct Settings {
        Settings() {
            orv::formats::set_worker_threads(4);
            orv::set_large_buffer_threshold(std::size_t{1} << 20);
        }
        ~Settings() {
            orv::formats::set_worker_threads(std::nullopt);
            orv::set_large_buffer_threshold(std::nullopt);
        }
    } const settings;
    int reports = 0;
    int cancel_at = 0;
    double now = 1000.0;
    // Called once per report; every report is shown (and lets events through).
    cfile.set_clock([&] {
        if (++reports == cancel_at) {
            click_cancel_later(cfile.progress_dialog());
        }
        return now += 1.0;
    });
    bool opened = false;
    for (cancel_at = 1; cancel_at < 1000 && !opened; ++cancel_at) {
        SCOPED_TRACE("cancel at report " + std::to_string(cancel_at));
        reports = 0;
        orv::test::LogCapture cap;
        std::optional<orv::formats::SignalFile> file;
        ASSERT_NO_THROW(file = cfile.fileopen(path("gzip.hdf5")));
        opened = file.has_value();
        if (opened) {
            EXPECT_LT(reports, cancel_at);
            EXPECT_EQ(file->all_sig->size(), 6u);
            // The opening reports, and per signal its own and those of its two runs on worker
            // threads (inflating, checking): a cancel came in each of them.
            EXPECT_GE(reports, 2 + 6 * 3);
        } else {
            expect_cancelled(cap, path("gzip.hdf5"));
        }
        file.reset();
        EXPECT_EQ(orv::test::temporary_files_held(), std::vector<std::string>{});
        EXPECT_FALSE(cfile.reading());
    }
    EXPECT_TRUE(opened);
}

// The dialog is on screen with its text, painted, before the reader starts: a reader that
// reports nothing for a while shows no blank dialog.
TEST_F(CfileTest, TheDialogShowsItsTextBeforeTheReaderStarts) {
    int label_paints = 0;
    class PaintCounter : public QObject {
    public:
        explicit PaintCounter(int& count)
            : count_(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            count_ += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }

    private:
        int& count_;
    } counter(label_paints);
    QProgressDialog* dialog = cfile.progress_dialog();
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        label->installEventFilter(&counter);
    }
    bool visible = false;
    QString text;
    int paints_at_start = 0;
    orv::formats::FileManager registry;
    registry.register_reader(
        [&](const std::string&, SignalContainer& all, const orv::formats::Progress&) {
            visible = dialog->isVisible();
            text = dialog->labelText();
            paints_at_start = label_paints;
            all.add_signal(orv::model::Asig::create(3, "a"));
        },
        ".fake", "fake");
    cfile.set_registry(&registry);
    write(path("a.fake"), "x");
    ASSERT_TRUE(cfile.fileopen(path("a.fake")).has_value());
    EXPECT_TRUE(visible);
    EXPECT_EQ(text, "please wait, opening file");
    EXPECT_GT(paints_at_start, 0);
}

TEST_F(CfileTest, LargeCountsAreScaledForTheDialog) {
    cfile.set_clock([] { return 1e9; });
    cfile.update_progress("big", 6'000'000'000, 12'000'000'000, true);
    QProgressDialog* dialog = cfile.progress_dialog();
    EXPECT_GT(dialog->maximum(), 0);
    EXPECT_NEAR(static_cast<double>(dialog->value()) / dialog->maximum(), 0.5, 1e-6);
    cfile.update_progress("busy", 0, 0, true);
    EXPECT_EQ(dialog->maximum(), 0);
    dialog->reset();
    dialog->hide();
}

// Inside a paint, a model reset or a table rebuild a progress report shows nothing and runs no
// events (a window-modal progress dialog runs them as its value is set); the next one outside
// is shown.
TEST_F(CfileTest, NoProgressShownWhereNoEventsMayRun) {
    cfile.set_clock([] { return 1e9; });
    QProgressDialog* dialog = cfile.progress_dialog();
    dialog->show();
    int ran = 0;
    QMetaObject::invokeMethod(
        &window, [&] { ++ran; }, Qt::QueuedConnection);
    {
        const orv::NoEventsScope paint("a paint");
        cfile.update_progress("inside", 5, 10, true);
    }
    EXPECT_EQ(ran, 0);
    EXPECT_NE(dialog->labelText(), "inside");
    cfile.update_progress("outside", 5, 10, true);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(dialog->labelText(), "outside");
    EXPECT_EQ(dialog->value(), 5);
    dialog->reset();
    dialog->hide();
}

TEST(DummySignals, TwoSignalsOverSeventySeconds) {
    const SignalContainer c = orv::dialogs::make_dummy();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.signals()[0]->name(), "sig1");
    EXPECT_FALSE(c.signals()[0]->isdigital());
    EXPECT_EQ(c.signals()[1]->name(), "sig2");
    EXPECT_TRUE(c.signals()[1]->isdigital());
    for (const auto& sig : c) {
        EXPECT_EQ(sig->get_nbsteps(), 1400);
        EXPECT_EQ(sig->period().repr(), "50ms");
        EXPECT_EQ(sig->info().note(), "");
    }
    EXPECT_EQ(c.nbsteps(), 1400);
    EXPECT_DOUBLE_EQ(c.get_lenght(), 70.0);
    const auto& bin = static_cast<const orv::model::Bsig&>(*c.signals()[1]);
    EXPECT_EQ(bin.get_data().size(), 8u);
    // The analog demo data is not flat.
    auto& ana = static_cast<orv::model::Asig&>(*c.signals()[0]);
    const auto mm = ana.get_min_and_max(true);
    EXPECT_LT(mm.min, mm.max);
}

} // namespace
