// The preferences, update and about dialogs, and the reading of update records.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>

#include "base/log_manager.h"
#include "base/prompt.h"
#include "base/sc_preferences.h"
#include "base/settings.h"
#include "base/singleton.h"
#include "dialogs/about_dialog.h"
#include "dialogs/preferences_dlg.h"
#include "dialogs/update_dialog.h"
#include "dialogs/update_record.h"
#include "support/scripted_prompt.h"

#include <gtest/gtest.h>

namespace {

using orv::dialogs::PreferencesDlg;
using orv::dialogs::UpdateDialog;
namespace settings = orv::settings;

// Runs the preferences, update and about dialogs as real Qt widgets and checks what they show,
// store and open. The preferences tests share one persistent store: the fixture empties it, the
// dialog fills its fields from it when built, and accepting the dialog writes them back. The
// update tests hand record text and the running version to the constructor, which decides whether
// the dialog is offered. Opening a link, finding the widget under the pointer and listing build
// details go through callables that the tests pass in.
class PreferencesTest : public ::testing::Test {
protected:
    // The store outlives a test, so values left by one would become the starting values of the
    // next dialog.
    void SetUp() override {
        auto store = settings::open(settings::Store::Preferences);
        store->clear();
        store->sync();
    }
    static bool stored(const char* name) {
        return settings::open(settings::Store::Preferences)->contains(QString::fromLatin1(name));
    }
};

TEST_F(PreferencesTest, ShowsTheValuesInUseWhenNothingIsStored) {
    PreferencesDlg dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Dialog");
    EXPECT_TRUE(dialog.lineEditLogLocation->text().isEmpty());
    EXPECT_TRUE(dialog.chBoxStartupLogo->isChecked());
    EXPECT_FALSE(dialog.checkBox_qtdialogs->isChecked());
    // Saves use gzip 9 when nothing is stored, so that is what is shown.
    EXPECT_EQ(dialog.comboHdf5Compres->currentText(), "gzip 9 (slow)");
    EXPECT_DOUBLE_EQ(dialog.doubleSpinBox_yellow->value(), 0.1);
    EXPECT_DOUBLE_EQ(dialog.doubleSpinBox_orange->value(), 1.0);
    EXPECT_EQ(dialog.stackedWidget->currentIndex(), 0);
    dialog.listWidget->setCurrentRow(2);
    EXPECT_EQ(dialog.stackedWidget->currentIndex(), 2);
    EXPECT_FALSE(dialog.comboHdf5Compres_2->isEnabled());
}

TEST_F(PreferencesTest, TheTolerancesKeepYellowBelowOrange) {
    const struct {
        double yellow, orange; // the start
        bool set_yellow;       // which one the user changes
        double value;
        double want_yellow, want_orange;
    } cases[] = {
        {0.1, 1.0, true, 2.0, 2.0, 2.001},
        {0.1, 1.0, true, 0.5, 0.5, 1.0}, // still below: orange stays
        {0.5, 1.0, false, 0.2, 0.199, 0.2},
        {0.1, 1.0, true, 15.0, 15.0, 15.0}, // orange cannot pass 15: equal at the end
        {0.1, 1.0, false, 0.0, 0.0, 0.0},   // nor yellow go below 0
    };
    for (const auto& c : cases) {
        {
            // The starting pair has to be in the store before the dialog is built, as its fields
            // are filled then.
            auto store = settings::open(settings::Store::Preferences);
            store->setValue("tolerance_ana1", c.yellow);
            store->setValue("tolerance_ana2", c.orange);
        }
        PreferencesDlg dialog(nullptr);
        (c.set_yellow ? dialog.doubleSpinBox_yellow : dialog.doubleSpinBox_orange)
            ->setValue(c.value);
        EXPECT_NEAR(dialog.doubleSpinBox_yellow->value(), c.want_yellow, 1e-9) << c.value;
        EXPECT_NEAR(dialog.doubleSpinBox_orange->value(), c.want_orange, 1e-9) << c.value;
    }
}

TEST_F(PreferencesTest, DefaultThenCancelStoresNothing) {
    settings::set_logfile(QStringLiteral("/var/tmp/mine.log"));
    auto* dialog = new PreferencesDlg(nullptr);
    QPointer<PreferencesDlg> alive(dialog);
    EXPECT_EQ(dialog->lineEditLogLocation->text(), "/var/tmp/mine.log");
    // The button changes the field alone. The stored path is written on acceptance, so the
    // rejection below leaves it as it was.
    dialog->ButDefaultLog->click();
    EXPECT_EQ(dialog->lineEditLogLocation->text(), orv::log::default_logfile());
    dialog->show();
    dialog->reject();
    EXPECT_EQ(settings::logfile(), "/var/tmp/mine.log");
    EXPECT_FALSE(stored("hdf5compression"));
    // Closed, the dialog goes, and its help timer with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No event loop runs here, so the deferred delete happens when its events are sent by hand;
    // the QPointer then turns null.
    EXPECT_TRUE(alive.isNull());
}

TEST_F(PreferencesTest, OkWritesTheShownValues) {
    // Made on the heap like the window makes them: closing deletes them.
    auto* dialog = new PreferencesDlg(nullptr);
    dialog->show();
    dialog->checkBox_qtdialogs->setChecked(true);
    // Closing deletes the dialog, so its widgets are not touched after this call and the checks go
    // to the store.
    dialog->accept();
    auto store = settings::open(settings::Store::Preferences);
    EXPECT_EQ(store->value("logfile").toString(), "");
    // A ticked box is stored as 2, the value of Qt::Checked, and a cleared one as 0, as the logo
    // check further down shows.
    EXPECT_EQ(store->value("startuplogo").toInt(), 2);
    EXPECT_EQ(store->value("QtDialogs").toInt(), 2);
    // The row of the combo box is stored, not the gzip level: the row reading gzip 9 gives 2, and
    // row 0 chosen below gives 0.
    EXPECT_EQ(store->value("hdf5compression").toInt(), 2); // what saves used before: unchanged
    EXPECT_DOUBLE_EQ(store->value("tolerance_ana1").toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(store->value("tolerance_ana2").toDouble(), 1.0);

    auto* again = new PreferencesDlg(nullptr);
    again->chBoxStartupLogo->setChecked(false);
    again->comboHdf5Compres->setCurrentIndex(0);
    again->lineEditLogLocation->setText(QStringLiteral("logs/run.log"));
    again->accept();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(orv::Singleton<orv::ScPreferences>::instance().logo(), 0);
    EXPECT_EQ(settings::hdf5compression(), 0);
    // A relative path is stored as the absolute path it means now.
    EXPECT_EQ(settings::logfile(),
              QDir::current().absoluteFilePath(QStringLiteral("logs/run.log")));
}

TEST_F(PreferencesTest, TheHelpPaneShowsWhatIsUnderThePointer) {
    PreferencesDlg dialog(nullptr);
    QWidget* under = dialog.ButDefaultLog;
    // The probe replaces the lookup of the real pointer. It captures the variable by reference, so
    // assigning another widget to it moves the pointer for the next tick.
    dialog.set_pointer_probe([&under] { return under; });
    ASSERT_TRUE(dialog.help_timer()->isActive());
    EXPECT_EQ(dialog.help_timer()->interval(), 50);
    // 120 ms leaves time for two ticks of the 50 ms timer, so the pane has been refreshed even if
    // one comes late.
    QTest::qWait(120);
    EXPECT_EQ(dialog.textEdit->toPlainText(),
              "Default location of log file is in user home directory.");
    under = dialog.lineEditLogLocation;
    QTest::qWait(120);
    EXPECT_EQ(dialog.textEdit->toPlainText(), "Path to log file.\nleave empty for no log file.");
    under = dialog.label_10; // no description: the pane empties
    QTest::qWait(120);
    EXPECT_TRUE(dialog.textEdit->toPlainText().isEmpty());
}

// ---- update records

TEST(UpdateRecord, ShowsOnlyARecordOfANewerVersion) {
    const struct {
        const char* text;
        bool shown;
    } cases[] = {
        {"new: 1.2.0\nchangelog: faster\n", true},
        {"new: 1.0.9\n", false},
        {"new: 1.1.0\n", false},                                           // equal
        {"", false},                                                       // empty
        {"new: [1.2.0\n", false},                                          // not YAML
        {"- 1.2.0\n- 1.3.0\n", false},                                     // not a mapping
        {"new: {major: 2}\n", false},                                      // not a scalar
        {"{\"new\": \"1.2.0\", \"link\": \"https://x.example/d\"}", true}, // JSON text
        {"new: 1.10.0\n", true},                                           // above 1.9 and 1.1
        {"new: 1.0a\n", false},
        {"new: 1.1.0a\n", false}, // a letter suffix is below the plain version
        {"new: beta\n", false},   // no digits: in doubt, not newer
        {"new: 1.1.0.1\n", true},
    };
    for (const auto& c : cases) {
        // Each text is judged against a running version of 1.1.0, part by part as numbers: 1.10.0
        // is newer because 10 is above 1, while 1.0.9 is not, because its second part is already
        // lower and the 9 no longer counts.
        UpdateDialog dialog(nullptr, QString::fromUtf8(c.text), QStringLiteral("1.1.0"));
        EXPECT_EQ(dialog.offered(), c.shown) << c.text;
        // The test never calls show(): the constructor itself shows the dialog when the record is
        // worth offering.
        EXPECT_EQ(dialog.isVisible(), c.shown) << c.text;
    }
}

// Parts compare as numbers, so 10 is above 9 and 02 equals 2. A letter suffix ranks below the same
// version without it and an extra part ranks above, which gives the order 1.0a, 1.0, 1.0.1. Twenty
// nines exceed 64 bits, so parts must be compared without overflow; in that pair the second part
// decides.
TEST(UpdateRecord, VersionsHaveATotalOrder) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.10.0", "1.9.0", 1}, {"1.9.0", "1.10.0", -1},
        {"1.2.0", "1.2.0", 0},  {"1.02", "1.2", 0},
        {"1.0a", "1.0", -1},    {"1.0", "1.0.1", -1},
        {"1.0a", "1.0b", -1},   {"1.0.1", "1.0a", 1},
        {"2", "10", -1},        {"99999999999999999999.1", "99999999999999999999.0", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orv::dialogs::compare_versions(c.a, c.b), c.order) << c.a << " " << c.b;
        EXPECT_EQ(orv::dialogs::compare_versions(c.b, c.a), -c.order) << c.b << " " << c.a;
    }
}

