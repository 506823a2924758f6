#pragma once
// Sample times at a playback rate. A source stamps each sample with its media time's
// distance from the segment start divided by the rate: above 1 the samples come
// faster, below 1 slower, and at a reverse rate (the media time falling while the
// stream time grows) the division by a negative rate keeps the times growing.
#include "platform/dshow/core/Types.h"

// The stream time of a media time that lies offset after the segment start, at a rate
// other than 0; truncated toward 0.
inline REFERENCE_TIME TimeAtRate(REFERENCE_TIME offset, double rate)
{
    return static_cast<REFERENCE_TIME>(static_cast<double>(offset) / rate);
}
