#include "LumaroControls/ValueStep.h"

#include <algorithm>
#include <cmath>

bool StepValue(float& value, float delta)
{
    if (delta == 0.0f || (delta > 0.0f && value >= 1.0f) || (delta < 0.0f && value <= 0.0f))
        return false;
    value = ClampFraction(value + delta);
    return true;
}

float ClampFraction(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

LONG RoundHalfEven(float value)
{
    // The default rounding mode of the floating-point environment is to nearest, ties to
    // even.
    return static_cast<LONG>(std::nearbyintf(value));
}

LONG TrackOffset(LONG length, float fraction)
{
    return static_cast<LONG>(static_cast<float>(length) * fraction);
}
