#pragma once
// The timing every timed effect shares: the cubic easing curve, the fold that makes a
// repeating effect go back and forth, and the eased progress at a moment given the delay,
// the duration and the repeat rule. Everything is computed in single precision, as the
// curve's coefficients are stored.
#include "platform/com/Unknown.h"

// The easing curve's control values 0, control1, control2 and 1, as the cubic
// y(t) = ((a·t + b)·t + c)·t. t is the curve parameter itself: nothing is solved for.
struct Easing {
    float control1 = 0;
    float control2 = 0;
    float a = 0;
    float b = 0;
    float c = 0;

    // Computes the coefficients from the two control values.
    void Prepare(float first, float second);
    float Ease(float t) const { return ((a * t + b) * t + c) * t; }
};

// The value a share progress of the way from start to stop.
inline float Interpolate(float start, float stop, float progress)
{
    return start + progress * (stop - start);
}

// Folds v into [0, 1] with period 2: 0 → 0, 1 → 1, 1.5 → 0.5, 2 → 0; |v| is folded.
float Fold(float v);

// How a repeating effect folds its progress: the time first (and then the eased value)
// or the time clamped to [0, 1] and only the eased value.
enum class RepeatVariant { FoldTime, ClampTime };

// What the effect shows while its delay runs: its start value, or its stop value when
// animations are disabled and its start value otherwise.
enum class DelayValue { Start, StopWhenDisabled };

// The timing skin parameters of a timed effect.
struct TimingParameters {
    LONG duration = 0;
    float control1 = 0.333f;
    float control2 = 0.666f;
    BYTE repeat = 0;
};

// One moment of a timed effect.
struct TimedMoment {
    float elapsed = 0; // milliseconds since Start
    LONG delay = 0; // milliseconds
    bool animationsDisabled = false;
};

// The share y of the way from start to stop value the effect shows at the moment; false
// when it shows nothing (a repeating effect while animations are disabled).
bool TimedProgress(const TimingParameters& timing, const Easing& easing, RepeatVariant variant, DelayValue delayValue,
                   const TimedMoment& moment, float* progress);

// Whether a timed effect still runs at the moment: within delay and duration, and either
// animating or repeating.
bool TimedRunning(const TimingParameters& timing, const TimedMoment& moment);
