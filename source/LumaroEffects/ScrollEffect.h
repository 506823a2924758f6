#pragma once
// "scroll": eases a scroll position from one value to another. Its second control value
// is damped by the scroll's length in "unit"s, so that the overshoot past the target of
// a control value above 1 stays about the same whatever the distance.
#include "LumaroEffects/Effect.h"

struct ScrollParameters {
    TimingParameters timing;
    float unit = 1;
    BYTE only3d = 0; // not a skin attribute: scrolling is never skipped
};

class ScrollEffect final : public TimedEffectOf<ScrollEffect, ScrollParameters> {
public:
    // Writes the eased position between from and to; neither folded nor clamped.
    HRESULT ApplyScroll(float from, float to, float* value) override;

protected:
    const ChildPropertyTable* ParameterTable() const override;
};
