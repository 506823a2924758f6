#pragma once
// The size and depth of a JPEG, PNG, GIF or BMP picture read from its header alone,
// without decoding its pixels: what a full decode would report, for far less work
// when a scanner measures every photo.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/com/HResult.h"

struct ImageMeasures {
    int width = 0;
    int height = 0;
    // Bits per pixel of the picture's own format: JPEG 8, 24 or 32 (by its colour
    // components), PNG channels times bit depth (a palette's depth for a palette
    // picture), GIF 8, BMP its bit count.
    int bitsPerPixel = 0;
};

// E_FAIL for a file that cannot be read or is no picture of the four formats.
HRESULT ReadImageMeasures(std::wstring_view path, ImageMeasures* measures);
// The same for a picture's bytes held in memory.
HRESULT ReadImageMeasures(std::span<const std::uint8_t> picture, ImageMeasures* measures);
