// Every seed and kept finding of the DVD navigation file fuzz target goes through it
// again, under the sanitizers.
#include "DvdIfoFuzzHelpers.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

TEST(DvdIfoFuzzRegression, Folders)
{
    const auto inputs = FuzzInputsOf("dvd_ifo");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        fuzz_input::ReadDvdIfoFiles(FuzzInputBytes(input));
}

} // namespace
