#include "model/decimal.h"

#include <gtest/gtest.h>

namespace {

using orv::model::Decimal;

TEST(Decimal, QuotientsOfExactValues) {
    EXPECT_EQ((Decimal::from_int(50) / Decimal::from_double(1000.0)).to_string(), "0.05");
}

} // namespace
