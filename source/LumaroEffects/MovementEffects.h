#pragma once
// The effects that move the target by a world matrix: "move" translates it between two
// points that may be tied to other elements' reference points, "motion" first expands it
// about a corner of the first clip rectangle and then moves it (or moves first and then
// shrinks). ApplyTransform overwrites the matrix it is given.
#include "LumaroEffects/Effect.h"
#include "platform/com/TaskString.h"

struct MoveParameters {
    TimingParameters timing;
    LONG posStart[2] = {};
    TaskString refPosIdStart; // empty: the target itself
    LONG refPosStart = 0; // reference position code 0 to 8
    LONG posStop[2] = {};
    TaskString refPosIdStop;
    LONG refPosStop = 0;
    LONG zStart = 0;
    LONG zStop = 0;
    BYTE only3d = 0;
};

struct MotionParameters {
    TimingParameters timing;
    LONG posStart[2] = {};
    LONG posStop[2] = {};
    float xExpand = 0;
    float yExpand = 0;
    LONG expandDuration = 0; // milliseconds
    BYTE forward = 0;
    BYTE only3d = 0;
};

// Which way a motion goes: 0 right and down, 1 left and down, 2 right and up, 3 left and
// up ("right" and "down" including no movement).
LONG MotionDirection(const LONG start[2], const LONG stop[2]);

class MoveEffect final : public TimedEffectOf<MoveEffect, MoveParameters> {
public:
    HRESULT ApplyTransform(float* matrix) override;

protected:
    const ChildPropertyTable* ParameterTable() const override;
};

class MotionEffect final : public TimedEffectOf<MotionEffect, MotionParameters> {
public:
    HRESULT ApplyTransform(float* matrix) override;

protected:
    const ChildPropertyTable* ParameterTable() const override;
    void PrepareStart() override;

private:
    LONG direction_ = 2;
};
