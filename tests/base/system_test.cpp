#include "base/system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/scripted_prompt.h"

namespace {

using orv::test::ScriptedPrompt;

// Puts a stand-in "xdg-open" first on PATH. It waits until the test allows it to go on (the
// file "release" exists), writes each argument on its own line to the file "args" and ends
// with the exit code the test chose.
class FakeOpener : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        old_path_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir_.path()) + ":" + old_path_);
        install(0);
    }
    void TearDown() override { qputenv("PATH", old_path_); }

    void install(int exit_code) {
        QFile script(dir_.filePath("xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(R"(#!/bin/sh
d=$(dirname "$0")
i=0
while [ ! -e "$d/release" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
for a in "$@"; do printf '%s\n' "$a"; done > "$d/args.tmp"
mv "$d/args.tmp" "$d/args"
exit )" + QByteArray::number(exit_code) +
                     "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void release() {
        QFile f(dir_.filePath("release"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QString args() {
        QFile f(dir_.filePath("args"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<none>");
    }
    // Waits until the opener has written its arguments, then a little longer for its end to
    // be noticed, and hands them over for the next call.
    QString args_when_done() {
        if (!QTest::qWaitFor([this] { return QFile::exists(dir_.filePath("args")); }, 10000)) {
            return "<none>";
        }
        QTest::qWait(200);
        const QString a = args();
        QFile::remove(dir_.filePath("args"));
        return a;
    }

    QTemporaryDir dir_;
    QByteArray old_path_;
};

// The window stays responsive: the call returns while the opener still runs (outside a desktop
// environment it runs as long as the viewer it started).
TEST_F(FakeOpener, ReturnsAtOnceAndPassesThePathAsOneArgumentNeverShellText) {
    const QString tricky = dir_.filePath("a b;$(touch pwned)`id`.pdf");
    orv::openfile_system(tricky);
    EXPECT_EQ(args(), "<none>"); // the opener is still waiting: it was not waited for
    release();
    EXPECT_EQ(args_when_done(), tricky + "\n");
    EXPECT_FALSE(QFile::exists(dir_.filePath("pwned")));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
}

TEST_F(FakeOpener, AddressesPassAsTheyAreAndPathsBecomeAbsolute) {
    release();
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
        EXPECT_EQ(args_when_done(), c.passed + "\n") << c.given.toStdString();
    }
}

// When nothing can open the file, the user is told in a box, not only in the log. An opener
// that succeeds shows nothing.
TEST_F(FakeOpener, AFileNoProgramCanOpenIsReportedInABox) {
    release();
    const struct {
        const char* name;
        int exit_code;  // of the stand-in opener; -1: no opener on PATH at all
        QString reason; // the box's last line; empty: no box
    } cases[] = {
        {"opened", 0, {}},
        {"no viewer for the file (xdg-open: no method available)", 3,
         "xdg-open ended with exit code 3"},
        {"the viewer failed", 4, "xdg-open ended with exit code 4"},
        {"no opener installed", -1, "xdg-open could not be started"},
    };
    const QString pdf = dir_.filePath("manual.pdf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompts;
        if (c.exit_code < 0) {
            qputenv("PATH", QFile::encodeName(dir_.filePath("empty")));
        } else {
            install(c.exit_code);
        }
        orv::openfile_system(pdf);
        if (c.exit_code >= 0) {
            EXPECT_EQ(args_when_done(), pdf + "\n");
        }
        if (c.reason.isEmpty()) {
            EXPECT_EQ(prompts.open_boxes(), 0u);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.open_boxes() == 1; }, 10000));
            EXPECT_EQ(prompts.calls().at(0).title, "error");
            EXPECT_EQ(prompts.calls().at(0).text,
                      "No program could open\n" + pdf + "\n(" + c.reason + ")");
            prompts.close_box(orv::Button::Ok);
        }
        qputenv("PATH", QFile::encodeName(dir_.path()) + ":" + old_path_);
    }
}

TEST(IsFrozen, DevelopmentBuildIsNotFrozen) {
    EXPECT_FALSE(orv::is_frozen());
}

} // namespace
