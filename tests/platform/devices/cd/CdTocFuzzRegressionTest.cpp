// Every seed and kept finding of the CD table of contents fuzz target goes through it
// again, under the sanitizers.
#include "CdTocFuzzHelpers.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

TEST(CdTocFuzzRegression, Replies)
{
    const auto inputs = FuzzInputsOf("cd_toc");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_TRUE(fuzz_input::CheckCdToc(FuzzInputBytes(input))) << input;
}

} // namespace
