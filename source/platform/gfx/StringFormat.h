#pragma once
// How a text is laid out in its rectangle: wrapping and direction flags, horizontal
// and vertical alignment, trimming of what does not fit, and the character ranges that
// MeasureCharacterRanges measures. The defaults are those of a new format: wrapping,
// near alignment, character trimming.
#include <vector>

#include "platform/gfx/ImagingTypes.h"

struct StringFormat {
    // StringFormatFlags; trailing spaces are always measured.
    int flags = 0;
    StringAlignment alignment = StringAlignmentNear;
    StringAlignment lineAlignment = StringAlignmentNear;
    StringTrimming trimming = StringTrimmingCharacter;
    HotkeyPrefix hotkeyPrefix = HotkeyPrefixNone;
    std::vector<CharacterRange> ranges;

    // At most 32 ranges, none negative; E_INVALIDARG otherwise.
    HRESULT SetMeasurableCharacterRanges(int count, const CharacterRange* newRanges)
    {
        if (count < 0 || count > 32 || (count > 0 && !newRanges))
            return E_INVALIDARG;
        for (int i = 0; i < count; ++i)
            if (newRanges[i].First < 0 || newRanges[i].Length < 0)
                return E_INVALIDARG;
        ranges.assign(newRanges, newRanges + count);
        return S_OK;
    }
};
