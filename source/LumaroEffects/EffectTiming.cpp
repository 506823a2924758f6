#include "LumaroEffects/EffectTiming.h"

#include <algorithm>
#include <cmath>

void Easing::Prepare(float first, float second)
{
    control1 = first;
    control2 = second;
    c = 3.0f * first;
    b = 3.0f * (second - first) - c;
    a = 1.0f - c - b;
}

float Fold(float v)
{
    const float magnitude = std::fabs(v);
    const float whole = std::trunc(magnitude);
    const float even = whole - std::fmod(whole, 2.0f);
    const float remainder = magnitude - even;
    return remainder > 1.0f ? 2.0f - remainder : remainder;
}

bool TimedProgress(const TimingParameters& timing, const Easing& easing, RepeatVariant variant, DelayValue delayValue,
                   const TimedMoment& moment, float* progress)
{
    const bool repeat = timing.repeat != 0;
    if (repeat && moment.animationsDisabled)
        return false;
    if (moment.elapsed < static_cast<float>(moment.delay)) {
        *progress = delayValue == DelayValue::StopWhenDisabled && moment.animationsDisabled ? 1.0f : 0.0f;
        return true;
    }
    const float duration = static_cast<float>(timing.duration == 0 ? 1 : timing.duration);
    const float t = (moment.elapsed - static_cast<float>(moment.delay)) / duration;
    if (!repeat)
        *progress = t > 1.0f || moment.animationsDisabled ? 1.0f : easing.Ease(t);
    else if (variant == RepeatVariant::FoldTime)
        *progress = Fold(easing.Ease(Fold(t)));
    else
        *progress = Fold(easing.Ease(std::clamp(t, 0.0f, 1.0f)));
    return true;
}

bool TimedRunning(const TimingParameters& timing, const TimedMoment& moment)
{
    return moment.elapsed - static_cast<float>(moment.delay) < static_cast<float>(timing.duration)
        && (!moment.animationsDisabled || timing.repeat != 0);
}
