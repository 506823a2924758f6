/*
 * Builds and reads the byte records that carry subpicture units, palettes and button highlights
 * over one pin, and converts the palette's colours to RGB. A record's first byte tells its kind,
 * and numbers follow with the low byte first on any machine. The writers and readers must keep the
 * same offsets, since nothing in a record names its fields.
 */
#include "platform/dshow/dvd/DvdSubpictureSamples.h"

#include <algorithm>

namespace dvd {

namespace {

void Put16(std::vector<std::uint8_t>& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    Put16(bytes, static_cast<std::uint16_t>(value));
    Put16(bytes, static_cast<std::uint16_t>(value >> 16));
}

// Does not check the bounds; the record readers compare the size first.
std::uint16_t Get16(std::span<const std::uint8_t> bytes, size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t Get32(std::span<const std::uint8_t> bytes, size_t at)
{
    return Get16(bytes, at) | static_cast<std::uint32_t>(Get16(bytes, at + 2)) << 16;
}

// The kind byte and sixteen 32-bit colours, 65 bytes.
constexpr size_t kPaletteRecordBytes = 1 + 16 * 4;
// The kind byte, button, four 16-bit edges and colours, 17 bytes.
constexpr size_t kHighlightRecordBytes = 1 + 4 + 4 * 2 + 4;

std::uint8_t ClampByte(int value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

} // namespace

// Puts two bytes before the unit, its kind and a flag byte, so the unit's own data starts at
// offset 2.
std::vector<std::uint8_t> UnitRecord(std::span<const std::uint8_t> unit, bool shown)
{
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(SubpictureRecord::kUnit),
                                    static_cast<std::uint8_t>(shown ? kUnitShown : 0)};
    bytes.insert(bytes.end(), unit.begin(), unit.end());
    return bytes;
}

std::vector<std::uint8_t> PaletteRecord(const DvdPalette& palette)
{
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(SubpictureRecord::kPalette)};
    for (std::uint32_t colour : palette)
        Put32(bytes, colour);
    return bytes;
}

std::vector<std::uint8_t> HighlightRecord(const ButtonHighlight& highlight)
{
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(SubpictureRecord::kHighlight)};
    Put32(bytes, highlight.button);
    for (std::uint16_t edge : {highlight.left, highlight.top, highlight.right, highlight.bottom})
        Put16(bytes, edge);
    Put32(bytes, highlight.colours);
    return bytes;
}

bool ReadPaletteRecord(std::span<const std::uint8_t> record, DvdPalette* palette)
{
    // A longer record is accepted and its extra bytes ignored; on a refusal the palette is left
    // untouched.
    if (record.size() < kPaletteRecordBytes || record[0] != static_cast<std::uint8_t>(SubpictureRecord::kPalette))
        return false;
    for (size_t index = 0; index < palette->size(); ++index)
        (*palette)[index] = Get32(record, 1 + index * 4);
    return true;
}

bool ReadHighlightRecord(std::span<const std::uint8_t> record, ButtonHighlight* highlight)
{
    if (record.size() < kHighlightRecordBytes || record[0] != static_cast<std::uint8_t>(SubpictureRecord::kHighlight))
        return false;
    // The offsets follow HighlightRecord's order: button at 1, edges at 5, 7, 9 and 11, colours at
    // 13.
    highlight->button = Get32(record, 1);
    highlight->left = Get16(record, 5);
    highlight->top = Get16(record, 7);
    highlight->right = Get16(record, 9);
    highlight->bottom = Get16(record, 11);
    highlight->colours = Get32(record, 13);
    return true;
}

// Takes Y, Cr and Cb from the high byte down and returns red, green and blue in the same places.
std::uint32_t RgbOfYCrCb(std::uint32_t ycrcb)
{
    // ITU-R BT.601 studio range.
    const int y = static_cast<int>((ycrcb >> 16) & 0xFF) - 16;
    const int cr = static_cast<int>((ycrcb >> 8) & 0xFF) - 128;
    const int cb = static_cast<int>(ycrcb & 0xFF) - 128;
    // Fixed point in 256ths, with 128 added to round. White, Y 235 with both chroma values at 128,
    // gives (298 * 219 + 128) >> 8 = 255.
    const int r = (298 * y + 409 * cr + 128) >> 8;
    const int g = (298 * y - 100 * cb - 208 * cr + 128) >> 8;
    const int b = (298 * y + 516 * cb + 128) >> 8;
    // Values outside the studio range overshoot and need the clamp: Y 255 without colour gives
    // 278, which would spill into the next byte.
    return static_cast<std::uint32_t>(ClampByte(r)) << 16 | static_cast<std::uint32_t>(ClampByte(g)) << 8
        | ClampByte(b);
}

} // namespace dvd
