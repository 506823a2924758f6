/*
 * Defines the sort keys of images and fonts; entries for which neither comes before the other
 * count as equal in a lookup.
 */
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/resources/ImageResource.h"

#include <tuple>

bool ImageResourceOrder::operator()(const ImageResource& a, const ImageResource& b) const
{
    return std::tie(a.name, a.designWidth, a.designHeight) < std::tie(b.name, b.designWidth, b.designHeight);
}

FontHandle FontHandle::FromStyle(const SkinFontStyle& style)
{
    FontHandle handle;
    handle.faceName = style.faceName;
    handle.width = style.width;
    handle.size = style.size;
    handle.colour = style.colour;
    handle.secondColour = style.secondColour;
    handle.weight = style.weight;
    handle.italic = style.italic;
    handle.decoration = style.decoration;
    // The effect is taken from the style's outline.
    handle.effect = style.outline;
    return handle;
}

bool FontHandleOrder::operator()(const FontHandle& a, const FontHandle& b) const
{
    // Italic is reduced to 0 or 1 in locals, which std::tie can bind to. The colours are not
    // compared, so handles differing only in colour are equal.
    const int italicA = a.italic ? 1 : 0;
    const int italicB = b.italic ? 1 : 0;
    return std::tie(a.faceName, italicA, a.effect, a.decoration, a.weight, a.width, a.size)
        < std::tie(b.faceName, italicB, b.effect, b.decoration, b.weight, b.width, b.size);
}
