/*
 * Holds the fixed starting colours and converts a colour to the board's alpha, Y, Cb, Cr entry.
 */
#include "Lumaro/display/XcardPalette.h"

const std::array<std::uint32_t, XcardFixedEntries> XcardFixedColours = {
    0x00000000, 0xFF000000, 0xFF202020, 0xFF404040, 0xFF606060, 0xFFA0A0A0, 0xFFE0E0E0, 0xFFFFFFFF,
    0xFF808080, 0xFFC0C0C0, 0xFF000080, 0xFF0000FF, 0xFF008080, 0xFF00FFFF, 0xFF008000, 0xFF00FF00,
    0xFF808000, 0xFFFFFF00, 0xFF800000, 0xFFFF0000, 0xFF800080, 0xFFFF00FF, 0xFFFAFAFA};

// Alpha passes through unchanged. White gives Y = (56100 >> 8) + 16 = 235 with both chroma values
// 128; pure red gives Y 81, Cb 90 and Cr 239.
OsdEntry ToOsdEntry(std::uint32_t argb)
{
    const int a = int(argb >> 24);
    const int r = int(argb >> 16 & 0xFF);
    const int g = int(argb >> 8 & 0xFF);
    const int b = int(argb & 0xFF);
    // Arithmetic shifts of the signed sums, as the board's conversion has always
    // been computed.
    return {BYTE(a), BYTE(((25 * b + 129 * g + 66 * r) >> 8) + 16), BYTE(((112 * b - 74 * g - 38 * r) >> 8) + 128),
            BYTE(((-18 * b - 94 * g + 112 * r) >> 8) + 128)};
}
