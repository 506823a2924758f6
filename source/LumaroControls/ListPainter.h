#pragma once
// The list's calls into the engine's drawing service: skin images over a rectangle or
// inside a margin box, icons inside a margin box and texts laid out in a box, each with
// the image it blends from, the clip of the row it belongs to and the effect stack it
// goes into.
#include "Lumaro/ui/OsdServices.h"
#include "LumaroControls/ControlNotify.h"
#include "LumaroControls/SkinFields.h"
#include "idl/PictureObject.h"
#include "idl/TextObject.h"

#include <string>

class ListPainter {
public:
    explicit ListPainter(IOsdDrawService& service) : service_(service) {}

    // Later draws are cut to clip (the row area for a row cut at its top or bottom); a
    // row drawn whole is cut only to its own rectangles.
    void ClipTo(const ControlRect& clip)
    {
        clip_ = clip;
        clipped_ = true;
    }
    void Unclip() { clipped_ = false; }

    // The image over the rectangle, blending from `from` while the stack's effect runs;
    // a negative height is handed on unchanged. Nothing for an unresolved image.
    void Image(const SkinHandle& image, const SkinHandle& from, const ControlRect& rect, IEffectStack* stack);
    void Image(const SkinHandle& image, const ControlRect& rect, IEffectStack* stack)
    {
        Image(image, image, rect, stack);
    }
    // An icon (an image resource) inside the margin box of the rectangle.
    void Icon(const SkinHandle& icon, const ControlRect& rect, const SkinMargin& margin, IEffectStack* stack);
    // A picture object's prepared picture, placed at the rectangle's origin.
    void Picture(IOsdPictureObject& picture, const ControlRect& rect, IEffectStack* stack);
    // The text laid out in the font inside the margin box of the rectangle.
    void Text(const std::wstring& text, const SkinHandle& font, const ControlRect& rect, const SkinMargin& margin,
              IEffectStack* stack);
    // The same through a kept text object, laid out again only when layOut is set and
    // moved along its row by slideOffset (the object's marquee offset).
    void Text(IOsdTextObject& object, bool layOut, float slideOffset, const std::wstring& text, const SkinHandle& font,
              const ControlRect& rect, const SkinMargin& margin, IEffectStack* stack);

private:
    IOsdDrawService& service_;
    ControlRect clip_;
    bool clipped_ = false;
};
