#pragma once
// A caption kept in a host text object between frames, slid as a marquee while it does
// not fit its box: the list's rows and pane, the grid's cells and pane, the strip's cells
// and the menu's rows. The control chooses the caption that slides (the focused one) and
// turns its sliding on with the skin's "sliding-start", "sliding-stop" and "sliding-step",
// turns the others' off, advances the sliding ones at its tick and draws each caption at
// its offset.
#include "Lumaro/ui/OsdServices.h"
#include "idl/TextObject.h"
#include "platform/com/ComPtr.h"

class SlidingText {
public:
    // Makes the text object when missing, handing it the sliding set last; true when made.
    bool Make(IOsdDrawService& service);
    void Release();
    IOsdTextObject* Object() const { return text_.Get(); }

    // Turns the marquee on (only with a positive step) or off; the offset returns to 0.
    void Slide(bool on, LONG startMilliseconds, LONG stopMilliseconds, LONG step);
    // The same with a control's skin values ("sliding-start", "sliding-stop", "sliding-step").
    template <typename SlidingValues>
    void Slide(bool on, const SlidingValues& values)
    {
        Slide(on, values.slidingStart, values.slidingStop, values.slidingStep);
    }
    bool IsSliding() const { return sliding_; }
    // Where the marquee has moved the text along its box; 0 while it does not slide.
    float Offset() const { return sliding_ ? offset_ : 0; }
    // Advances a sliding marquee; true when the text moved (the control draws again).
    bool Tick(DWORD elapsedMilliseconds);

private:
    void ApplySliding();

    ComPtr<IOsdTextObject> text_;
    bool sliding_ = false;
    float offset_ = 0;
    LONG start_ = 0;
    LONG stop_ = 0;
    LONG step_ = 0;
};
