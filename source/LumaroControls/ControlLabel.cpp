/*
 * Draws a label by laying it out afresh in a text object that is kept between draws, with the
 * marquee's current offset applied on each call.
 */
#include "LumaroControls/ControlLabel.h"

void ControlLabel::Draw(DrawPass& pass, const wchar_t* text, const SkinHandle& font, const SkinHandle& leavingFont,
                        const ControlRect& at, const SkinMargin& margin, IEffectStack* layer)
{
    if (!text || !*text || !font.handle)
        return;
    // The result is not needed, because Object() below tells whether there is a text object, be it
    // new or from an earlier draw.
    pass.MakeText(text_);
    IOsdTextObject* object = text_.Object();
    if (!object)
        return;
    const std::wstring label = pass.LookUp(text);
    TextObjectLayout layout;
    layout.text = label.c_str();
    layout.font = font.handle;
    // Without a font for the look being left, the current font fills both places and the label
    // does not change font during the transition.
    layout.secondFont = leavingFont.handle ? leavingFont.handle : font.handle;
    layout.boxWidth = at.width;
    layout.boxHeight = at.height;
    layout.left = margin.left;
    layout.right = margin.right;
    layout.top = margin.top;
    layout.bottom = margin.bottom;
    layout.insetMask = margin.relativeSides;
    layout.offsetX = text_.Offset();
    TextObjectSize size;
    if (SUCCEEDED(object->SetText(&layout, &size)))
        object->Draw(at.x, at.y, layer);
}
