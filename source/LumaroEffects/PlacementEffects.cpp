#include "LumaroEffects/PlacementEffects.h"

#include "LumaroEffects/ParameterField.h"
#include "LumaroEffects/WorldMatrix.h"
#include "idl/ControlSite.h"
#include "platform/d3dmath/D3DX9Math.h"

#include <cmath>

namespace {

const PropertyTable kZoomRecords[] = {
    {L"duration", ptInteger, EFFECT_FIELD(ZoomParameters, timing.duration)},
    {L"xstart", ptFloat, EFFECT_FIELD(ZoomParameters, xStart)},
    {L"xstop", ptFloat, EFFECT_FIELD(ZoomParameters, xStop)},
    {L"ystart", ptFloat, EFFECT_FIELD(ZoomParameters, yStart)},
    {L"ystop", ptFloat, EFFECT_FIELD(ZoomParameters, yStop)},
    {L"forward", ptBoolean, EFFECT_FIELD(ZoomParameters, forward)},
    {L"control1", ptFloat, EFFECT_FIELD(ZoomParameters, timing.control1)},
    {L"control2", ptFloat, EFFECT_FIELD(ZoomParameters, timing.control2)},
    {L"repeat", ptBoolean, EFFECT_FIELD(ZoomParameters, timing.repeat)},
    {L"only3d", ptBoolean, EFFECT_FIELD(ZoomParameters, only3d)},
};
const ChildPropertyTable kZoomTable = EFFECT_TABLE(kZoomRecords);

const PropertyTable kFlipRecords[] = {
    {L"duration", ptInteger, EFFECT_FIELD(FlipParameters, timing.duration)},
    {L"start-angle", ptInteger, EFFECT_FIELD(FlipParameters, startAngle)},
    {L"stop-angle", ptInteger, EFFECT_FIELD(FlipParameters, stopAngle)},
    {L"control1", ptFloat, EFFECT_FIELD(FlipParameters, timing.control1)},
    {L"control2", ptFloat, EFFECT_FIELD(FlipParameters, timing.control2)},
    {L"point", ptVector, EFFECT_FIELD(FlipParameters, point)},
    {L"axis", ptVector, EFFECT_FIELD(FlipParameters, axis)},
    {L"relative", ptBoolean, EFFECT_FIELD(FlipParameters, relative)},
    {L"xref", ptFloat, EFFECT_FIELD(FlipParameters, xRef)},
    {L"yref", ptFloat, EFFECT_FIELD(FlipParameters, yRef)},
    {L"repeat", ptBoolean, EFFECT_FIELD(FlipParameters, timing.repeat)},
    {L"centered", ptBoolean, EFFECT_FIELD(FlipParameters, centered)},
    {L"only3d", ptBoolean, EFFECT_FIELD(FlipParameters, only3d)},
};
const ChildPropertyTable kFlipTable = EFFECT_TABLE(kFlipRecords);

constexpr float kRadiansPerDegree = 0.017453292f;

} // namespace

HRESULT ZoomEffect::ApplyTransform(float* matrix)
{
    float progress = 0;
    if (!matrix || !StageProgress(RepeatVariant::ClampTime, DelayValue::StopWhenDisabled, &progress))
        return S_OK;
    LONG x0 = 0, y0 = 0, w0 = 0, h0 = 0, x1 = 0, y1 = 0, w1 = 0, h1 = 0;
    host_->GetStoredRect(FALSE, &x0, &y0, &w0, &h0);
    host_->GetStoredRect(TRUE, &x1, &y1, &w1, &h1);
    const float c0x = static_cast<float>(x0 + w0 / 2), c0y = static_cast<float>(y0 + h0 / 2);
    const float c1x = static_cast<float>(x1 + w1 / 2), c1y = static_cast<float>(y1 + h1 / 2);
    const float sx = Interpolate(parameters_.xStart, parameters_.xStop, progress);
    const float sy = Interpolate(parameters_.yStart, parameters_.yStop, progress);
    const bool forward = parameters_.forward != 0;
    const float tx = forward ? Interpolate(c1x, c0x, progress) : Interpolate(c0x, c1x, progress);
    const float ty = forward ? Interpolate(c1y, c0y, progress) : Interpolate(c0y, c1y, progress);
    WorldMatrix world = WorldMatrix::Translation(-c0x, -c0y, 0);
    world.Then(WorldMatrix::Scaling(sx, sy, 1)).Then(WorldMatrix::Translation(tx, ty, 0)).StoreTo(matrix);
    return S_OK;
}

