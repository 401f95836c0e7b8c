/*
 * Runs small Python packages, written by the tests into a temporary program folder, through the
 * plugin loader and checks what comes back to the C++ caller. load_plugin executes the package's
 * __init__.py once; call_plugin_main loads the package if that is still to be done and then calls
 * its plugin_main with the view. Python errors arrive as C++ exceptions that carry the traceback.
 * The view is redrawn once for a run, even a failing one, and the fixture counts those redraws.
 */
#include "plugin/plugin_loader.h"

#include <QFile>

#include "base/errors.h"
#include "formats/file_manager.h"
#include "plugin_fixture.h"
#include "support/log_capture.h"
#include "view/sig_view.h"

namespace orv::plugin::test {
namespace {

using orv::test::LogCapture;

class PluginLoader : public PluginTest {
protected:
    // The view's redraws, counted.
    int redraws() const { return redraws_; }
    void SetUp() override {
        // The base set-up goes first, because it points the loader at the temporary folder.
        PluginTest::SetUp();
        QObject::connect(&view, &view::SigView::redrawn, [this] { ++redraws_; });
    }
    // Gives the text to show, or nullopt when there is none; a Python failure leaves as an
    // exception.
    std::optional<QString> run() {
        return call_plugin_main(QString::fromLatin1(package_name), view, {});
    }

    view::SigView view;
    int redraws_ = 0;
};

TEST_F(PluginLoader, AMissingFolderGivesTheWarningAndNothingElse) {
    LogCapture cap;
    // A missing folder is not an error: the load gives false, the run gives no text, and both log
    // the same warning.
    EXPECT_FALSE(load_plugin());
    EXPECT_EQ(run(), std::nullopt);
    const std::string warning =
        "plugin directory does not exists: \"" + path("plugins").toStdString() + "\"";
    std::vector<std::string> shown;
    for (const auto& r : cap.records()) {
        // Lines below warning level are left out, so debug output does not disturb the comparison.
        if (r.level >= log::Level::Warning) {
            shown.push_back(r.message);
        }
    }
    // Once at the load, once at the run, and nothing more.
    EXPECT_EQ(shown, (std::vector<std::string>{warning, warning}));
    // The load does not touch the view; the run redraws it even with nothing loaded.
    EXPECT_EQ(redraws(), 1);
}

TEST_F(PluginLoader, AFailingInitIsASignalErrorWithItsTraceback) {
    package_file("__init__.py", "x = 1\ny = x / 0\n");
    for (int attempt = 0; attempt < 2; ++attempt) { // tried again at the next run
        try {
            (void)load_plugin();
            ADD_FAILURE() << "no error";
        } catch (const SignalError& e) {
            EXPECT_EQ(e.text(),
                      "SignalError: Cannot load plugin, ZeroDivisionError: division by zero");
            // The division stands on the second line of the file written above.
            EXPECT_NE(python_traceback(e).find("__init__.py\", line 2"), std::string::npos)
                << python_traceback(e);
        }
    }
    EXPECT_THROW(run(), SignalError);
    EXPECT_EQ(redraws(), 1); // refreshed all the same
    py::gil_scoped_acquire gil;
    // A failed init must not leave its module in sys.modules, or a later import would hand out the
    // half-made package without running the init again.
    EXPECT_FALSE(py::module_::import("sys").attr("modules").contains("plugins"));
}

TEST_F(PluginLoader, TheInitRunsOnceAndTheEntryAtEveryRun) {
    // The two counters live in different places on purpose. runs belongs to the module and would
    // start again at 0 if the init ran twice, while orv_inits sits in builtins and would then show
    // 2.
    package_file("__init__.py", "import builtins\n"
                                "builtins.orv_inits = getattr(builtins, 'orv_inits', 0) + 1\n"
                                "runs = 0\n"
                                "def plugin_main(view):\n"
                                "    global runs\n"
                                "    runs += 1\n"
                                "    return 'run %d after %d init' % (runs, builtins.orv_inits)\n");
    // The interpreter is shared by the tests and builtins keeps its values, so the counter is set
    // back first.
    run_python("import builtins\nbuiltins.orv_inits = 0\n");
    EXPECT_TRUE(load_plugin());
    EXPECT_EQ(run(), QString("run 1 after 1 init"));
    EXPECT_EQ(run(), QString("run 2 after 1 init"));
    EXPECT_EQ(redraws(), 2);
    // The two folders are on the module path once each.
    py::gil_scoped_acquire gil;
    const py::list sys_path = py::module_::import("sys").attr("path");
    for (const QString& folder : {dir.path(), path("plugins")}) {
        EXPECT_EQ(sys_path.attr("count")(folder.toStdString()).cast<int>(), 1)
            << folder.toStdString();
    }
}

TEST_F(PluginLoader, WhatTheEntryReturnsIsShownWhenItIsTrue) {
    package_file("__init__.py", "import builtins\n"
                                "def plugin_main(view):\n"
                                "    return builtins.orv_result\n");
    // The result is judged by Python's idea of truth: None, an empty text, 0, False and an empty
    // list show nothing. 42 is shown as its text, and markup passes through unchanged.
    const struct {
        const char* value;
        std::optional<QString> shown;
    } cases[] = {
        {"'done'", QString("done")}, {"None", std::nullopt},
        {"''", std::nullopt},        {"0", std::nullopt},
        {"False", std::nullopt},     {"[]", std::nullopt},
        {"42", QString("42")},       {"'<b>x</b>'", QString("<b>x</b>")},
    };
    int expected_redraws = 0;
    for (const auto& c : cases) {
        run_python(std::string("import builtins\nbuiltins.orv_result = ") + c.value + "\n");
        EXPECT_EQ(run(), c.shown) << c.value;
        EXPECT_EQ(redraws(), ++expected_redraws) << c.value;
    }
}

TEST_F(PluginLoader, EntryFailuresReachTheCaller) {
    package_file("__init__.py", "import builtins\n"
                                "def plugin_main(view):\n"
                                "    if builtins.orv_fail == 'key':\n"
                                "        return {}['missing']\n"
                                "    raise ValueError('bad value')\n");
    run_python("import builtins\nbuiltins.orv_fail = 'key'\n");
    EXPECT_THROW(run(), KeyError);
    run_python("import builtins\nbuiltins.orv_fail = 'value'\n");
    try {
        (void)run();
        ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "bad value");
        EXPECT_NE(python_traceback(e).find("in plugin_main"), std::string::npos);
    }
    // Both failing runs have redrawn the view.
    EXPECT_EQ(redraws(), 2);
    // A package without an entry.
    forget_loaded_package();
    // A loaded package is used again without rereading its file, so it had to be forgotten before
    // this new text can take effect.
    package_file("__init__.py", "pass\n");
    try {
        (void)run();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.kind(), "AttributeError");
    }
}

