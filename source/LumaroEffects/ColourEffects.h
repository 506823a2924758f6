#pragma once
// The effects that change how strongly or in which colour the host draws the target:
// "fade" scales the alpha, "blackwhite" the colour factors, "brightness" adds a colour
// offset and "crossfade" scales the cross-fade factors, each from a start to a stop
// value over the timing.
#include "LumaroEffects/Effect.h"

// "fade", "blackwhite" and "crossfade": an alpha factor from "start-alpha" to "stop-alpha".
struct AlphaParameters {
    TimingParameters timing;
    float startAlpha = 0;
    float stopAlpha = 1;
    BYTE only3d = 0;
};

// "brightness": a colour offset from "start-bright" to "stop-bright".
struct BrightnessParameters {
    TimingParameters timing;
    float startBright[3] = {};
    float stopBright[3] = {};
    BYTE only3d = 0;
};

// Multiplies the alpha factor; the start value during the delay, the time clamped when
// repeating.
class FadeEffect final : public TimedEffectOf<FadeEffect, AlphaParameters> {
public:
    HRESULT ApplyAlpha(float* red, float* green, float* blue, float* alpha) override;

protected:
    const ChildPropertyTable* ParameterTable() const override;
};

// Multiplies the four colour factors; the time folded when repeating.
class BlackWhiteEffect final : public TimedEffectOf<BlackWhiteEffect, AlphaParameters> {
public:
    HRESULT ApplyColorScale(float* first, float* second, float* third, float* fourth) override;

protected:
    const ChildPropertyTable* ParameterTable() const override;
};

// Adds the colour offset per component; the time folded when repeating.
class BrightnessEffect final : public TimedEffectOf<BrightnessEffect, BrightnessParameters> {
public:
    HRESULT ApplyColorOffset(float* red, float* green, float* blue) override;

protected:
    const ChildPropertyTable* ParameterTable() const override;
};

// Multiplies the four cross-fade factors along y = 3t² − 2t³ by default; the time folded
// when repeating.
class CrossfadeEffect final : public TimedEffectOf<CrossfadeEffect, AlphaParameters> {
public:
    CrossfadeEffect();

    HRESULT ApplyCrossfade(float* first, float* second, float* third, float* fourth) override;

protected:
    const ChildPropertyTable* ParameterTable() const override;
};
