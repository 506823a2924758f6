#pragma once
// One interned font of the engine: what a theme font's style asks for. Theme fonts that
// differ only in their colours share one handle, which also keeps the fonts texts are
// drawn with: the base font and one font per size step that a text asked for.
#include "idl/SkinAttributes.h"
#include "platform/gfx/Font.h"

#include <memory>
#include <string>
#include <unordered_map>

struct FontHandle {
    // A handle copying the style record.
    static FontHandle FromStyle(const SkinFontStyle& style);

    // A font of size + textSizeOffset + delta points (at least 1), as wide as width +
    // textSizeOffset + delta points (at least 1) when width is set; points are 96 per 72
    // pixels. Null when the face cannot be made.
    std::unique_ptr<Font> CreateFont(LONG delta) const;
    // The base font for delta 0; otherwise the font made for that delta on first use and
    // kept until Release. Null when there is none.
    const Font* GetSizedFont(LONG delta);
    // Drops the base font and every sized font.
    void Release();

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
    std::unique_ptr<Font> baseFont;
    std::unordered_map<LONG, std::unique_ptr<Font>> sizedFonts;
};

// The font table's key: face (exact), upright before italic, effect, decoration, weight,
// width, size.
struct FontHandleOrder {
    bool operator()(const FontHandle& a, const FontHandle& b) const;
};
