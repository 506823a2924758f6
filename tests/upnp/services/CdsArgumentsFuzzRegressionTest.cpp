#include "upnp/services/CdsArgumentsFuzzHelpers.h"

#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

// Every seed and kept finding of fuzz_cds_arguments runs Browse, Search and the
// resource lookup again: no fault, no leak, only the services' own failure codes.
TEST(FuzzRegression, CdsArguments)
{
    const auto inputs = FuzzInputsOf("cds_arguments");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        EXPECT_TRUE(fuzz_input::RunCdsArguments(FuzzInputBytes(input))) << input;
    }
}

} // namespace
