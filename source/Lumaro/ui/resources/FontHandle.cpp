/*
 * Makes fonts from a handle's style and keeps one for each non-zero size step asked for.
 */
#include "Lumaro/ui/resources/FontHandle.h"

#include <algorithm>
#include <cstdint>

namespace {

// Points to pixels at a fixed 96 per 72, rounded half away from zero as MulDiv rounds.
LONG PointsToPixels(LONG points)
{
    // For 11 points, 1056 + 36 = 1092, and 1092 / 72 gives 15. Adding 36 rounds correctly because
    // callers pass no negative value.
    const std::int64_t product = std::int64_t{points} * 96;
    return static_cast<LONG>((product + 36) / 72);
}

} // namespace

std::unique_ptr<Font> FontHandle::CreateFont(LONG delta) const
{
    const LONG points = std::max<LONG>(size + textSizeOffset + delta, 1);
    const LONG widthPoints = width != 0 ? std::max<LONG>(width + textSizeOffset + delta, 1) : 0;
    LOGFONTW logfont;
    // A negative height asks for character height instead of cell height.
    logfont.lfHeight = -PointsToPixels(points);
    logfont.lfWidth = PointsToPixels(widthPoints);
    logfont.lfWeight = weight;
    logfont.lfItalic = italic;
    logfont.lfUnderline = decoration == 2 ? 1 : 0;
    logfont.lfStrikeOut = decoration == 1 ? 1 : 0;
    logfont.lfFaceName = faceName;
    std::unique_ptr<Font> font;
    if (FAILED(Font::FromLogfont(logfont, &font)))
        return nullptr;
    return font;
}

const Font* FontHandle::GetSizedFont(LONG delta)
{
    if (delta == 0)
        return baseFont.get();
    auto found = sizedFonts.find(delta);
    // A failed creation is kept as null and not retried before Release.
    if (found == sizedFonts.end())
        found = sizedFonts.emplace(delta, CreateFont(delta)).first;
    return found->second.get();
}

// Invalidates pointers from GetSizedFont. Sized fonts are keyed by delta alone, so a changed style
// or offset reaches them only after this.
void FontHandle::Release()
{
    baseFont.reset();
    sizedFonts.clear();
}
