#include "ControlPointFuzzHelpers.h"

#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

// Every seed and kept finding of fuzz_control_point runs again: no fault, no leak, and
// the device table stays consistent.
TEST(FuzzRegression, ControlPoint)
{
    const auto inputs = FuzzInputsOf("control_point");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_TRUE(fuzz_input::FeedControlPoint(FuzzInputBytes(input))) << input;
}

} // namespace
