/*
 * Turns a theme font's numeric alignment and trimming codes into StringFormat settings and
 * converts theme colours for drawing. Apply weighs the measured text against its box, so measuring
 * has to come first; ApplySimple takes the codes as they are. Both overwrite flags, alignments,
 * trimming and hotkey prefix, whatever the format held before.
 */
#include "Lumaro/ui/drawing/TextFormat.h"

#include "Lumaro/ui/skin/ThemeDefinitions.h"

namespace {

StringAlignment AlignmentOf(LONG styleAlignment)
{
    switch (styleAlignment) {
    case 1:
        return StringAlignmentFar;
    case 2:
        return StringAlignmentCenter;
    default:
        return StringAlignmentNear;
    }
}

int DirectionFlag(bool rightToLeft)
{
    return rightToLeft ? StringFormatFlagsDirectionRightToLeft : 0;
}

} // namespace

std::uint32_t ThemeColourToArgb(DWORD colour)
{
    // Alpha and green keep their places while red and blue swap: 0x80112233 becomes 0x80332211.
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

namespace TextFormat {

void Apply(StringFormat& format, const ThemeFont& style, const TextLayerOptions& options, const TextFit& fit,
           bool rightToLeft)
{
    format.flags = DirectionFlag(rightToLeft) | (options.multiLine ? 0 : StringFormatFlagsNoWrap)
        | StringFormatFlagsMeasureTrailingSpaces;
    const bool keepVertical = !options.multiLine || (options.alignWhenFits && fit.boxHeight >= fit.textHeight);
    format.lineAlignment = keepVertical ? AlignmentOf(style.verticalAlign) : StringAlignmentNear;
    // Near alignment keeps the start of an overflowing text visible: a text 150 wide in a box of
    // 100 ignores a centred style and loses its end instead of both sides.
    format.alignment = fit.boxWidth >= fit.textWidth ? AlignmentOf(style.align) : StringAlignmentNear;
    if (options.multiLine)
        format.trimming = options.characterTrimming ? StringTrimmingCharacter : StringTrimmingWord;
    else if (options.pathEllipsis)
        format.trimming = StringTrimmingEllipsisPath;
    else
        format.trimming = style.trimming == 1 ? StringTrimmingEllipsisCharacter : StringTrimmingNone;
    format.hotkeyPrefix = HotkeyPrefixNone;
}

void ApplySimple(StringFormat& format, const ThemeFont& style, bool rightToLeft)
{
    format.flags = StringFormatFlagsNoWrap | DirectionFlag(rightToLeft);
    format.lineAlignment = AlignmentOf(style.verticalAlign);
    format.alignment = AlignmentOf(style.align);
    format.trimming = style.trimming == 1 ? StringTrimmingEllipsisCharacter : StringTrimmingNone;
    format.hotkeyPrefix = HotkeyPrefixNone;
}

} // namespace TextFormat
