// Every seed and kept finding of the web-service answer fuzz target goes through it
// again, under the sanitizers; the seeds are real answers and give items.
#include "WebServiceFuzzHelpers.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

TEST(WebServiceFuzzRegression, Answers)
{
    const auto inputs = FuzzInputsOf("web_service");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        const int items = fuzz_input::ParseWebServiceAnswer(FuzzInputBytes(input));
        if (input.parent_path().parent_path().filename() == "fuzz") {
            EXPECT_GT(items, 0) << input;
        }
    }
}

} // namespace
