/*
 * Packs skin handles, rectangles and margins into the calls and request structs of the drawing
 * service, or of a kept picture or text object. Images, icons and texts whose handle or string is
 * missing are skipped without an error, so callers need no check of their own. The clip set by
 * ClipTo stays in force until Unclip and picks the plain or the clipped call in the draws that
 * have both.
 */
#include "LumaroControls/ListPainter.h"

#include "idl/DrawRecords.h"

void ListPainter::Image(const SkinHandle& image, const SkinHandle& from, const ControlRect& rect, IEffectStack* stack)
{
    if (!image.handle)
        return;
    const auto* a = static_cast<const ImageDefinition*>(image.handle);
    // An unresolved `from` falls back to the image itself, so the service gets the same definition
    // twice and not a null one.
    const auto* b = static_cast<const ImageDefinition*>(from.handle ? from.handle : image.handle);
    if (!clipped_) {
        service_.DrawImage(a, b, rect.x, rect.y, rect.width, rect.height, 0, FALSE, stack);
        return;
    }
    // The clip follows a leading 0: a clip at 10, 20 of size 300 by 200 gives {0, 10, 20, 300,
    // 200}.
    const LONG placement[5] = {0, clip_.x, clip_.y, clip_.width, clip_.height};
    service_.DrawImageRef(a, b, rect.x, rect.y, rect.width, rect.height, placement, FALSE, stack);
}

void ListPainter::Icon(const SkinHandle& icon, const ControlRect& rect, const SkinMargin& margin, IEffectStack* stack)
{
    if (!icon.handle)
        return;
    DrawImageRect box;
    box.a = static_cast<const ImageResource*>(icon.handle);
    // An icon has no image to blend from, so both slots hold the same resource.
    box.b = box.a;
    box.x = rect.x;
    box.y = rect.y;
    box.width = rect.width;
    box.height = rect.height;
    box.left = margin.left;
    box.right = margin.right;
    box.top = margin.top;
    box.bottom = margin.bottom;
    box.anchors = static_cast<DWORD>(margin.relativeSides);
    box.effects = stack;
    if (!clipped_) {
        service_.DrawImageInRect(&box);
        return;
    }
    box.clipX = clip_.x;
    box.clipY = clip_.y;
    box.clipWidth = clip_.width;
    box.clipHeight = clip_.height;
    service_.DrawImageInRectClipped(&box);
}

void ListPainter::Picture(IOsdPictureObject& picture, const ControlRect& rect, IEffectStack* stack)
{
    // The width and height of rect play no part here; List::DrawItemPicture has already put them
    // into the picture's request.
    if (clipped_)
        picture.DrawClipped(rect.x, rect.y, clip_.x, clip_.y, clip_.width, clip_.height, stack);
    else
        picture.Draw(rect.x, rect.y, stack);
}

void ListPainter::Text(const std::wstring& text, const SkinHandle& font, const ControlRect& rect,
                       const SkinMargin& margin, IEffectStack* stack)
{
    if (text.empty() || !font.handle)
        return;
    TextDrawRequest request;
    request.text = text.c_str();
    request.style = static_cast<const ThemeFont*>(font.handle);
    request.x = rect.x;
    request.y = rect.y;
    request.boxWidth = rect.width;
    request.boxHeight = rect.height;
    request.left = margin.left;
    request.right = margin.right;
    request.top = margin.top;
    request.bottom = margin.bottom;
    request.anchors = static_cast<DWORD>(margin.relativeSides);
    request.effects = stack;
    service_.DrawText(&request);
}

void ListPainter::Text(IOsdTextObject& object, bool layOut, float slideOffset, const std::wstring& text,
                       const SkinHandle& font, const ControlRect& rect, const SkinMargin& margin, IEffectStack* stack)
{
    if (text.empty() || !font.handle)
        return;
    // Without layOut the text, font, box and slideOffset are not passed on and the object draws
    // its last layout, so a caller must set layOut when one of them changes.
    if (layOut) {
        TextObjectLayout layout;
        layout.text = text.c_str();
        layout.font = font.handle;
        layout.boxWidth = rect.width;
        layout.boxHeight = rect.height;
        layout.left = margin.left;
        layout.right = margin.right;
        layout.top = margin.top;
        layout.bottom = margin.bottom;
        layout.insetMask = margin.relativeSides;
        layout.offsetX = slideOffset;
        TextObjectSize size;
        // A failed layout also skips the draw, so the object does not show an earlier text in this
        // place.
        if (FAILED(object.SetText(&layout, &size)))
            return;
    }
    if (clipped_)
        object.DrawClipped(rect.x, rect.y, clip_.x, clip_.y, clip_.width, clip_.height, stack);
    else
        object.Draw(rect.x, rect.y, stack);
}
