#pragma once
// The effects that place the target by a world matrix (row vectors, p·M): "zoom" scales
// it while it travels between the centres of the host's two clip rectangles, "flip"
// turns it about an axis through a pivot and, centred, supplies its own projection.
// ApplyTransform overwrites the matrix it is given.
#include "LumaroEffects/Effect.h"

struct ZoomParameters {
    TimingParameters timing;
    float xStart = 0;
    float xStop = 1;
    float yStart = 0;
    float yStop = 1;
    BYTE forward = 1;
    BYTE only3d = 0;
};

struct FlipParameters {
    TimingParameters timing;
    LONG startAngle = 0; // degrees
    LONG stopAngle = 0;
    LONG point[3] = {};
    LONG axis[3] = {1, 0, 0};
    BYTE relative = 1;
    float xRef = 0;
    float yRef = 0;
    BYTE centered = 0;
    BYTE only3d = 0;
};

class ZoomEffect final : public TimedEffectOf<ZoomEffect, ZoomParameters> {
public:
    HRESULT ApplyTransform(float* matrix) override;

protected:
    const ChildPropertyTable* ParameterTable() const override;
};

class FlipEffect final : public TimedEffectOf<FlipEffect, FlipParameters> {
public:
    HRESULT ApplyTransform(float* matrix) override;
    // Only when "centered": the perspective that shows the element, drawn about the
    // screen centre, at its own place; flag set to 1.
    HRESULT ApplyProjection(float* projection, LONG* flag) override;
    // The clone turns about this effect's pivot, as an absolute "point".
    void CompleteClone(FlipEffect& copy);

protected:
    const ChildPropertyTable* ParameterTable() const override;
    void PrepareStart() override;

private:
    // The pivot ("point", moved onto the element when "relative" and the target has a
    // site) and the element centre (kept when there is no site).
    void ComputePivot(LONG pivot[3], LONG centre[2]);

    LONG pivot_[3] = {};
    LONG centre_[2] = {};
};
