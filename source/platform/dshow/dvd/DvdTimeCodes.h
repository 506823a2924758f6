#pragma once
// The navigator's times: 90 kHz ticks inside, hours, minutes, seconds and frames
// (each a plain number) outside.
#include "platform/dshow/core/DvdInterfaces.h"

#include <cstdint>

namespace dvd {

inline constexpr std::int64_t kTicksPerSecond = 90000;

// All four bytes 0xFF: what a time nobody knows reads as.
inline constexpr DVD_HMSF_TIMECODE kUnknownTimeCode = {0xFF, 0xFF, 0xFF, 0xFF};

// Negative ticks count as 0; hours stop at 255.
DVD_HMSF_TIMECODE HmsfOfTicks(std::int64_t ticks, int framesPerSecond);
// Frames beyond the rate count as its last frame.
std::int64_t TicksOfHmsf(const DVD_HMSF_TIMECODE& time, int framesPerSecond);

} // namespace dvd
