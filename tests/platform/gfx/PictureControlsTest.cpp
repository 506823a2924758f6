// Colour controls far outside their ranges, as a settings row can hold them, still give
// every pixel a colour, also on pictures too small for the sharpening's neighbourhood.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/gfx/PictureControls.h"

namespace {

TEST(PictureControlsTest, ControlsOutOfRangeStillGiveEveryPixelAColour)
{
    const PictureControls cases[] = {
        {LONG_MAX, LONG_MAX, LONG_MAX, LONG_MAX, LONG_MAX, LONG_MAX},
        {LONG_MIN, LONG_MIN, LONG_MIN, LONG_MIN, LONG_MIN, LONG_MIN},
        {LONG_MAX, 0, 10000, LONG_MIN, -7, 0},
        {0, LONG_MAX, -100000, 20000, 11, 501},
    };
    const struct {
        long width, height;
    } sizes[] = {{1, 1}, {3, 2}, {1, 3}};
    for (const PictureControls& controls : cases) {
        for (const auto& size : sizes) {
            std::vector<std::uint32_t> pixels(static_cast<size_t>(size.width * size.height));
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = i % 2 ? 0xFFFFFF : 0x3080C0;
            AdjustPicture(controls, pixels.data(), size.width, size.height);
            for (const std::uint32_t pixel : pixels)
                EXPECT_LE(pixel, 0xFFFFFFu)
                    << controls.brightness << " " << controls.contrast << " " << size.width << "x" << size.height;
        }
    }
}

} // namespace
