/*
 * Runs Python snippets against a C++ SigView and checks the outcome from both languages. The
 * fixture publishes the view as a global of __main__; tests change it with run_python and read
 * results back through eval_text, which evaluates in that same namespace. The window hooks capture
 * the fixture, so a test closes the window by flipping window_open and finds the texts passed to
 * sw_update in updates. Names a script leaves in __main__ outlive the test unless TearDown removes
 * them.
 */
#include "plugin/view_api.h"

#include <algorithm>
#include <memory>

#include "formats/plugin_action_manager.h"
#include "model/asig.h"
#include "model/sample_buffer.h"
#include "model/signal_container.h"
#include "plugin_fixture.h"
#include "view/sig_view.h"

namespace orv::plugin::test {
namespace {

// A view with two signals of 10 steps at 50 ms, handed to Python as `view` in __main__.
class ViewApi : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        model::SignalContainer c;
        c.set_period(model::SamplePeriod(50, "ms"));
        c.add_signal(std::make_shared<model::Asig>(
            10, model::SampleBuffer::from_vector(std::vector<double>(10, 1.5)), "speed", "",
            model::SamplePeriod(50, "ms")));
        c.add_signal(std::make_shared<model::Asig>(
            10, model::SampleBuffer::from_vector(std::vector<double>(10, 0.0)), "current", "",
            model::SamplePeriod(50, "ms")));
        view = std::make_unique<view::SigView>();
        view->load_allsig(c);
        WindowHooks hooks{[this] { return window_open; },
                          [this](const QString& text) { updates.push_back(text); }};
        // The GIL is needed from here on, because the lines below create Python objects.
        py::gil_scoped_acquire gil;
        py::module_::import("__main__").attr("view") = make_view(view.get(), hooks);
    }
    void TearDown() override {
        {
            // The inner block destroys the temporaries and gives the GIL back before the base
            // class tears down.
            py::gil_scoped_acquire gil;
            // Nothing of this test's view or hooks stays reachable from Python.
            py::module_::import("__main__").attr("view") = py::none();
            // Popping with a default skips names that the finished test never defined.
            py::exec("for name in ('kept', 'use', 'pm', 'seen', 'show'):\n"
                     "    globals().pop(name, None)\n",
                     py::module_::import("__main__").attr("__dict__"));
        }
        PluginTest::TearDown();
    }
    // The value of a Python expression as text.
    static std::string eval_text(const std::string& expression) {
        // Declared first and so destroyed last: the Python temporaries below are released while
        // the GIL is still held, and only a std::string leaves.
        py::gil_scoped_acquire gil;
        return py::str(py::eval(expression, py::module_::import("__main__").attr("__dict__")))
            .cast<std::string>();
    }

    // Python gets a raw pointer, so ownership stays here and a test can free the view while a
    // script still holds its wrapper.
    std::unique_ptr<view::SigView> view;
    bool window_open = true;
    std::vector<QString> updates;
};

TEST_F(ViewApi, ReadsTheViewsState) {
    // At 50 ms a step, step 4 is at 0.2 s, and 0.26 s / 0.05 s = 5.2 gives step 5. The length
    // counts all 10 steps (0.5 s), while the zoom names the last step, 9.
    const struct {
        const char* expression;
        const char* text;
    } cases[] = {
        {"len(view)", "2"},
        {"[s.name for s in view]", "['speed', 'current']"},
        {"view[1].name", "current"},
        {"view['speed'].name", "speed"},
        {"('speed' in view, 'torque' in view, view[0] in view)", "(True, False, True)"},
        {"view.nbsteps", "10"},
        {"view.period", "50ms"},
        {"view.time_from_step(4)", "0.2"},
        {"view.step_from_time(0.26)", "5"},
        {"view.get_lenght()", "0.5"},
        {"view.get_zoom()", "(0, 9)"},
        {"view.actualstep", "0"},
        {"view.locked", "True"}, // a loaded file is locked
        {"(view.filename, view.modified)", "(None, False)"},
        {"view.selected()", "[]"},
        {"view.alive", "True"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eval_text(c.expression), c.text) << c.expression;
    }
}

