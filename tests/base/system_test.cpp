#include "base/system.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Puts a stand-in "xdg-open" first on PATH that writes each argument on its own line to a
// file after a short pause, so the tests can see what it got and that the caller waited.
class FakeOpener : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QFile script(dir_.filePath("xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nsleep 0.2\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                     QFile::encodeName(dir_.filePath("args")) + "\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        old_path_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir_.path()) + ":" + old_path_);
    }
    void TearDown() override { qputenv("PATH", old_path_); }

    QString args() {
        QFile f(dir_.filePath("args"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<none>");
    }

    QTemporaryDir dir_;
    QByteArray old_path_;
};

TEST_F(FakeOpener, PathIsOneArgumentNeverShellText) {
    const QString tricky = dir_.filePath("a b;$(touch pwned)`id`.pdf");
    orv::openfile_system(tricky);
    EXPECT_EQ(args(), tricky + "\n"); // present right after the call: it waited
    EXPECT_FALSE(QFile::exists(dir_.filePath("pwned")));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
}

TEST_F(FakeOpener, AddressesPassAsTheyAreAndPathsBecomeAbsolute) {
    const struct {
        QString given;
        QString passed;
    } cases[] = {
        {"https://orvalis.example/download?v=1&x=2", "https://orvalis.example/download?v=1&x=2"},
        {"mailto:support@orvalis.example", "mailto:support@orvalis.example"},
        {"-rf.pdf", QDir::current().absoluteFilePath("-rf.pdf")},
        {"manual.pdf", QDir::current().absoluteFilePath("manual.pdf")},
        {"javascript:alert(1)", QDir::current().absoluteFilePath("javascript:alert(1)")},
    };
    for (const auto& c : cases) {
        orv::openfile_system(c.given);
        EXPECT_EQ(args(), c.passed + "\n") << c.given.toStdString();
    }
}

TEST(IsFrozen, DevelopmentBuildIsNotFrozen) {
    EXPECT_FALSE(orv::is_frozen());
}

} // namespace
