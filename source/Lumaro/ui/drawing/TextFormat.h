#pragma once
// The string formats texts are laid out with, derived from a theme font's alignment and
// trimming: a text layer's (wrapping, fitting and trimming options) and the simple one of
// a text drawn into an image slot.
#include "platform/gfx/StringFormat.h"

#include <cstdint>

struct ThemeFont;

// What the alignment of a text layer depends on: its box and the text's measured size.
struct TextFit {
    float boxWidth = 0;
    float boxHeight = 0;
    float textWidth = 0;
    float textHeight = 0;
};

struct TextLayerOptions {
    // Wraps lines (and makes the layer scroll vertically).
    bool multiLine = false;
    // A multi-line text that fits its box keeps the style's vertical alignment.
    bool alignWhenFits = false;
    // Multi-line: trimming at characters instead of words.
    bool characterTrimming = false;
    // Single-line: an ellipsis in the middle of a path.
    bool pathEllipsis = false;
};

// Theme colours hold red in the lowest byte; drawing takes ARGB.
std::uint32_t ThemeColourToArgb(DWORD colour);

namespace TextFormat {

// Style alignments 1 far, 2 centre, else near. A single-line text keeps the style's
// vertical alignment, a multi-line one only with alignWhenFits when the box is as high
// as the text; a text wider than its box is near-aligned whatever the style says.
void Apply(StringFormat& format, const ThemeFont& style, const TextLayerOptions& options, const TextFit& fit,
           bool rightToLeft);
// No wrapping; the style's alignments; an ellipsis when the style trims (1).
void ApplySimple(StringFormat& format, const ThemeFont& style, bool rightToLeft);

} // namespace TextFormat
