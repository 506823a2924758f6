#include "HttpFuzzHelpers.h"

#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

// Every seed and kept finding of fuzz_http_message goes through the server and the
// datagram parser again: no fault, and the server always ends the connection.
TEST(FuzzRegression, HttpMessage)
{
    const auto inputs = FuzzInputsOf("http_message");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        EXPECT_TRUE(fuzz_input::FeedHttpMessage(FuzzInputBytes(input))) << input;
    }
}

} // namespace
