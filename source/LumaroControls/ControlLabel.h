#pragma once
// A control's one-line label through a host text object: laid out with the font of the
// look now and of the look left (the text object blends from one to the other) in the
// margin box of the rectangle, drawn at its origin, and slid as a marquee while the
// control has sliding on. The text object is made at the first draw and belongs to the
// site's engine: controls let it go before their site.
#include "LumaroControls/ControlDrawing.h"
#include "LumaroControls/SlidingText.h"

class ControlLabel {
public:
    void Release() { text_.Release(); }
    // Turns the marquee on (with a positive step) or off; the offset starts again at 0.
    void Slide(bool on, LONG startMilliseconds, LONG stopMilliseconds, LONG step)
    {
        text_.Slide(on, startMilliseconds, stopMilliseconds, step);
    }
    // Advances the marquee; true when the label moved.
    bool Tick(DWORD elapsedMilliseconds) { return text_.Tick(elapsedMilliseconds); }
    // The text, through the site's language lookup; nothing without text or font.
    void Draw(DrawPass& pass, const wchar_t* text, const SkinHandle& font, const SkinHandle& leavingFont,
              const ControlRect& at, const SkinMargin& margin, IEffectStack* layer);

private:
    SlidingText text_;
};
