#include "LumaroEffects/ScrollEffect.h"

#include "LumaroEffects/ParameterField.h"

#include <cmath>

namespace {

const PropertyTable kScrollRecords[] = {
    {L"duration", ptInteger, EFFECT_FIELD(ScrollParameters, timing.duration)},
    {L"control1", ptFloat, EFFECT_FIELD(ScrollParameters, timing.control1)},
    {L"control2", ptFloat, EFFECT_FIELD(ScrollParameters, timing.control2)},
    {L"unit", ptFloat, EFFECT_FIELD(ScrollParameters, unit)},
};
const ChildPropertyTable kScrollTable = EFFECT_TABLE(kScrollRecords);

} // namespace

HRESULT ScrollEffect::ApplyScroll(float from, float to, float* value)
{
    if (!value || !host_)
        return S_OK;
    const StageMoment now = CurrentMoment();
    float t = 0;
    if (now.elapsed < static_cast<float>(delay_)) {
        t = now.animationsDisabled ? 1.0f : 0.0f;
    } else {
        const LONG duration = parameters_.timing.duration == 0 ? 1 : parameters_.timing.duration;
        t = (now.elapsed - static_cast<float>(delay_)) / static_cast<float>(duration);
        if (t > 1.0f || now.animationsDisabled)
            t = 1.0f;
    }
    const float distance = to - from;
    float control2 = parameters_.timing.control2;
    if (distance != 0 && control2 > 1.0f)
        control2 = 1.0f + (control2 - 1.0f) / (std::fabs(distance) / parameters_.unit);
    easing_.Prepare(parameters_.timing.control1, control2);
    *value = from + distance * easing_.Ease(t);
    return S_OK;
}

const ChildPropertyTable* ScrollEffect::ParameterTable() const
{
    return &kScrollTable;
}
