#pragma once
// Video clips whose picture tells the time: red, then green for one second, then
// blue; and which of the three a picture shows at its centre. Header-only.
#include <cstdint>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "support/MediaTools.h"

namespace test_support {

// An H.264 clip of the given length and frame size: red up to `change` seconds, green
// for the second after it, blue after that; a key frame every `keyInterval` frames.
inline bool MakeColourClip(const std::string& path, int seconds, int change, const std::string& size, int rate,
                           int keyInterval)
{
    const std::string from = std::to_string(change);
    const std::string to = std::to_string(change + 1);
    return RunFfmpeg("-f lavfi -i \"color=c=red:s=" + size + ":r=" + std::to_string(rate)
                     + ":d=" + std::to_string(seconds) + ",drawbox=c=green:t=fill:enable='between(t," + from + "," + to
                     + "-0.001)'" + ",drawbox=c=blue:t=fill:enable='gte(t," + to
                     + ")'\" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g " + std::to_string(keyInterval) + " '"
                     + path + "'");
}

enum class ClipColour { Red, Green, Blue, Other };

// Which of the clip's colours a pixel (0xRRGGBB, any alpha above) shows.
inline ClipColour ColourOfPixel(std::uint32_t pixel)
{
    const int red = (pixel >> 16) & 0xFF;
    const int green = (pixel >> 8) & 0xFF;
    const int blue = pixel & 0xFF;
    if (red > 200 && green < 60 && blue < 60)
        return ClipColour::Red;
    if (green > 100 && red < 60 && blue < 60)
        return ClipColour::Green;
    if (blue > 200 && red < 60 && green < 60)
        return ClipColour::Blue;
    return ClipColour::Other;
}

inline ClipColour CentreColour(Bitmap& bitmap)
{
    BitmapData pixels;
    if (FAILED(bitmap.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &pixels)))
        return ClipColour::Other;
    const auto* row = static_cast<const std::uint8_t*>(pixels.Scan0) + (pixels.Height / 2) * pixels.Stride;
    const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[pixels.Width / 2];
    bitmap.UnlockBits(&pixels);
    return ColourOfPixel(pixel);
}

} // namespace test_support
