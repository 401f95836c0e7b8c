// A non-modal dialog's hold on its signals: it closes when they leave the view and refuses an
// action with a message instead of working on a signal that is gone.
#include "dialogs/signal_guard.h"

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>

#include "model/asig.h"
#include "model/bsig.h"
#include "model/signal_container.h"
#include "support/scripted_prompt.h"
#include "view/sig_view.h"
#include "widgets/ctablewidget.h"

#include "dialog_test_helpers.h"

#include <gtest/gtest.h>

namespace {

using orv::dialogs::SignalGuard;
using orv::dialogs::test::settle;
using orv::model::SignalPtr;
using orv::view::SigView;

// Builds new signal objects on each call, so loading the result again replaces "a" by another
// object of the same name.
orv::model::SignalContainer two_signals() {
    orv::model::SignalContainer c;
    c.add_signal(orv::model::Asig::create(20, "a"));
    c.add_signal(orv::model::Asig::create(20, "b"));
    return c;
}

class SignalGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Assigning a new view destroys the one before it, which lets a test call SetUp() again
        // for a fresh start.
        view = std::make_unique<SigView>();
        view->set_tablewidget(&table);
        view->load_allsig(two_signals());
        view->set_locked(false);
    }

    // A dialog deleted on close, watching signal "a".
    QPointer<QDialog> open(SignalGuard::Needs needs, SignalGuard** guard = nullptr) {
        // The dialog has no parent, so WA_DeleteOnClose is what frees it. A test that leaves it
        // open must delete it itself.
        auto* dialog = new QDialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* g = new SignalGuard(dialog, view.get(), {view->get("a")}, needs);
        if (guard != nullptr) {
            *guard = g;
        }
        // Converted to a QPointer, which turns null once the dialog is destroyed; the tests read
        // closing from that.
        return dialog;
    }

    // Declared before the view because members are destroyed in reverse order: the view holds this
    // table's address and must go first.
    orv::widgets::Ctablewidget table;
    std::unique_ptr<SigView> view;
};

TEST_F(SignalGuardTest, ClosesWhenItsSignalLeavesTheView) {
    using Needs = SignalGuard::Needs;
    struct Case {
        const char* what;
        Needs needs;
        std::function<void(SigView&)> act;
        bool closes;
    };
    // Needs::Signal lets a hidden signal keep its dialog, while Needs::Row does not, since hiding
    // takes the row away. "reload" closes although the new load has an "a" too: the guard follows
    // the object, not the name.
    const Case cases[] = {
        {"reload", Needs::Signal, [](SigView& v) { v.load_allsig(two_signals()); }, true},
        {"delete", Needs::Signal, [](SigView& v) { v.delete_signals({v.get("a")}); }, true},
        {"delete another", Needs::Signal, [](SigView& v) { v.delete_signals({v.get("b")}); },
         false},
        {"hide, signal needed", Needs::Signal, [](SigView& v) { v.hide({v.get("a")}); }, false},
        {"hide, row needed", Needs::Row, [](SigView& v) { v.hide({v.get("a")}); }, true},
        {"hide another, row needed", Needs::Row, [](SigView& v) { v.hide({v.get("b")}); }, false},
        {"window closed", Needs::Signal, [](SigView& v) { v.destroy(); }, true},
    };
    for (const auto& c : cases) {
        SetUp();
        SignalGuard* guard = nullptr;
        QPointer<QDialog> dialog = open(c.needs, &guard);
        c.act(*view);
        // Qt carries out WA_DeleteOnClose through a deferred delete, so the pointer is looked at
        // only after settle().
        settle();
        EXPECT_EQ(dialog.isNull(), c.closes) << c.what;
        if (dialog) {
            // The guard may be used only while its dialog lives, hence the test on the pointer
            // first.
            EXPECT_TRUE(guard->present()) << c.what;
            EXPECT_EQ(guard->signal(), view->get("a")) << c.what;
            delete dialog;
        }
    }
}

TEST_F(SignalGuardTest, ClosesWhenTheViewIsDeleted) {
    QPointer<QDialog> dialog = open(SignalGuard::Needs::Signal);
    // Resets the unique_ptr, which destroys the view while the dialog is still open.
    view.reset();
    settle();
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(SignalGuardTest, CheckRefusesWithAMessageAndCloses) {
    SignalGuard* guard = nullptr;
    QPointer<QDialog> dialog = open(SignalGuard::Needs::Row, &guard);
    EXPECT_TRUE(guard->check());
    // Gone without a notification (the signal was destroyed behind the view's back).
    view->get("a")->destroy();
    // The guard finds the loss when asked, with no event from the view: signals() is then empty
    // and signal() is null.
    EXPECT_FALSE(guard->present());
    EXPECT_TRUE(guard->signals().empty());
    EXPECT_EQ(guard->signal(), nullptr);
    {
        orv::test::ScriptedPrompt prompts;
        // Queued before check(), because the message comes up and is answered inside that call.
        prompts.answer(orv::Button::Ok);
        EXPECT_FALSE(guard->check());
        ASSERT_EQ(prompts.calls().size(), 1u);
        EXPECT_EQ(prompts.calls()[0].title, "orvalis");
        EXPECT_EQ(prompts.calls()[0].text,
                  "Signal \"a\" is no longer in the view (reloaded, deleted or hidden).");
    }
    settle();
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(SignalGuardTest, WithoutSignalsItFollowsOnlyTheView) {
    auto* dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QDialog> alive(dialog);
    auto* guard = new SignalGuard(dialog, view.get());
    // With no signals to watch, a reload that replaces all of them leaves the dialog open.
    view->load_allsig(two_signals());
    view->set_locked(false);
    settle();
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(guard->check());
    EXPECT_EQ(guard->view(), view.get());
    // Watching other signals: the dialog now follows those.
    guard->set_signals({view->get("b")});
    view->delete_signals({view->get("a")});
    settle();
    ASSERT_FALSE(alive.isNull());
    view->delete_signals({view->get("b")});
    settle();
    EXPECT_TRUE(alive.isNull());
}

} // namespace
