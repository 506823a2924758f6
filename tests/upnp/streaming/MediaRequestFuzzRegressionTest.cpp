#include "MediaRequestFuzzHelpers.h"

#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

// Every seed and kept finding of the "/media" request fuzz target runs again.
TEST(FuzzRegression, MediaRequest)
{
    const auto inputs = FuzzInputsOf("media_request");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_TRUE(fuzz_input::DecideMediaRequestOf(FuzzInputBytes(input))) << input;
}

} // namespace
