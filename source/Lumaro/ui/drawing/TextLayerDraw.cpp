// A text layer's rendered text appended to the frame's draw list.
#include "Lumaro/ui/drawing/LayerQuad.h"
#include "Lumaro/ui/drawing/TextLayer.h"
#include "idl/OSDScreenMode.h"

namespace {

// The storage that counts depends on the mode: a slot whose texture was released has no picture in
// the Direct3D mode, even while its surface still holds the text.
bool HasPicture(const TextTextureSlot& slot, LONG displayMode)
{
    return displayMode == osmVMR9 ? slot.texture != nullptr : slot.surface.Bits != nullptr;
}

TextureRange RangeOf(const TextTextureSlot& slot)
{
    return {slot.textureRect[0], slot.textureRect[1], slot.textureRect[2], slot.textureRect[3]};
}

} // namespace

HRESULT TextLayer::Draw(LONG x, LONG y, float z, LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight,
                        IEffectStack* effects, IUnknown* owner)
{
    if (!ready_ || measured_.Width <= 0 || measured_.Height <= 0)
        return S_OK;
    const LONG mode = host_.DisplayMode();
    TextTextureSlot& first = slots_[0];
    TextTextureSlot& second = slots_[1];
    const bool hasFirst = HasPicture(first, mode), hasSecond = HasPicture(second, mode);
    if (!hasFirst && !hasSecond)
        return S_OK;

    // The bitmap's corner is where the measured text starts inside the layer's box.
    const DrawingScale scale = host_.Scale();
    // Measure stored the position less the insets, so they are added back before scaling. With X
    // 37, inset 3, x 10 and a scale of 1.5 the quad starts at 75. A whole pixel keeps the glyphs
    // sharp.
    const float x0 = static_cast<float>(NearestPixel((measured_.X + insetX_ + x) * scale.OutputPerRasterX()));
    const float y0 = static_cast<float>(NearestPixel((measured_.Y + insetY_ + y) * scale.OutputPerRasterY()));
    const RECT clip = host_.OutputClip(clipX, clipY, clipWidth, clipHeight);
    // Both slots are rendered at the same bitmap size, so one range serves both; it comes from a
    // slot with a picture, as an empty one may still hold old or zero coordinates.
    const TextureRange range = RangeOf(hasFirst ? first : second);
    std::vector<DrawVertex> vertices;
    // The bitmap size is already in output pixels and is not scaled again.
    if (!AppendCroppedQuad(x0, y0, x0 + bitmapWidth_, y0 + bitmapHeight_, clip, range, range, z, mode, vertices))
        return S_OK;
    if (mode == osmVMR9)
        return host_.DrawLayer(effects, vertices, hasFirst ? first.texture.Get() : host_.BlankTexture(),
                               hasSecond ? second.texture.Get() : host_.BlankTexture(), nullptr, nullptr, first.version,
                               second.version, owner);
    return host_.DrawLayer(effects, vertices, nullptr, nullptr, hasFirst ? &first.surface : nullptr,
                           hasSecond ? &second.surface : nullptr, first.version, second.version, owner);
}
