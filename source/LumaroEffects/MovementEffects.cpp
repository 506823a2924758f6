#include "LumaroEffects/MovementEffects.h"

#include "LumaroEffects/ParameterField.h"
#include "LumaroEffects/WorldMatrix.h"
#include "idl/ControlSite.h"
#include "platform/com/Bstr.h"

#include <algorithm>

namespace {

const PropertyTable kMoveRecords[] = {
    {L"duration", ptInteger, EFFECT_FIELD(MoveParameters, timing.duration)},
    {L"pos-start", ptPosition, EFFECT_FIELD(MoveParameters, posStart)},
    {L"refposid-start", ptString, EFFECT_FIELD(MoveParameters, refPosIdStart)},
    {L"refpos-start", ptReferencePosition, EFFECT_FIELD(MoveParameters, refPosStart)},
    {L"pos-stop", ptPosition, EFFECT_FIELD(MoveParameters, posStop)},
    {L"refposid-stop", ptString, EFFECT_FIELD(MoveParameters, refPosIdStop)},
    {L"refpos-stop", ptReferencePosition, EFFECT_FIELD(MoveParameters, refPosStop)},
    {L"z-start", ptInteger, EFFECT_FIELD(MoveParameters, zStart)},
    {L"z-stop", ptInteger, EFFECT_FIELD(MoveParameters, zStop)},
    {L"control1", ptFloat, EFFECT_FIELD(MoveParameters, timing.control1)},
    {L"control2", ptFloat, EFFECT_FIELD(MoveParameters, timing.control2)},
    {L"repeat", ptBoolean, EFFECT_FIELD(MoveParameters, timing.repeat)},
    {L"only3d", ptBoolean, EFFECT_FIELD(MoveParameters, only3d)},
};
const ChildPropertyTable kMoveTable = EFFECT_TABLE(kMoveRecords);

const PropertyTable kMotionRecords[] = {
    {L"duration", ptInteger, EFFECT_FIELD(MotionParameters, timing.duration)},
    {L"pos-start", ptPosition, EFFECT_FIELD(MotionParameters, posStart)},
    {L"pos-stop", ptPosition, EFFECT_FIELD(MotionParameters, posStop)},
    {L"xexpand", ptFloat, EFFECT_FIELD(MotionParameters, xExpand)},
    {L"yexpand", ptFloat, EFFECT_FIELD(MotionParameters, yExpand)},
    {L"expandduration", ptInteger, EFFECT_FIELD(MotionParameters, expandDuration)},
    {L"control1", ptFloat, EFFECT_FIELD(MotionParameters, timing.control1)},
    {L"control2", ptFloat, EFFECT_FIELD(MotionParameters, timing.control2)},
    {L"repeat", ptBoolean, EFFECT_FIELD(MotionParameters, timing.repeat)},
    {L"forward", ptBoolean, EFFECT_FIELD(MotionParameters, forward)},
    {L"only3d", ptBoolean, EFFECT_FIELD(MotionParameters, only3d)},
};
const ChildPropertyTable kMotionTable = EFFECT_TABLE(kMotionRecords);

// The site's reference point of the element named by id (the site's own for none).
void ReferencePoint(IControlSite* site, const TaskString& id, LONG code, LONG point[2])
{
    BSTR name = id.Get() ? SysAllocString(id.Get()) : nullptr;
    site->GetAnchorPoint(name, code, &point[0], &point[1]);
    SysFreeString(name);
}

} // namespace

