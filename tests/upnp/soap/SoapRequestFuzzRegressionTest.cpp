#include "SoapRequestFuzzHelpers.h"

#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

// Every seed and kept finding of the SOAP request fuzz target runs again.
TEST(FuzzRegression, SoapRequest)
{
    const auto inputs = FuzzInputsOf("soap_request");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_TRUE(fuzz_input::ParseSoapRequest(FuzzInputBytes(input))) << input;
}

} // namespace