TEST(UpdateRecord, IsReadDefensively) {
    std::string error;
    EXPECT_FALSE(orv::dialogs::parse_update_record(
        "new: 2.0\nchangelog: '" + std::string(70000, 'x') + "'\n", &error));
    EXPECT_NE(error.find("longer than"), std::string::npos);
    // 5000 nested brackets could exhaust the stack of a recursive parser; the call has to come
    // back with no record. The error argument may be left out.
    EXPECT_FALSE(
        orv::dialogs::parse_update_record(std::string(5000, '[') + "1" + std::string(5000, ']')));
    EXPECT_FALSE(orv::dialogs::parse_update_record("new: &a 1.2\nnow: *a\nx: [*a]\n"));
    const auto record = orv::dialogs::parse_update_record("new: 1.2.0\n");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->link, orv::dialogs::default_download_link());
}

TEST(UpdateDialog, ShowsTheRecordAsPlainTextAndOpensOnlyWebLinks) {
    std::vector<QString> opened;
    const auto opener = [&opened](const QString& link) { opened.push_back(link); };
    UpdateDialog dialog(nullptr,
                        QStringLiteral("new: 1.2.0\nnow: 0.5\nlink: https://orvalis.example/get\n"
                                       "changelog: \"<b>bold</b> & more\"\n"),
                        QStringLiteral("1.1.0"), opener);
    ASSERT_TRUE(dialog.offered());
    EXPECT_EQ(dialog.windowTitle(), "Signal Update");
    EXPECT_EQ(dialog.lineEdit_current->text(), "1.1.0"); // the running program's, not "now"
    EXPECT_EQ(dialog.lineEdit_new->text(), "1.2.0");
    // Taken as rich text, the tags would vanish and leave "bold & more"; the changelog must appear
    // letter for letter.
    EXPECT_EQ(dialog.textEdit_changelog->toPlainText(), "<b>bold</b> & more");
    dialog.pushButton->click();
    EXPECT_EQ(opened, std::vector<QString>{"https://orvalis.example/get"});
    EXPECT_TRUE(dialog.isVisible()); // stays open

    // Schemes other than http and https, a bare path and an address without a host are refused:
    // the user gets one message and the opener is not called.
    for (const char* link :
         {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "http://"}) {
        UpdateDialog refused(nullptr, QStringLiteral("new: 9.0\nlink: '%1'\n").arg(link),
                             QStringLiteral("1.1.0"), opener);
        ASSERT_TRUE(refused.offered()) << link;
        orv::test::ScriptedPrompt prompts;
        prompts.answer(orv::Button::Ok);
        refused.open_link();
        ASSERT_EQ(prompts.calls().size(), 1u) << link;
        EXPECT_TRUE(std::get<orv::MessageRequest>(prompts.calls()[0].request).plain_text);
    }
    EXPECT_EQ(opened.size(), 1u);
}

