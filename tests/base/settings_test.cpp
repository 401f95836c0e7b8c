/*
 * Checks the stored settings: typed accessors over three QSettings stores, and the ScPreferences
 * singleton that handles the start logo. Values outlive the object that wrote them, so the fixture
 * empties the stores around each test. Tests write through the typed setters, or through store_raw
 * when a value of the wrong type is needed, and read back through the accessors, which supply
 * defaults and convert text to numbers.
 */
#include "base/settings.h"

#include <QDir>

#include "base/log.h"
#include "base/sc_preferences.h"
#include "base/singleton.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace {

namespace st = orv::settings;

class Settings : public ::testing::Test {
protected:
    // Clearing beforehand as well covers values left by a run that was broken off before TearDown.
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        for (auto store : {st::Store::Preferences, st::Store::MainWindow, st::Store::Data}) {
            auto s = st::open(store);
            s->clear();
            // sync() writes the change out now instead of leaving it for a later moment.
            s->sync();
        }
    }
    // "startuplogo" has one accessor: the preferences accessor.
    static orv::ScPreferences& preferences() {
        return orv::Singleton<orv::ScPreferences>::instance();
    }
    // Bypasses the typed setters, so a test can plant text, or something that is no number, under
    // a key that holds a number.
    static void store_raw(st::Key key, const QVariant& value) {
        auto s = st::open(key.store);
        s->setValue(key.name, value);
        s->sync();
    }
};

TEST_F(Settings, StoresUseTheOrganisationAndTheThreeApplications) {
    for (auto [store, name] :
         {std::pair{st::Store::Preferences, "preferences"},
          std::pair{st::Store::MainWindow, "mainwindow"}, std::pair{st::Store::Data, "data"}}) {
        const auto s = st::open(store);
        EXPECT_EQ(s->organizationName(), "Orvalis");
        EXPECT_EQ(s->applicationName(), name);
        // Never the real user's configuration.
        EXPECT_TRUE(s->fileName().startsWith(QDir::homePath())) << s->fileName().toStdString();
    }
}

TEST_F(Settings, DefaultsWhenAbsent) {
    EXPECT_EQ(preferences().logo(), 1);
    EXPECT_EQ(st::logfile(), "");
    EXPECT_EQ(st::qt_dialogs(), 0);
    EXPECT_EQ(st::hdf5compression(), 2);
    // With nothing stored, the caller's own fallback is returned: 1 here, against 2 when no
    // argument is given.
    EXPECT_EQ(st::hdf5compression(st::defaults::hdf5compression_dialog), 1);
    EXPECT_DOUBLE_EQ(st::tolerance_ana1(), 0.1);
    EXPECT_DOUBLE_EQ(st::tolerance_ana2(), 1.0);
    EXPECT_TRUE(st::geometry().isEmpty());
    EXPECT_TRUE(st::window_state().isEmpty());
    EXPECT_TRUE(st::recent().isEmpty());
    EXPECT_EQ(st::lastver(), "0");
}

TEST_F(Settings, NumbersStoredAsTextReadBackAsNumbers) {
    store_raw(st::key::tolerance_ana1, QString("0.5"));
    // Spaces around the number are ignored.
    store_raw(st::key::tolerance_ana2, QString(" 2.25 "));
    store_raw(st::key::startuplogo, QString("2"));
    store_raw(st::key::hdf5compression, QString("0"));
    // Text with a decimal point is accepted for an integer if the value is whole: "2.0" gives 2,
    // while "2.5" in the next test falls back to the default.
    store_raw(st::key::qt_dialogs, QString("2.0"));
    EXPECT_DOUBLE_EQ(st::tolerance_ana1(), 0.5);
    EXPECT_DOUBLE_EQ(st::tolerance_ana2(), 2.25);
    EXPECT_EQ(preferences().logo(), 2);
    EXPECT_EQ(st::hdf5compression(), 0);
    EXPECT_EQ(st::qt_dialogs(), 2);
}

TEST_F(Settings, UnreadableNumberFallsBackToDefaultWithWarning) {
    orv::test::LogCapture log;
    store_raw(st::key::tolerance_ana1, QString("abc"));
    store_raw(st::key::startuplogo, QString("2.5"));
    EXPECT_DOUBLE_EQ(st::tolerance_ana1(), 0.1);
    EXPECT_EQ(preferences().logo(), 1);
    // One warning for each unreadable value, "abc" and "2.5".
    EXPECT_EQ(log.messages(orv::log::Level::Warning).size(), 2u);
}

TEST_F(Settings, WrittenValuesReadBack) {
    preferences().set_logo(0);
    st::set_logfile("/tmp/x.log");
    st::set_tolerance_ana2(3.5);
    // The length is given because the data ends in a zero byte: without it QByteArray would stop
    // there and keep two bytes instead of three.
    st::set_geometry(QByteArray("\x01\x02\x00", 3));
    EXPECT_EQ(preferences().logo(), 0);
    EXPECT_EQ(st::logfile(), "/tmp/x.log");
    EXPECT_DOUBLE_EQ(st::tolerance_ana2(), 3.5);
    EXPECT_EQ(st::geometry(), QByteArray("\x01\x02\x00", 3));
}

TEST_F(Settings, RecentListKeepsOrderAndLength) {
    // A list of one is a case of its own: the INI format of QSettings writes it like a plain
    // string, so reading has to make a list of it again.
    st::set_recent({"/a/one.csv"});
    EXPECT_EQ(st::recent(), QStringList{"/a/one.csv"});
    QStringList many;
    for (int i = 0; i < 25; ++i) {
        many << QString("/data/f%1.csv").arg(i);
    }
    st::set_recent(many);
    EXPECT_EQ(st::recent(), many);
    st::set_lastver("1.0.9");
    EXPECT_EQ(st::lastver(), "1.0.9");
}

TEST_F(Settings, PreferencesAccessorIsOneInstanceSharingValues) {
    auto& first = orv::Singleton<orv::ScPreferences>::instance();
    auto& second = orv::Singleton<orv::ScPreferences>::instance();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.logo(), 1);
    first.set_logo(0);
    // Written out before a separately opened store reads the value below.
    first.sync();
    EXPECT_EQ(second.logo(), 0);
    // The store kept open by the accessor and a store opened per use see the same value.
    EXPECT_EQ(st::read_int(*st::open(st::Store::Preferences), "startuplogo", 1), 0);
    // The other direction: a write through a separate store must show in the accessor, so it may
    // not hold on to the 0 it set before.
    store_raw(st::key::startuplogo, 2);
    EXPECT_EQ(first.logo(), 2);
}

} // namespace
