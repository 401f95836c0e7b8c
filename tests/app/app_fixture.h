#pragma once
// Shared pieces of the main-window tests: a private folder for files, a main window with the
// compiled-in images, and small file writers.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/form.h"
#include "app/functions.h"
#include "base/settings.h"
#include "orv_resources.h"
#include "view/sig_view.h"

#include <gtest/gtest.h>

namespace orv::app::test {

inline void write_text(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

inline QByteArray read_text(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A CSV of 4 steps at 50 ms: an analog signal "speed" and a binary one "valve".
inline const QByteArray small_csv =
    "time,speed,valve\n0.0,0.0,0\n0.05,1.5,1\n0.1,2.25,1\n0.15,3,0\n";

inline std::vector<std::string> names(const view::SigView& view) {
    std::vector<std::string> out;
    for (const auto& sig : view.signals()) {
        out.push_back(sig->name());
    }
    return out;
}

class AppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { resources::init(); }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const auto store : {settings::Store::Data, settings::Store::MainWindow}) {
            auto s = settings::open(store);
            s->clear();
            s->sync();
        }
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

} // namespace orv::app::test