TEST(UpdateDialog, ShowsAndOpensLinksAsTheyAreReachedAndRefusesDirectionControls) {
    // The field shows the very string that goes to the opener. A non-ASCII host turns into
    // punycode and such characters in the path into percent-encoded UTF-8, so é becomes %C3%A9.
    // Direction controls are spelled out as their code points in the field, and the link is
    // refused.
    const struct {
        const char* link;
        const char* shown; // and opened, when not refused
        bool opened;
    } cases[] = {
        {"https://orvalis.example/get", "https://orvalis.example/get", true},
        // A Cyrillic letter that looks like a Latin one: the host in punycode.
        {"https://\u0430pple.com/get", "https://xn--pple-43d.com/get", true},
        {"http://\u4f8b\u3048.jp/dl?v=1", "http://xn--r8jz45g.jp/dl?v=1", true},
        {"https://orvalis.example/\u00e9t\u00e9", "https://orvalis.example/%C3%A9t%C3%A9", true},
        // A right-to-left override makes "exe.txt" read as "txt.exe".
        {"https://orvalis.example/\u202etxt.exe", "https://orvalis.example/<U+202E>txt.exe", false},
        {"https://\u2067orvalis.example\u2069/", "https://<U+2067>orvalis.example<U+2069>/", false},
    };
    for (const auto& c : cases) {
        std::vector<QString> opened;
        UpdateDialog dialog(
            nullptr, QStringLiteral("new: 9.0\nlink: '%1'\n").arg(QString::fromUtf8(c.link)),
            QStringLiteral("1.1.0"), [&opened](const QString& link) { opened.push_back(link); });
        ASSERT_TRUE(dialog.offered()) << c.link;
        EXPECT_EQ(dialog.lineEdit_link->text(), QString::fromUtf8(c.shown)) << c.link;
        orv::test::ScriptedPrompt prompts;
        if (!c.opened) {
            prompts.answer(orv::Button::Ok);
        }
        dialog.open_link();
        EXPECT_EQ(opened, c.opened ? std::vector<QString>{QString::fromUtf8(c.shown)}
                                   : std::vector<QString>{})
            << c.link;
        EXPECT_EQ(prompts.calls().size(), c.opened ? 0u : 1u) << c.link;
    }
}

