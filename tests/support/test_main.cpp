// Test entry: every test binary runs with a private HOME and configuration folder (so no test
// reads or writes the real user's settings), a Qt application on the offscreen platform, and
// a prompt service that fails any test that meets a prompt it did not script.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/application_factory.h"
#include "support/scripted_prompt.h"

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + "/orvalis-test-home-XXXXXX");
    if (!home.isValid()) {
        return 2;
    }
    const QByteArray home_path = home.path().toLocal8Bit();
    ::setenv("HOME", home_path.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_path + "/.config").constData(), 1);
    ::setenv("XDG_DATA_HOME", (home_path + "/.local/share").constData(), 1);
    ::setenv("XDG_CACHE_HOME", (home_path + "/.cache").constData(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QStandardPaths::setTestModeEnabled(true);

    const auto app = orv::test::make_application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const orv::test::ScriptedPrompt no_unscripted_prompts;
    return RUN_ALL_TESTS();
}
