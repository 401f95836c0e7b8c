/*
 * Puts one analog and one binary signal with demo data into a container and checks its size,
 * length and lookup by name.
 */
#include <gtest/gtest.h>

#include "model/asig.h"
#include "model/bsig.h"
#include "model/demo_data.h"
#include "model/signal_container.h"

namespace {

using namespace orv::model;

TEST(ModelSmoke, ContainerOfDemoSignals) {
    auto a = Asig::create(1400, "sig1", "", SamplePeriod(50, "ms"));
    set_demo_data(*a);
    auto b = Bsig::create(1400, "sig2", "", SamplePeriod(50, "ms"));
    b->set_demo_data();
    SignalContainer c;
    c.add_signal(a);
    c.add_signal(b);
    EXPECT_EQ(c.len(), 2u);
    EXPECT_EQ(c.nbsteps(), 1400);
    // 1400 steps of 50 ms are 70 s.
    EXPECT_DOUBLE_EQ(c.get_lenght(), 70.0);
    EXPECT_EQ(c.get("sig2"), b);
    EXPECT_EQ(a->repr(), "Asig(\"sig1\")");
}

} // namespace
