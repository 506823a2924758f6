// Every seed and kept finding of the Xcard path's fuzz targets goes through them
// again, under the sanitizers.
#include "XcardFuzzHelpers.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

TEST(XcardFuzzRegression, Mpeg4Headers)
{
    const auto inputs = FuzzInputsOf("mpeg4_headers");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        fuzz_input::ScanMpeg4Headers(FuzzInputBytes(input));
}

TEST(XcardFuzzRegression, ProgramStream)
{
    const auto inputs = FuzzInputsOf("pes_scanner");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        fuzz_input::ScanProgramStream(FuzzInputBytes(input));
}

} // namespace
