/*
 * Converts between 90 kHz tick counts and hour, minute, second and frame times, rounding down to a
 * whole frame one way and to a whole tick the other.
 */
#include "platform/dshow/dvd/DvdTimeCodes.h"

#include <algorithm>

namespace dvd {

DVD_HMSF_TIMECODE HmsfOfTicks(std::int64_t ticks, int framesPerSecond)
{
    ticks = std::max<std::int64_t>(ticks, 0);
    const std::int64_t seconds = ticks / kTicksPerSecond;
    // At 25 frames a second, 135000 ticks leave 45000 past the second, which gives frame 12.
    const std::int64_t frames = (ticks % kTicksPerSecond) * framesPerSecond / kTicksPerSecond;
    DVD_HMSF_TIMECODE time{};
    time.bHours = static_cast<BYTE>(std::min<std::int64_t>(seconds / 3600, 255));
    time.bMinutes = static_cast<BYTE>(seconds / 60 % 60);
    time.bSeconds = static_cast<BYTE>(seconds % 60);
    time.bFrames = static_cast<BYTE>(frames);
    return time;
}

std::int64_t TicksOfHmsf(const DVD_HMSF_TIMECODE& time, int framesPerSecond)
{
    const std::int64_t seconds = std::int64_t{time.bHours} * 3600 + std::int64_t{time.bMinutes} * 60 + time.bSeconds;
    // At 25 frames a second a frame count of 30 becomes 24.
    const int frames = std::min<int>(time.bFrames, std::max(framesPerSecond - 1, 0));
    return seconds * kTicksPerSecond + (framesPerSecond > 0 ? frames * kTicksPerSecond / framesPerSecond : 0);
}

} // namespace dvd
