#pragma once
// IMediaPosition's calls answered through an IMediaSeeking in media time: times are
// seconds (REFTIME) on this side, 100-ns units on the other; the CanSeek calls answer
// OATRUE or OAFALSE from the capabilities. A null IMediaSeeking answers E_NOTIMPL, the
// preroll cannot be set (E_NOTIMPL).
#include "platform/dshow/core/GraphInterfaces.h"

namespace MediaPositionFromSeeking {
HRESULT GetDuration(IMediaSeeking* seeking, REFTIME* duration);
HRESULT PutCurrentPosition(IMediaSeeking* seeking, REFTIME position);
HRESULT GetCurrentPosition(IMediaSeeking* seeking, REFTIME* position);
HRESULT GetStopTime(IMediaSeeking* seeking, REFTIME* stop);
HRESULT PutStopTime(IMediaSeeking* seeking, REFTIME stop);
HRESULT GetPrerollTime(IMediaSeeking* seeking, REFTIME* preroll);
HRESULT PutRate(IMediaSeeking* seeking, double rate);
HRESULT GetRate(IMediaSeeking* seeking, double* rate);
// capability: AM_SEEKING_CanSeekForwards or AM_SEEKING_CanSeekBackwards.
HRESULT CanSeek(IMediaSeeking* seeking, DWORD capability, LONG* canSeek);
}
