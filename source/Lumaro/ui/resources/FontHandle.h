#pragma once
// One interned font of the engine: what a theme font's style asks for. Theme fonts that
// differ only in their colours share one handle; the fonts drawn with it are made by the
// text drawing.
#include "idl/SkinAttributes.h"

#include <string>

struct FontHandle {
    // A handle copying the style record.
    static FontHandle FromStyle(const SkinFontStyle& style);

    std::wstring faceName;
    // In points; 0 for the font's own width.
    LONG width = 0;
    LONG size = 0;
    // Copied from the style, not part of the key.
    DWORD colour = 0;
    DWORD secondColour = 0;
    LONG weight = 0;
    BYTE italic = 0;
    // 1 strike-out, 2 underline.
    LONG decoration = 0;
    // 1 outline, 2 shadow.
    LONG effect = 0;
    // The engine's text-size offset, added to every size.
    LONG textSizeOffset = 0;
};

// The font table's key: face (exact), upright before italic, effect, decoration, weight,
// width, size.
struct FontHandleOrder {
    bool operator()(const FontHandle& a, const FontHandle& b) const;
};
