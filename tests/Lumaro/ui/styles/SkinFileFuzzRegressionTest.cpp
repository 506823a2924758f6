// Every seed and kept finding of the skin file fuzz target goes through it again, under
// the sanitizers; the seeds are sound files and read without a failure.
#include "SkinFileFuzzHelpers.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

TEST(SkinFileFuzzRegression, Files)
{
    const auto inputs = FuzzInputsOf("skin_files");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        const long result = fuzz_input::ReadSkinFile(FuzzInputBytes(input));
        if (input.parent_path().parent_path().filename() == "fuzz") {
            EXPECT_EQ(result, 0) << input;
        }
    }
}

} // namespace
