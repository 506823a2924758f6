#include "platform/shell/ImageLibraryFuzzHelpers.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

// Every seed and kept finding of fuzz_image_library is read again: no fault, and every
// resource found lies within its file.
TEST(FuzzRegression, ImageLibrary)
{
    const auto inputs = FuzzInputsOf("image_library");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        EXPECT_TRUE(fuzz_input::FeedImageLibrary(FuzzInputBytes(input))) << input;
}

} // namespace
