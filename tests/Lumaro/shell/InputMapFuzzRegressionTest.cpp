// Every seed and kept finding of the input map fuzz target goes through it again, under
// the sanitizers.
#include "InputMapFuzzHelpers.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

TEST(InputMapFuzzRegression, Maps)
{
    const auto inputs = FuzzInputsOf("input_map");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        fuzz_input::ReadInputMaps(FuzzInputBytes(input));
}

} // namespace
