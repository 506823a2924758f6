#include "common/RandomNumbers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RandomNumbersTest, AScaledDrawStaysInItsRangeAndASeedRepeatsTheSequence)
{
    // A range whose product with a 15-bit draw passes 32 bits.
    constexpr int kRange = 1 << 20;
    SeedRandom15(7);
    std::vector<int> first;
    for (int i = 0; i < 200; ++i) {
        first.push_back(ScaledRandom15(kRange));
        EXPECT_GE(first.back(), 0);
        EXPECT_LT(first.back(), kRange);
    }
    SeedRandom15(7);
    for (int drawn : first)
        EXPECT_EQ(ScaledRandom15(kRange), drawn);
}

} // namespace
