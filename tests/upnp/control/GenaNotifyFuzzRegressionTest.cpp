#include "GenaNotifyFuzzHelpers.h"

#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

// Every seed and kept finding of fuzz_gena_notify runs again under the sanitizers.
TEST(FuzzRegression, GenaNotify)
{
    const auto inputs = FuzzInputsOf("gena_notify");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.string());
        fuzz_input::FeedGenaNotify(FuzzInputBytes(input));
    }
}

} // namespace
