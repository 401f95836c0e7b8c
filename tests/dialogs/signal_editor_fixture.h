#pragma once
// The fixture of the signal editor's tests: a view of an analog signal "a" and a binary signal
// "b" in a table, and the editors a test opens, deleted at its end.

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "dialogs/signal_editor.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/signal_container.h"
#include "scripting/interpreter.h"
#include "view/sig_view.h"
#include "widgets/ctablewidget.h"
#include "widgets/my_selector.h"

#include "dialog_test_helpers.h"

#include <gtest/gtest.h>

namespace orv::dialogs::test {

using model::Asig;
using model::Bsig;
using model::SamplePeriod;
using model::Transitions;
using view::SigView;

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();

inline std::vector<double> iota(int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        v[static_cast<std::size_t>(i)] = i;
    }
    return v;
}

class SignalEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { scripting::Interpreter::ensure(); }

    // A view with an analog signal "a" and a binary signal "b" of `steps` steps, unlocked.
    void load(std::vector<double> samples, Transitions transitions = {{0, 0}},
              SamplePeriod period = SamplePeriod(1, "s")) {
        model::SignalContainer c;
        const auto steps = static_cast<std::int64_t>(samples.size());
        c.add_signal(Asig::create(steps, std::move(samples), "a"));
        c.add_signal(Bsig::create(steps, std::move(transitions), "b"));
        c.set_period(period);
        view->load_allsig(c);
        view->set_locked(false);
        view->setfilename(std::nullopt, false);
    }

    void SetUp() override {
        view = std::make_unique<SigView>();
        view->set_tablewidget(&table);
        load(iota(30));
    }

    void TearDown() override {
        for (QPointer<AbstractSignalEditor>& e : editors) {
            delete e.data();
        }
        settle();
    }

    // An editor deleted on close, with the built-in script editor unless told otherwise.
    template <class Editor>
    Editor* open(const char* name, bool builtin = true) {
        auto* editor = new Editor(nullptr, view->get(name), view.get(), builtin);
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editors.push_back(editor);
        return editor;
    }

    const Asig& analog() const { return static_cast<const Asig&>(*view->get("a")); }
    const Bsig& binary() const { return static_cast<const Bsig&>(*view->get("b")); }

    std::vector<double> samples() const {
        return {analog().get_data().begin(), analog().get_data().end()};
    }

    static void span(AbstractSignalEditor* e, std::int64_t s0, std::int64_t s1) {
        e->selector()->set_s0(s0);
        e->selector()->set_s1(s1);
    }

    static void expect_samples(const std::vector<double>& got, const std::vector<double>& want,
                               const std::string& what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (std::isnan(want[i])) {
                EXPECT_TRUE(std::isnan(got[i])) << what << " step " << i;
            } else {
                EXPECT_DOUBLE_EQ(got[i], want[i]) << what << " step " << i;
            }
        }
    }

    widgets::Ctablewidget table;
    std::unique_ptr<SigView> view;
    std::vector<QPointer<AbstractSignalEditor>> editors;
};

} // namespace orv::dialogs::test