TEST_F(ViewApi, ChangesTheView) {
    int redraws = 0;
    // A lambda connected without a context object runs directly in the emitting call, so the count
    // is current once run_python returns.
    QObject::connect(view.get(), &view::SigView::redrawn, [&redraws] { ++redraws; });
    run_python("view.set_zoom(2, 6)\n"
               "view.actualstep = 3\n"
               "view.locked = False\n"
               "view.add_stepsmarker2(4, 'peak')\n"
               "view.add_signal(__import__('orvalis').Asig(data=[0.0] * 10, name='derived'))\n"
               "view.hide(['current'])\n"
               "view.mark_modified()\n"
               "view.update()\n"
               "view.sw_update('new: 9.9.9')\n");
    // Reading through the C++ getters shows that the script changed the view itself and not just
    // state in its wrapper.
    EXPECT_EQ(view->get_zoom(), (std::pair<std::int64_t, std::int64_t>{2, 6}));
    EXPECT_EQ(view->actualstep(), 3);
    EXPECT_FALSE(view->locked());
    ASSERT_EQ(view->get_stepsmarkers2().size(), 1u);
    EXPECT_EQ(view->get_stepsmarkers2()[0].step, 4);
    EXPECT_EQ(eval_text("[(m.step, m.txt) for m in view.get_stepsmarkers2()]"), "[(4, 'peak')]");
    EXPECT_TRUE(view->contains("derived"));
    EXPECT_TRUE(view->get("current")->hidden());
    EXPECT_TRUE(view->modified());
    // A lower bound, so the test does not fix how many redraws each statement causes.
    EXPECT_GE(redraws, 2);
    EXPECT_EQ(updates, std::vector<QString>{"new: 9.9.9"});
    // Bad arguments are refused with Python's kinds.
    const struct {
        const char* statement;
        const char* kind;
    } refused[] = {
        {"view[5]", "IndexError"},
        {"view['torque']", "KeyError"},
        {"view[1.5]", "TypeError"},
        {"view.set_actualstep(float('nan'))", "ValueError"},
    };
    for (const auto& r : refused) {
        // The statement is spliced into an indented try block, so it must fit on one line. If
        // nothing is raised, caught is 'none' and the comparison fails.
        run_python(
            std::string("try:\n    ") + r.statement +
            "\n    caught = 'none'\nexcept Exception as e:\n    caught = type(e).__name__\n");
        EXPECT_EQ(eval_text("caught"), r.kind) << r.statement;
    }
}

// A plug-in may keep the view; once the window has closed (or its view is gone) every use
// raises SignalError and nothing of the freed view is touched.
TEST_F(ViewApi, AKeptViewRefusesOnceItsWindowIsGone) {
    // use() handles only SignalError; any other exception would escape from eval_text and fail the
    // test.
    run_python("kept = view\n"
               "def use():\n"
               "    try:\n"
               "        return len(kept)\n"
               "    except __import__('orvalis').SignalError as e:\n"
               "        return str(e)\n");
    EXPECT_EQ(eval_text("use()"), "2");
    // The view still exists here, so the refusal can only come from the window hook, asked anew on
    // each use.
    window_open = false;
    EXPECT_EQ(eval_text("use()"), "SignalError: the window of this view has been closed");
    EXPECT_EQ(eval_text("kept.alive"), "False");
    // With the hook reporting an open window again, the next refusal must come from the view being
    // gone.
    window_open = true;
    view.reset();
    EXPECT_EQ(eval_text("use()"), "SignalError: the window of this view has been closed");
    // repr is the exception: it describes the closed view instead of raising.
    EXPECT_EQ(eval_text("repr(kept)"), "<orvalis.SigView of a closed window>");
    run_python("try:\n    kept.sw_update('x')\n    caught = 'none'\n"
               "except Exception as e:\n    caught = type(e).__name__\n");
    EXPECT_EQ(eval_text("caught"), "SignalError");
    // The refused sw_update must not have reached the hook either.
    EXPECT_TRUE(updates.empty());
}

TEST_F(ViewApi, ContextMenuEntriesSeeTheSelectionAndTheView) {
    run_python("import orvalis\n"
               "seen = []\n"
               "def show():\n"
               "    pm = orvalis.PluginActionManager()\n"
               "    seen.append(([s.name for s in pm.selected], pm.view.nbsteps))\n"
               "pm = orvalis.PluginActionManager()\n"
               "pm.add_action('Show selection', show)\n"
               "pm.add_action('Show selection', lambda: seen.append('second'))\n"
               "same = pm is orvalis.PluginActionManager()\n");
    EXPECT_EQ(eval_text("same"), "True");
    auto& manager = formats::PluginActionManager::instance();
    // Searched by text, so that other entries in the shared manager do not matter.
    const auto it = std::find_if(manager.actions().begin(), manager.actions().end(),
                                 [](const auto& a) { return a->text == "Show selection"; });
    ASSERT_NE(it, manager.actions().end());
    // Adding a second action under the same text makes no second entry, and the result in seen
    // below shows that the first callback is the one kept.
    EXPECT_EQ(std::count_if(manager.actions().begin(), manager.actions().end(),
                            [](const auto& a) { return a->text == "Show selection"; }),
              1);
    // Must precede the trigger: show() reads the selection and the view when it runs, not when it
    // was added.
    set_menu_context(view.get(), {}, {view->get("current")});
    (*it)->trigger(); // as the menu runs it: without the GIL
    EXPECT_EQ(eval_text("seen"), "[(['current'], 10)]");
    EXPECT_EQ(eval_text("'Show selection' in orvalis.PluginActionManager().get_actions()"), "True");
    // A non-callable is refused on adding, not when the menu entry is triggered.
    run_python("try:\n    pm.add_action('Broken', 42)\n    caught = 'none'\n"
               "except TypeError as e:\n    caught = str(e)\n");
    EXPECT_EQ(eval_text("caught"), "the action of \"Broken\" must be callable, not int");
}

} // namespace
} // namespace orv::plugin::test
