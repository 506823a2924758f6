// The graph manager's IMediaPosition: its own IMediaSeeking in seconds.
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/MediaPositionFromSeeking.h"

// The graph passes itself as the seeking source, so these methods keep no position of their own.
// REFTIME is seconds in a double, while IMediaSeeking counts in LONGLONG units of its time format.
HRESULT CFilterGraph::get_Duration(REFTIME* duration)
{
    return MediaPositionFromSeeking::GetDuration(this, duration);
}

HRESULT CFilterGraph::put_CurrentPosition(REFTIME position)
{
    return MediaPositionFromSeeking::PutCurrentPosition(this, position);
}

HRESULT CFilterGraph::get_CurrentPosition(REFTIME* position)
{
    return MediaPositionFromSeeking::GetCurrentPosition(this, position);
}

HRESULT CFilterGraph::get_StopTime(REFTIME* stop)
{
    return MediaPositionFromSeeking::GetStopTime(this, stop);
}

HRESULT CFilterGraph::put_StopTime(REFTIME stop)
{
    return MediaPositionFromSeeking::PutStopTime(this, stop);
}

HRESULT CFilterGraph::get_PrerollTime(REFTIME* preroll)
{
    return MediaPositionFromSeeking::GetPrerollTime(this, preroll);
}

// IMediaSeeking has GetPreroll but no setter, so there is nothing to forward to: the value is
// ignored and the call refused.
HRESULT CFilterGraph::put_PrerollTime(REFTIME)
{
    return E_NOTIMPL;
}

HRESULT CFilterGraph::put_Rate(double rate)
{
    return MediaPositionFromSeeking::PutRate(this, rate);
}

HRESULT CFilterGraph::get_Rate(double* rate)
{
    return MediaPositionFromSeeking::GetRate(this, rate);
}

// Differs from CanSeekBackward only in the capability bit handed to CanSeek, so a change to how
// the answer is formed belongs in that helper.
HRESULT CFilterGraph::CanSeekForward(LONG* canSeek)
{
    return MediaPositionFromSeeking::CanSeek(this, AM_SEEKING_CanSeekForwards, canSeek);
}

HRESULT CFilterGraph::CanSeekBackward(LONG* canSeek)
{
    return MediaPositionFromSeeking::CanSeek(this, AM_SEEKING_CanSeekBackwards, canSeek);
}
