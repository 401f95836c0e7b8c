#include "base/no_events.h"

#include <memory>

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Inside a paint, a model reset or a table rebuild pending events wait: they run once the
// work is over.
TEST(NoEvents, PendingEventsWaitUntilTheWorkIsOver) {
    int ran = 0;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ++ran; }, Qt::QueuedConnection);
    EXPECT_TRUE(orv::events_allowed());
    EXPECT_EQ(orv::events_held_by(), nullptr);
    {
        const orv::NoEventsScope paint("a paint");
        EXPECT_FALSE(orv::events_allowed());
        EXPECT_STREQ(orv::events_held_by(), "a paint");
        {
            const orv::NoEventsScope reset("a reset");
            EXPECT_STREQ(orv::events_held_by(), "a reset");
            EXPECT_FALSE(orv::process_events());
        }
        EXPECT_STREQ(orv::events_held_by(), "a paint");
        EXPECT_FALSE(orv::process_events(QEventLoop::AllEvents, 10));
        EXPECT_EQ(ran, 0);
    }
    EXPECT_TRUE(orv::events_allowed());
    EXPECT_TRUE(orv::process_events());
    EXPECT_EQ(ran, 1);
}

// Scopes held by different owners (a view's rebuild, a model's reset) may end in any order.
TEST(NoEvents, ScopesEndInAnyOrder) {
    auto rebuild = std::make_unique<orv::NoEventsScope>("a rebuild");
    auto reset = std::make_unique<orv::NoEventsScope>("a reset");
    rebuild.reset();
    EXPECT_FALSE(orv::events_allowed());
    EXPECT_STREQ(orv::events_held_by(), "a reset");
    reset.reset();
    EXPECT_TRUE(orv::events_allowed());
}

} // namespace
