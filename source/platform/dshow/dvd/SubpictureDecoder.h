#pragma once
// Decodes DVD subpicture units with FFmpeg's DVD subtitle decoder into a picture of
// two-bit pixel values, with the colour and contrast each value has. The unit's own
// contrasts are read here and the decoder is given a copy whose contrasts are all
// opaque, so that it keeps every pixel: menu buttons are drawn in values the unit
// itself shows transparent, and only their highlight makes them visible.
//
// Units come from the disc: every offset is checked against the unit.
#include "platform/dshow/dvd/DvdSubpictureSamples.h"
#include "platform/mediafile/AvHandles.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace dvd {

struct SubpicturePicture {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // width x height two-bit values, rows top first.
    std::vector<std::uint8_t> values;
    // 0x00RRGGBB and 0-255 opacity per value.
    std::array<std::uint32_t, 4> colours{};
    std::array<std::uint8_t, 4> opacity{};
    // Milliseconds after the unit's time; endMs 0 when the unit shows until the next.
    std::uint32_t startMs = 0;
    std::uint32_t endMs = 0;
    bool forced = false;
};

// The contrast command of a unit: where its two bytes are (0 when it has none) and the
// four opacities they give.
struct SubpictureContrast {
    size_t offset = 0;
    std::array<std::uint8_t, 4> opacity{255, 255, 255, 255};
};

SubpictureContrast FindSubpictureContrast(std::span<const std::uint8_t> unit);

class SubpictureDecoder {
public:
    // S_OK with the picture, S_FALSE for a unit that shows nothing, a failure when
    // FFmpeg is missing or the unit is damaged. FFmpeg must be loaded.
    HRESULT Decode(std::span<const std::uint8_t> unit, const DvdPalette& palette, int width, int height,
                   SubpicturePicture* picture);

private:
    HRESULT Open(const DvdPalette& palette, int width, int height);

    AvCodecContextPtr context_;
    DvdPalette openedPalette_{};
    int openedWidth_ = 0;
    int openedHeight_ = 0;
};

} // namespace dvd
