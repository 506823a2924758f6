#pragma once
// The horizontal scrolling of a text layer whose text is wider than its box: wait the
// start delay, move at the speed (pixels per second) until the text's end shows, wait the
// end delay, then start again. A layer that runs vertically does not scroll; one whose
// preparation says it must not scroll only waits. The text layer holds one and hands
// back the offset it draws with through SetOffset.
#include "platform/com/HResult.h"

class TextLayerScroll {
public:
    // Sets the scroll anew: the phase restarts and the offset x goes to 0. Delays below 0
    // count as 0, a speed below 1 as 1. True when the layer's preparation must be redone
    // (the mode changed, or a non-zero mode was set again).
    bool Set(LONG mode, LONG startDelay, LONG endDelay, LONG speed);
    // Advances by elapsed milliseconds: the offset to draw with, whether it differs from
    // the current one, and whether the scroll came back to its start.
    void Advance(DWORD elapsed, BOOL* wrapped, float* offset, BOOL* changed);
    // The four arrows a style shows: kind 0 of a horizontal layer shows where text is
    // hidden left and right (only while it scrolls), above and below; a vertical layer or
    // another kind shows above and below, kinds 1 and 3 forcing up, 2 and 3 down.
    void GetFlags(LONG kind, BOOL* left, BOOL* right, BOOL* up, BOOL* down) const;

    // What the preparation measured and decided.
    void SetLayout(float boxWidth, float boxHeight, float textWidth, float textHeight, bool vertical, bool noScroll);
    void SetOffset(float x, float y);

    LONG Mode() const { return mode_; }
    LONG StartDelay() const { return startDelay_; }
    LONG EndDelay() const { return endDelay_; }
    LONG Speed() const { return speed_; }
    LONG Phase() const { return phase_; }
    float OffsetX() const { return offsetX_; }

private:
    LONG mode_ = 0;
    LONG startDelay_ = 0;
    LONG endDelay_ = 0;
    LONG speed_ = 1;
    // 0 waiting at the start, 1 scrolling, 2 waiting at the end.
    LONG phase_ = 0;
    DWORD phaseTime_ = 0;
    float offsetX_ = 0;
    float offsetY_ = 0;
    float boxWidth_ = 0;
    float boxHeight_ = 0;
    float textWidth_ = 0;
    float textHeight_ = 0;
    bool vertical_ = false;
    bool noScroll_ = false;
};
