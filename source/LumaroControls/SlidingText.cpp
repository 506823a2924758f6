/*
 * Keeps the marquee settings apart from the text object, so Slide may come before Make and the
 * settings survive Release.
 */
#include "LumaroControls/SlidingText.h"

bool SlidingText::Make(IOsdDrawService& service)
{
    // An object already present also answers false and keeps its sliding undisturbed.
    if (text_ || FAILED(service.CreateTextLayer(&text_)) || !text_)
        return false;
    ApplySliding();
    return true;
}

void SlidingText::Release()
{
    text_.Reset();
    offset_ = 0;
}

void SlidingText::Slide(bool on, LONG startMilliseconds, LONG stopMilliseconds, LONG step)
{
    sliding_ = on && step > 0;
    start_ = startMilliseconds;
    stop_ = stopMilliseconds;
    step_ = step;
    ApplySliding();
}

void SlidingText::ApplySliding()
{
    // New settings restart the marquee from the beginning.
    offset_ = 0;
    if (text_)
        text_->SetSliding(sliding_ ? TRUE : FALSE, start_, stop_, step_);
}

bool SlidingText::Tick(DWORD elapsedMilliseconds)
{
    if (!text_ || !sliding_)
        return false;
    BOOL wrapped = FALSE;
    BOOL changed = FALSE;
    float offset = 0;
    // A failed tick leaves the last offset in place.
    if (FAILED(text_->Tick(elapsedMilliseconds, &wrapped, &offset, &changed)))
        return false;
    offset_ = offset;
    return changed != FALSE;
}
