#include "SsdpFuzzHelpers.h"

#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

// Every seed and kept finding of fuzz_ssdp goes through the M-SEARCH decision again:
// no fault, and every answer is well-formed.
TEST(FuzzRegression, Ssdp)
{
    const auto inputs = FuzzInputsOf("ssdp");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_TRUE(fuzz_input::FeedSsdpDatagram(FuzzInputBytes(input))) << input;
}

}
