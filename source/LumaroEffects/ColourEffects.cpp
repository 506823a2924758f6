#include "LumaroEffects/ColourEffects.h"

#include "LumaroEffects/ParameterField.h"

namespace {

const PropertyTable kAlphaRecords[] = {
    {L"duration", ptInteger, EFFECT_FIELD(AlphaParameters, timing.duration)},
    {L"start-alpha", ptFloat, EFFECT_FIELD(AlphaParameters, startAlpha)},
    {L"stop-alpha", ptFloat, EFFECT_FIELD(AlphaParameters, stopAlpha)},
    {L"control1", ptFloat, EFFECT_FIELD(AlphaParameters, timing.control1)},
    {L"control2", ptFloat, EFFECT_FIELD(AlphaParameters, timing.control2)},
    {L"repeat", ptBoolean, EFFECT_FIELD(AlphaParameters, timing.repeat)},
    {L"only3d", ptBoolean, EFFECT_FIELD(AlphaParameters, only3d)},
};
const ChildPropertyTable kAlphaTable = EFFECT_TABLE(kAlphaRecords);

const PropertyTable kBrightnessRecords[] = {
    {L"duration", ptInteger, EFFECT_FIELD(BrightnessParameters, timing.duration)},
    {L"start-bright", ptFloatTriple, EFFECT_FIELD(BrightnessParameters, startBright)},
    {L"stop-bright", ptFloatTriple, EFFECT_FIELD(BrightnessParameters, stopBright)},
    {L"control1", ptFloat, EFFECT_FIELD(BrightnessParameters, timing.control1)},
    {L"control2", ptFloat, EFFECT_FIELD(BrightnessParameters, timing.control2)},
    {L"repeat", ptBoolean, EFFECT_FIELD(BrightnessParameters, timing.repeat)},
    {L"only3d", ptBoolean, EFFECT_FIELD(BrightnessParameters, only3d)},
};
const ChildPropertyTable kBrightnessTable = EFFECT_TABLE(kBrightnessRecords);

} // namespace

HRESULT FadeEffect::ApplyAlpha(float*, float*, float*, float* alpha)
{
    float progress = 0;
    if (alpha && StageProgress(RepeatVariant::ClampTime, DelayValue::Start, &progress))
        *alpha *= Interpolate(parameters_.startAlpha, parameters_.stopAlpha, progress);
    return S_OK;
}

const ChildPropertyTable* FadeEffect::ParameterTable() const
{
    return &kAlphaTable;
}

HRESULT BlackWhiteEffect::ApplyColorScale(float* first, float* second, float* third, float* fourth)
{
    float progress = 0;
    if (!first || !second || !third || !fourth
        || !StageProgress(RepeatVariant::FoldTime, DelayValue::StopWhenDisabled, &progress))
        return S_OK;
    const float value = Interpolate(parameters_.startAlpha, parameters_.stopAlpha, progress);
    for (float* factor : {first, second, third, fourth})
        *factor *= value;
    return S_OK;
}

const ChildPropertyTable* BlackWhiteEffect::ParameterTable() const
{
    return &kAlphaTable;
}

HRESULT BrightnessEffect::ApplyColorOffset(float* red, float* green, float* blue)
{
    float progress = 0;
    if (!red || !green || !blue || !StageProgress(RepeatVariant::FoldTime, DelayValue::StopWhenDisabled, &progress))
        return S_OK;
    float* components[] = {red, green, blue};
    for (int i = 0; i < 3; ++i)
        *components[i] += Interpolate(parameters_.startBright[i], parameters_.stopBright[i], progress);
    return S_OK;
}

const ChildPropertyTable* BrightnessEffect::ParameterTable() const
{
    return &kBrightnessTable;
}

CrossfadeEffect::CrossfadeEffect()
{
    parameters_.timing.control1 = 0;
    parameters_.timing.control2 = 1;
}

HRESULT CrossfadeEffect::ApplyCrossfade(float* first, float* second, float* third, float* fourth)
{
    float progress = 0;
    if (!first || !second || !third || !fourth
        || !StageProgress(RepeatVariant::FoldTime, DelayValue::StopWhenDisabled, &progress))
        return S_OK;
    const float value = Interpolate(parameters_.startAlpha, parameters_.stopAlpha, progress);
    for (float* factor : {first, second, third, fourth})
        *factor *= value;
    return S_OK;
}

const ChildPropertyTable* CrossfadeEffect::ParameterTable() const
{
    return &kAlphaTable;
}
