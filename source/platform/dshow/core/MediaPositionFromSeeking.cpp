/*
 * Forwards position, duration, stop, preroll, rate and capability calls to an IMediaSeeking that
 * the caller passes in, and keeps no state of its own. The time getters share ReadSeconds, which
 * checks the pointers, makes the call and converts a successful result. The time setters convert
 * first and hand back whatever SetPositions answers.
 */
#include "platform/dshow/core/MediaPositionFromSeeking.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/VideoInterfaces.h"

#include <cmath>

namespace {
constexpr double kUnitsPerSecond = 10'000'000.0;

REFTIME Seconds(LONGLONG units)
{
    return static_cast<double>(units) / kUnitsPerSecond;
}

// Rounds to the nearest unit instead of cutting off, so a product that floating point leaves just
// under a whole unit does not lose one; 2.5 seconds gives 25,000,000.
LONGLONG Units(REFTIME seconds)
{
    return std::llround(seconds * kUnitsPerSecond);
}

// Reads one time through the call and hands it out in seconds.
template <class Read>
HRESULT ReadSeconds(IMediaSeeking* seeking, REFTIME* seconds, Read read)
{
    // The output pointer is checked first, so two null pointers answer E_POINTER. The callback
    // uses seeking, so it runs only after both checks.
    if (!seconds)
        return E_POINTER;
    if (!seeking)
        return E_NOTIMPL;
    LONGLONG units = 0;
    HRESULT hr = read(units);
    if (SUCCEEDED(hr))
        *seconds = Seconds(units);
    return hr;
}
}

namespace MediaPositionFromSeeking {
HRESULT GetDuration(IMediaSeeking* seeking, REFTIME* duration)
{
    return ReadSeconds(seeking, duration, [&](LONGLONG& units) { return seeking->GetDuration(&units); });
}

HRESULT PutCurrentPosition(IMediaSeeking* seeking, REFTIME position)
{
    if (!seeking)
        return E_NOTIMPL;
    LONGLONG units = Units(position);
    // NoPositioning with a null stop leaves the stop time as it is; PutStopTime does the reverse.
    return seeking->SetPositions(&units, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT GetCurrentPosition(IMediaSeeking* seeking, REFTIME* position)
{
    return ReadSeconds(seeking, position, [&](LONGLONG& units) { return seeking->GetCurrentPosition(&units); });
}

HRESULT GetStopTime(IMediaSeeking* seeking, REFTIME* stop)
{
    return ReadSeconds(seeking, stop, [&](LONGLONG& units) { return seeking->GetStopPosition(&units); });
}

HRESULT PutStopTime(IMediaSeeking* seeking, REFTIME stop)
{
    if (!seeking)
        return E_NOTIMPL;
    LONGLONG units = Units(stop);
    return seeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, &units, AM_SEEKING_AbsolutePositioning);
}

HRESULT GetPrerollTime(IMediaSeeking* seeking, REFTIME* preroll)
{
    return ReadSeconds(seeking, preroll, [&](LONGLONG& units) { return seeking->GetPreroll(&units); });
}

HRESULT PutRate(IMediaSeeking* seeking, double rate)
{
    return seeking ? seeking->SetRate(rate) : E_NOTIMPL;
}

HRESULT GetRate(IMediaSeeking* seeking, double* rate)
{
    if (!rate)
        return E_POINTER;
    return seeking ? seeking->GetRate(rate) : E_NOTIMPL;
}

// With several bits in capability, one available bit is enough for OATRUE.
HRESULT CanSeek(IMediaSeeking* seeking, DWORD capability, LONG* canSeek)
{
    if (!canSeek)
        return E_POINTER;
    if (!seeking)
        return E_NOTIMPL;
    DWORD capabilities = 0;
    HRESULT hr = seeking->GetCapabilities(&capabilities);
    if (FAILED(hr))
        return hr;
    *canSeek = (capabilities & capability) ? OATRUE : OAFALSE;
    return S_OK;
}
}
