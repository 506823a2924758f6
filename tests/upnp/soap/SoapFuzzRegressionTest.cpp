#include "upnp/soap/SoapFuzzHelpers.h"

#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

// Every seed and kept finding of fuzz_soap_response goes through a Browse action again:
// no fault, no leak, and exactly one of Deliver or Fail.
TEST(FuzzRegression, SoapResponse)
{
    const auto inputs = FuzzInputsOf("soap_response");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        EXPECT_TRUE(fuzz_input::FeedSoapResponse(FuzzInputBytes(input))) << input;
    }
}

} // namespace
