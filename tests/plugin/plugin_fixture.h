#pragma once
// A program folder of its own for each test, with a "plugins" package written by the test.

#include <map>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "plugin/plugin_loader.h"
#include "scripting/interpreter.h"

namespace orv::plugin::test {

namespace py = pybind11;

inline void write_file(const QString& path, const std::string& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text.data(), static_cast<qint64>(text.size()));
}

// Runs Python source in the module namespace of __main__ (taking the GIL).
inline void run_python(const std::string& source) {
    py::gil_scoped_acquire gil;
    py::exec(source, py::module_::import("__main__").attr("__dict__"));
}

inline py::object main_name(const char* name) {
    return py::module_::import("__main__").attr(name);
}

class PluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { scripting::Interpreter::ensure(); }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        set_program_directory(dir.path());
    }
    void TearDown() override {
        forget_loaded_package();
        set_program_directory({});
    }
    // Writes plugins/<file> beside the "program".
    void package_file(const std::string& file, const std::string& text) {
        write_file(dir.filePath(QString::fromStdString("plugins/" + file)), text);
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

} // namespace orv::plugin::test