const ChildPropertyTable* ZoomEffect::ParameterTable() const
{
    return &kZoomTable;
}

void FlipEffect::ComputePivot(LONG pivot[3], LONG centre[2])
{
    for (int i = 0; i < 3; ++i)
        pivot[i] = parameters_.point[i];
    ComPtr<IControlSite> site;
    if (!parameters_.relative || !target_ || FAILED(target_->GetSite(&site)) || !site)
        return;
    LONG x = 0, y = 0, width = 0, height = 0;
    site->GetX(&x);
    site->GetY(&y);
    site->GetWidth(&width);
    site->GetHeight(&height);
    pivot[0] += static_cast<LONG>(static_cast<float>(width) * parameters_.xRef + static_cast<float>(x));
    pivot[1] += static_cast<LONG>(static_cast<float>(height) * parameters_.yRef + static_cast<float>(y));
    centre[0] = x + width / 2;
    centre[1] = y + height / 2;
}

void FlipEffect::PrepareStart()
{
    ComputePivot(pivot_, centre_);
    TimedEffectOf::PrepareStart();
}

void FlipEffect::CompleteClone(FlipEffect& copy)
{
    copy.centre_[0] = centre_[0];
    copy.centre_[1] = centre_[1];
    if (!target_)
        return;
    LONG pivot[3];
    LONG centre[2] = {centre_[0], centre_[1]};
    ComputePivot(pivot, centre);
    for (int i = 0; i < 3; ++i)
        copy.parameters_.point[i] = pivot[i];
    copy.parameters_.relative = 0;
    copy.centre_[0] = centre[0];
    copy.centre_[1] = centre[1];
}

HRESULT FlipEffect::ApplyTransform(float* matrix)
{
    float progress = 0;
    if (!matrix || !StageProgress(RepeatVariant::ClampTime, DelayValue::StopWhenDisabled, &progress))
        return S_OK;
    LONG screenWidth = 0, screenHeight = 0;
    host_->GetRasterSize(&screenWidth, &screenHeight);
    const float startAngle = static_cast<float>(parameters_.startAngle) * kRadiansPerDegree;
    const float stopAngle = static_cast<float>(parameters_.stopAngle) * kRadiansPerDegree;
    const float angle = Interpolate(startAngle, stopAngle, progress);
    const float pivotX = static_cast<float>(pivot_[0]), pivotY = static_cast<float>(pivot_[1]);
    const float pivotZ = static_cast<float>(pivot_[2]);
    float placeX = pivotX, placeY = pivotY;
    if (parameters_.centered) {
        placeX = static_cast<float>(pivot_[0] - centre_[0]) + static_cast<float>(screenWidth) * 0.5f;
        placeY = static_cast<float>(pivot_[1] - centre_[1]) + static_cast<float>(screenHeight) * 0.5f;
    }
    const D3DXVECTOR3 axis = {static_cast<float>(parameters_.axis[0]), static_cast<float>(parameters_.axis[1]),
                              static_cast<float>(parameters_.axis[2])};
    WorldMatrix world = WorldMatrix::Translation(-pivotX, -pivotY, -pivotZ);
    world.Then(WorldMatrix::RotationAxis(axis, angle)).Then(WorldMatrix::Translation(placeX, placeY, pivotZ));
    world.StoreTo(matrix);
    return S_OK;
}

HRESULT FlipEffect::ApplyProjection(float* projection, LONG* flag)
{
    if (!parameters_.centered || !projection || !flag || !host_)
        return S_OK;
    float fx = 0, fy = 0;
    if (FAILED(host_->RasterToScreen(static_cast<float>(centre_[0]), static_cast<float>(centre_[1]), &fx, &fy)))
        return S_OK;
    D3DXMATRIX perspective;
    D3DXMatrixPerspectiveOffCenterLH(&perspective, -0.2f * fx - 0.1f, 0.1f - 0.2f * fx, 0.2f * fy - 0.1f,
                                     0.2f * fy + 0.1f, 0.1f, 10000.0f);
    WorldMatrix(perspective).StoreTo(projection);
    *flag = 1;
    return S_OK;
}

const ChildPropertyTable* FlipEffect::ParameterTable() const
{
    return &kFlipTable;
}
