// Every seed and kept finding of the subtitle fuzz target goes through it again, under
// the sanitizers.
#include "SubtitleFuzzHelpers.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

TEST(SubtitleFuzzRegression, Files)
{
    const auto inputs = FuzzInputsOf("subtitle_cues");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_TRUE(fuzz_input::ReadSubtitleFile(FuzzInputBytes(input))) << input;
}

} // namespace