HRESULT MoveEffect::ApplyTransform(float* matrix)
{
    float progress = 0;
    if (!matrix || !StageProgress(RepeatVariant::ClampTime, DelayValue::StopWhenDisabled, &progress))
        return S_OK;
    LONG start[2] = {}, stop[2] = {}, own[2] = {};
    ComPtr<IControlSite> site;
    if (target_ && SUCCEEDED(target_->GetSite(&site)) && site) {
        ReferencePoint(site.Get(), parameters_.refPosIdStart, parameters_.refPosStart, start);
        ReferencePoint(site.Get(), parameters_.refPosIdStop, parameters_.refPosStop, stop);
        site->GetX(&own[0]);
        site->GetY(&own[1]);
    }
    site = nullptr;
    const float fromX = static_cast<float>(start[0] + parameters_.posStart[0]);
    const float fromY = static_cast<float>(start[1] + parameters_.posStart[1]);
    const float toX = static_cast<float>(stop[0] + parameters_.posStop[0]);
    const float toY = static_cast<float>(stop[1] + parameters_.posStop[1]);
    WorldMatrix::Translation(
        fromX - static_cast<float>(own[0]) + progress * (toX - fromX),
        fromY - static_cast<float>(own[1]) + progress * (toY - fromY),
        Interpolate(static_cast<float>(parameters_.zStart), static_cast<float>(parameters_.zStop), progress))
        .StoreTo(matrix);
    return S_OK;
}

const ChildPropertyTable* MoveEffect::ParameterTable() const
{
    return &kMoveTable;
}

LONG MotionDirection(const LONG start[2], const LONG stop[2])
{
    const bool left = stop[0] < start[0];
    const bool up = stop[1] < start[1];
    return (left ? 1 : 0) + (up ? 2 : 0);
}

void MotionEffect::PrepareStart()
{
    direction_ = MotionDirection(parameters_.posStart, parameters_.posStop);
    TimedEffectOf::PrepareStart();
}

HRESULT MotionEffect::ApplyTransform(float* matrix)
{
    float progress = 0;
    if (!matrix || !StageProgress(RepeatVariant::ClampTime, DelayValue::StopWhenDisabled, &progress))
        return S_OK;
    const LONG duration = parameters_.timing.duration == 0 ? 1 : parameters_.timing.duration;
    const float share =
        static_cast<float>(std::min(parameters_.expandDuration, duration)) / static_cast<float>(duration);
    LONG x = 0, y = 0, width = 0, height = 0;
    host_->GetStoredRect(FALSE, &x, &y, &width, &height);

    const bool forward = parameters_.forward != 0;
    // The share of the expansion reached: the progress when expanding, what remains of it
    // when shrinking; the expansion is full once that share passes the expansion's.
    const float expansion = forward ? progress : 1.0f - progress;
    const float grown = expansion >= share || share <= 0 ? 1.0f : expansion / share;
    const float scaleX = 1.0f + parameters_.xExpand * grown;
    const float scaleY = 1.0f + parameters_.yExpand * grown;

    const float startX = static_cast<float>(parameters_.posStart[0]);
    const float startY = static_cast<float>(parameters_.posStart[1]);
    const float travelX = static_cast<float>(parameters_.posStop[0]) - startX;
    const float travelY = static_cast<float>(parameters_.posStop[1]) - startY;
    float moved = 0;
    if (forward)
        moved = progress <= share || share >= 1 ? 0.0f : (progress - share) / (1.0f - share);
    else
        moved = expansion > share && share < 1 ? progress / (1.0f - share) : 1.0f;
    const float placeX = startX + travelX * moved;
    const float placeY = startY + travelY * moved;

    // The corner that trails the movement when expanding, the opposite one when shrinking.
    const bool right = (direction_ == 1 || direction_ == 3) == forward;
    const bool bottom = (direction_ == 2 || direction_ == 3) == forward;
    const float anchorX = static_cast<float>(right ? x + width : x);
    const float anchorY = static_cast<float>(bottom ? y + height : y);
    WorldMatrix world = WorldMatrix::Translation(-anchorX, -anchorY, 0);
    world.Then(WorldMatrix::Scaling(scaleX, scaleY, 0))
        .Then(WorldMatrix::Translation(anchorX, anchorY, 0))
        .Then(WorldMatrix::Translation(placeX, placeY, 0))
        .StoreTo(matrix);
    return S_OK;
}

const ChildPropertyTable* MotionEffect::ParameterTable() const
{
    return &kMotionTable;
}
