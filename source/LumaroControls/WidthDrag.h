#pragma once
// The drag of the controls whose value follows the pointer across their width: on the
// rating and the scale a press puts the value at the pointer, on the slider a press on
// the marker starts the drag where it is; each move while dragging steps the value by
// the pointer's travel over the width (the slider's: its track). A control without a
// width takes no step.
#include "LumaroControls/ControlNotify.h"

class WidthDrag {
public:
    bool Dragging() const { return dragging_; }

    // Starts a drag at x after stepping the value to the pointer's place.
    template <typename Step>
    void Press(LONG x, const ControlRect& rect, float value, Step step)
    {
        if (rect.width > 0)
            step(static_cast<float>(x - rect.x) / static_cast<float>(rect.width) - value);
        Start(x);
    }

    // Starts a drag at x, the value where it is.
    void Start(LONG x)
    {
        dragging_ = true;
        lastX_ = x;
    }

    // Steps by the travel since the last place the value followed; step answers whether
    // the value changed, and only then does that place move on, so slow moves add up.
    template <typename Step>
    void MoveTo(LONG x, LONG width, Step step)
    {
        if (width > 0 && step(static_cast<float>(x - lastX_) / static_cast<float>(width)))
            lastX_ = x;
    }

    // Ends the drag; false when there was none.
    bool Release()
    {
        const bool wasDragging = dragging_;
        dragging_ = false;
        return wasDragging;
    }

private:
    bool dragging_ = false;
    LONG lastX_ = 0;
};
