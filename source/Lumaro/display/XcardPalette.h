#pragma once
// The Xcard OSD's palette entries: the colours every plane starts from and the
// conversion of a colour to the board's entry layout (alpha, Y, Cb, Cr; ITU-R BT.601
// studio range in integer coefficients).
#include "platform/com/HResult.h"

#include <array>
#include <cstdint>

// Entry 0 is transparent; entries 1 to 22 hold these colours (0xAARRGGBB).
inline constexpr int XcardFixedEntries = 23;
extern const std::array<std::uint32_t, XcardFixedEntries> XcardFixedColours;

struct OsdEntry {
    BYTE alpha;
    BYTE y;
    BYTE cb;
    BYTE cr;
};

OsdEntry ToOsdEntry(std::uint32_t argb);
// What an entry no colour uses holds.
inline constexpr OsdEntry UnusedOsdEntry = {0, 16, 128, 128};
