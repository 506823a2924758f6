// Every seed and kept finding of the ".x" model fuzz target goes through it again, under
// the sanitizers.
#include "XFileFuzzHelpers.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

TEST(XFileFuzzRegression, Models)
{
    const auto inputs = FuzzInputsOf("x_file");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_TRUE(fuzz_input::ReadXFile(FuzzInputBytes(input))) << input;
}

} // namespace