// A package called "plugins" found earlier on the module path, even one imported already, is
// not the one loaded.
TEST_F(PluginLoader, OnlyThePackageBesideTheProgramIsLoaded) {
    write_file(path("elsewhere/plugins/__init__.py"),
               "def plugin_main(view):\n    return 'the wrong package'\n");
    package_file("__init__.py", "def plugin_main(view):\n    return 'the right package'\n");
    // The other folder goes to the front of the path and its package is imported, so both sys.path
    // and sys.modules offer the wrong one.
    run_python("import sys\nsys.path.insert(0, " + std::string("'") +
               path("elsewhere").toStdString() + "')\nimport plugins\n");
    EXPECT_EQ(run(), QString("the right package"));
    // The module path outlives this test, so the extra folder is taken off again.
    run_python("import sys\nsys.path.remove('" + path("elsewhere").toStdString() + "')\n");
}

TEST_F(PluginLoader, AReaderRegisteredByTheInitWins) {
    package_file("__init__.py",
                 "import orvalis\n"
                 "def read_text(filename, all_sig, f_update=None):\n"
                 "    all_sig.period = orvalis.SamplePeriod(5, 'ms')\n"
                 "    all_sig.add_signal(orvalis.Asig(data=[1.0, 2.0], name='from plugin'))\n"
                 "orvalis.FileManager().register(read_text, '.csv', 'Plugin text')\n"
                 "def plugin_main(view):\n    return None\n");
    // The reader is registered while the init runs, so the load has to come before the file is
    // read.
    EXPECT_TRUE(load_plugin());
    write_file(path("a.csv"), "time,x\n0,1\n1,2\n");
    const formats::SignalFile file =
        formats::FileManager::instance().read_file(path("a.csv").toStdString());
    ASSERT_EQ(file.all_sig->size(), 1u);
    // The file's own column is called x, so this name shows that the plugin's reader was used for
    // .csv.
    EXPECT_EQ(file.all_sig->at(0)->name(), "from plugin");
}

} // namespace
} // namespace orv::plugin::test