// ---- about

TEST(AboutDialog, ShowsTheVersionAndRefillsTheBuildTab) {
    int builds = 0;
    std::vector<QString> opened;
    orv::dialogs::AboutDialog dialog(
        nullptr, [&builds] { return QStringList{QStringLiteral("build %1").arg(++builds)}; },
        [&opened](const QString& link) { opened.push_back(link); });
    EXPECT_EQ(dialog.windowTitle(), "About");
    EXPECT_EQ(dialog.tabWidget->currentIndex(), 0);
    EXPECT_TRUE(dialog.textBrowser_about->toPlainText().contains("Version: 1.1.0"));
    // Building the dialog does not gather the build details; that waits until tab 2 is chosen.
    EXPECT_EQ(builds, 0);
    dialog.tabWidget->setCurrentIndex(2);
    EXPECT_EQ(dialog.textEdit_build->toPlainText(), "build 1");
    // Setting the same index again would signal no change, so the test leaves the tab and returns;
    // the text is then fetched anew.
    dialog.tabWidget->setCurrentIndex(1);
    dialog.tabWidget->setCurrentIndex(2);
    EXPECT_EQ(dialog.textEdit_build->toPlainText(), "build 2");
    dialog.link_clicked(QUrl(QStringLiteral("https://orvalis.example")));
    dialog.link_clicked(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(opened, std::vector<QString>{"https://orvalis.example"});
}

} // namespace
