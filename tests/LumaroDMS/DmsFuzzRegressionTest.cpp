#include "LumaroDMS/DmsFuzzHelpers.h"

#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

// Every seed and kept finding of the media server's fuzz targets runs again.
TEST(FuzzRegression, SoapRequest)
{
    const auto inputs = FuzzInputsOf("soap_request");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_TRUE(fuzz_input::ParseSoapRequest(FuzzInputBytes(input))) << input;
}

TEST(FuzzRegression, MediaRequest)
{
    const auto inputs = FuzzInputsOf("media_request");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_TRUE(fuzz_input::DecideMediaRequestOf(FuzzInputBytes(input))) << input;
}

} // namespace
