/*
 * Checks that the first request for a type's singleton creates it and that later requests return
 * it unchanged, whatever their arguments.
 */
#include "base/singleton.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct Made {
    explicit Made(std::string n, int v = 0)
        : name(std::move(n))
        , value(v) {
        // Counts runs of this constructor, so an extra object would show even if it were discarded
        // at once.
        ++count;
    }
    std::string name;
    int value;
    static inline int count = 0;
};

TEST(Singleton, FirstRequestMakesItAndItsArgumentsWin) {
    // Holds only before the first request in the process, so no earlier test may ask for this
    // type's instance.
    EXPECT_FALSE(orv::Singleton<Made>::exists());
    auto& first = orv::Singleton<Made>::instance("first", 1);
    // Other arguments, even of other types, give the same instance unchanged.
    auto& second = orv::Singleton<Made>::instance(std::string("second"));
    auto& third = orv::Singleton<Made>::instance("third", 3);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(&first, &third);
    EXPECT_EQ(first.name, "first");
    EXPECT_EQ(first.value, 1);
    EXPECT_EQ(Made::count, 1);
    EXPECT_TRUE(orv::Singleton<Made>::exists());
}

} // namespace
