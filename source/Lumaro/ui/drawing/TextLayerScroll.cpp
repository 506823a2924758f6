/*
 * Runs a text's horizontal scrolling as a cycle: phase 0 waits at the start, phase 1 moves, phase
 * 2 waits at the end and jumps back. Advance changes the phase but merely reports the new offset;
 * the caller has to store it with SetOffset, or the text stays in place. GetFlags tells from the
 * stored offset and layout which edges hide text.
 */
#include "Lumaro/ui/drawing/TextLayerScroll.h"

#include <algorithm>

bool TextLayerScroll::Set(LONG mode, LONG startDelay, LONG endDelay, LONG speed)
{
    // False just when the mode was 0 and stays 0.
    const bool invalidate = mode != mode_ || mode != 0;
    mode_ = mode;
    phase_ = 0;
    phaseTime_ = 0;
    offsetX_ = 0;
    startDelay_ = std::max<LONG>(0, startDelay);
    endDelay_ = std::max<LONG>(0, endDelay);
    // A speed of at least 1 lets phase 1 reach its end.
    speed_ = std::max<LONG>(1, speed);
    return invalidate;
}

void TextLayerScroll::Advance(DWORD elapsed, BOOL* wrapped, float* offset, BOOL* changed)
{
    float next = offsetX_;
    BOOL cameBack = FALSE;
    if (!vertical_) {
        phaseTime_ += elapsed;
        const auto reached = [this](LONG delay) { return phaseTime_ >= static_cast<DWORD>(delay); };
        const bool scrolls = mode_ != 0 && !noScroll_;
        if (phase_ == 0 && reached(startDelay_)) {
            // Text that does not scroll skips to the end wait, so its cycle still reports a wrap.
            phase_ = scrolls ? 1 : 2;
            phaseTime_ = 0;
        } else if (phase_ == 1) {
            // A speed of 50 and 40 elapsed give 2 pixels.
            next = offsetX_ + static_cast<float>(phaseTime_) * static_cast<float>(speed_) * 0.001f;
            phaseTime_ = 0;
            if (!(textWidth_ > next + boxWidth_)) {
                phase_ = 2;
                // Stops with the text's end at the box's edge: 300 in a box of 100 stops at 200.
                next = std::max(0.0f, textWidth_ - boxWidth_);
            }
        } else if (phase_ == 2 && reached(endDelay_)) {
            phase_ = 0;
            phaseTime_ = 0;
            next = 0;
            cameBack = TRUE;
        }
    }
    if (wrapped)
        *wrapped = cameBack;
    if (offset)
        *offset = next;
    if (changed)
        *changed = next != offsetX_;
}

void TextLayerScroll::GetFlags(LONG kind, BOOL* left, BOOL* right, BOOL* up, BOOL* down) const
{
    BOOL flags[4] = {FALSE, FALSE, FALSE, FALSE};
    const BOOL above = offsetY_ > 0;
    const BOOL below = boxHeight_ + offsetY_ < textHeight_;
    if (!vertical_ && kind == 0) {
        if (!noScroll_) {
            flags[0] = offsetX_ > 0;
            flags[1] = boxWidth_ + offsetX_ < textWidth_;
            flags[2] = above;
            flags[3] = below;
        }
    } else {
        flags[2] = above || kind == 1 || kind == 3;
        flags[3] = below || kind == 2 || kind == 3;
    }
    BOOL* out[4] = {left, right, up, down};
    for (int side = 0; side < 4; ++side) {
        if (out[side])
            *out[side] = flags[side];
    }
}

void TextLayerScroll::SetLayout(float boxWidth, float boxHeight, float textWidth, float textHeight, bool vertical,
                                bool noScroll)
{
    boxWidth_ = boxWidth;
    boxHeight_ = boxHeight;
    textWidth_ = textWidth;
    textHeight_ = textHeight;
    vertical_ = vertical;
    noScroll_ = noScroll;
}

void TextLayerScroll::SetOffset(float x, float y)
{
    offsetX_ = x;
    offsetY_ = y;
}
