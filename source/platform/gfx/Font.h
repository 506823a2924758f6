#pragma once
// Fonts chosen by face name through fontconfig: a face that does not exist falls back
// to DejaVu Sans. Sizes are pixels (96 per inch); the family metrics are read from the
// face fontconfig chose.
#include <pango/pango.h>

#include <memory>
#include <string>

#include "platform/com/HResult.h"

// The fields of a Windows logical font that text drawing sets.
struct LOGFONTW {
    // Negative: the character height (em) in pixels; positive: the cell height
    // (ascent + descent); 0: 12 pixels. Ems above 2048 pixels are cut to it.
    LONG lfHeight = 0;
    // Average character width in pixels; 0 for the font's own. The font is stretched
    // or squeezed by at most 16 times.
    LONG lfWidth = 0;
    // 100 (thin) .. 900 (black); 0 is normal (400).
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    std::wstring lfFaceName;
};

// A font's family metrics in font units, as the OS/2 table states them (the hhea
// ascender and descender when a face has no OS/2 table).
struct FontFamilyMetrics {
    int emHeight = 0;
    int cellAscent = 0;
    int cellDescent = 0;
};

struct PangoFontDescriptionDeleter {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};

class Font {
public:
    // E_INVALIDARG for a weight outside 0..1000 or a negative width.
    static HRESULT FromLogfont(const LOGFONTW& logfont, std::unique_ptr<Font>* font);

    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The em height in pixels.
    float GetSize() const { return emPixels_; }
    const FontFamilyMetrics& GetFamilyMetrics() const { return metrics_; }
    // The family name of the face fontconfig chose ("Liberation Sans" for "Arial").
    const std::string& GetResolvedFamily() const { return resolvedFamily_; }
    bool IsUnderline() const { return underline_; }
    bool IsStrikeOut() const { return strikeOut_; }
    // Horizontal scale that makes the average character as wide as the logical font
    // asked; 1 for the font's own width.
    double GetWidthScale() const { return widthScale_; }
    const PangoFontDescription* GetDescription() const { return description_.get(); }

private:
    Font() = default;

    std::unique_ptr<PangoFontDescription, PangoFontDescriptionDeleter> description_;
    FontFamilyMetrics metrics_;
    std::string resolvedFamily_;
    float emPixels_ = 0;
    double widthScale_ = 1.0;
    bool underline_ = false;
    bool strikeOut_ = false;
};
