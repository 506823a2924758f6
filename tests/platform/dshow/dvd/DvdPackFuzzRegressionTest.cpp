// Every seed and kept finding of the DVD pack fuzz target goes through it again, under
// the sanitizers.
#include "DvdPackFuzzHelpers.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

TEST(DvdPackFuzzRegression, Packs)
{
    const auto inputs = FuzzInputsOf("dvd_pack");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_TRUE(fuzz_input::SplitDvdPack(FuzzInputBytes(input))) << input;
}

} // namespace
