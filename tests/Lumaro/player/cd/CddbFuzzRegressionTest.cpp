// Every seed and kept finding of the CD database fuzz target goes through it again,
// under the sanitizers.
#include "CddbFuzzHelpers.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

TEST(CddbFuzzRegression, Answers)
{
    const auto inputs = FuzzInputsOf("cddb");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        fuzz_input::ParseCddbAnswers(FuzzInputBytes(input));
}

} // namespace
