#pragma once
// The arithmetic of the value controls (sliders, scale, rating, progress), which hold a
// fraction from 0 to 1.
#include "platform/com/Unknown.h"

// Steps value by delta, clamped to 0..1: false (value unchanged) for a zero delta, a
// positive one at 1 or more, or a negative one at 0 or less.
bool StepValue(float& value, float delta);

float ClampFraction(float value);

// value rounded to the nearest integer in single precision, ties to even.
LONG RoundHalfEven(float value);

// trunc(length × fraction): a position along a track, truncated toward zero.
LONG TrackOffset(LONG length, float fraction);
