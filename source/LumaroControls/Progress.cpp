/*
 * Draws a background and, over it, the part of the progress image that the shown fraction
 * uncovers. SetCurrent stores the target and where the move starts; Draw works out the fraction to
 * show and keeps it in displayed_, from which the next eased change sets out.
 */
#include "LumaroControls/Progress.h"

#include "LumaroControls/ValueStep.h"

namespace {

using V = ProgressValues;

const PropertyTable kProgressRecords[] = {
    {L"image-back", ptImage, SKIN_FIELD(V, imageBack)},
    {L"image-progress", ptImage, SKIN_FIELD(V, imageProgress)},
    {L"move-effect", ptEffect, SKIN_FIELD(V, moveEffect)},
};

const ChildPropertyTable kProgressTables[] = {
    {nullptr, kProgressRecords, SKIN_RECORD_COUNT(kProgressRecords), 0},
};

} // namespace

Progress::Progress() : SkinControl(kProgressTables, SKIN_RECORD_COUNT(kProgressTables), 1)
{}

HRESULT Progress::Draw()
{
    if (!site_)
        return E_FAIL;
    DrawPass pass(site_.Get());
    if (!pass.CanDraw())
        return S_OK;
    if (pass.EffectsEnabled())
        layers_.Reset();
    // Clamped for drawing only; current_ keeps the value as set, and GetCurrent returns that.
    displayed_ = ClampFraction(
        DrawnScrollPosition(site_.Get(), values_.moveEffect, animationStart_, current_, pass.EffectsEnabled(), 0));
    const ControlRect& rect = pass.Rect();
    IEffectStack* layer = layers_[0];
    pass.Image(values_.imageBack, values_.imageBack, rect, layer);
    const ControlRect filled{rect.x, rect.y, TrackOffset(rect.width, displayed_), rect.height};
    pass.ImageClipped(values_.imageProgress, values_.imageProgress, rect, filled, layer);
    return S_OK;
}

HRESULT Progress::GetCurrent(float* current)
{
    if (!current)
        return E_POINTER;
    *current = current_;
    return S_OK;
}

HRESULT Progress::SetCurrent(float current, VARIANT_BOOL jump)
{
    current_ = current;
    if (jump) {
        values_.moveEffect.Stop();
        displayed_ = animationStart_ = current;
    } else {
        values_.moveEffect.Start();
        // Starts from the fraction last drawn, not the old target: if 0.4 is showing on the way to
        // 0.8 and 0.2 is set, the move runs from 0.4.
        animationStart_ = displayed_;
    }
    return S_OK;
}
