/*
 * Keeps a pin's positions, duration and rate under a lock lent by its creator, and tells the
 * deriving class when they are changed through SetPositions or SetRate. Both store the new values
 * first, release the lock, and only then call the Change hooks, so a hook sees the new values and
 * can wait for a thread that needs the same lock. Nothing here assigns duration_; that is up to
 * the deriving class.
 */
#include "platform/dshow/core/SourceSeeking.h"

#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaTimeFormat.h"

CSourceSeeking::CSourceSeeking(CriticalSection& lock) : seekingLock_(lock)
{}

HRESULT CSourceSeeking::GetCapabilities(DWORD* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    *capabilities = capabilities_;
    return S_OK;
}

HRESULT CSourceSeeking::CheckCapabilities(DWORD* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    return KeepAvailableCapabilities(capabilities_, capabilities);
}

HRESULT CSourceSeeking::IsFormatSupported(const GUID* format)
{
    return IsMediaTimeFormat(format);
}

HRESULT CSourceSeeking::QueryPreferredFormat(GUID* format)
{
    return GetTimeFormat(format);
}

HRESULT CSourceSeeking::GetTimeFormat(GUID* format)
{
    return GetMediaTimeFormat(format);
}

HRESULT CSourceSeeking::IsUsingTimeFormat(const GUID* format)
{
    // With media time as the one format, being in use and being supported are the same question.
    return IsFormatSupported(format);
}

HRESULT CSourceSeeking::SetTimeFormat(const GUID* format)
{
    return SetMediaTimeFormat(format);
}

HRESULT CSourceSeeking::GetDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    CriticalSectionLock lock(seekingLock_);
    *duration = duration_;
    return S_OK;
}

HRESULT CSourceSeeking::GetStopPosition(LONGLONG* stop)
{
    if (!stop)
        return E_POINTER;
    CriticalSectionLock lock(seekingLock_);
    *stop = stop_;
    return S_OK;
}

HRESULT CSourceSeeking::GetCurrentPosition(LONGLONG*)
{
    return E_NOTIMPL;
}

HRESULT CSourceSeeking::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                          const GUID* sourceFormat)
{
    if (!target)
        return E_POINTER;
    // A null format stands for the current one, which is media time too, so an accepted conversion
    // returns the source value unchanged.
    auto isMediaTime = [](const GUID* format) { return !format || *format == TIME_FORMAT_MEDIA_TIME; };
    if (!isMediaTime(targetFormat) || !isMediaTime(sourceFormat))
        return E_INVALIDARG;
    *target = source;
    return S_OK;
}

HRESULT CSourceSeeking::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    // The mask strips modifiers such as AM_SEEKING_ReturnTime, leaving the positioning mode to
    // compare. A pointer may be null only when its mode is AM_SEEKING_NoPositioning.
    DWORD currentBits = currentFlags & AM_SEEKING_PositioningBitsMask;
    DWORD stopBits = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((currentBits != AM_SEEKING_NoPositioning && !current) || (stopBits != AM_SEEKING_NoPositioning && !stop))
        return E_POINTER;
    {
        CriticalSectionLock lock(seekingLock_);
        if (currentBits == AM_SEEKING_AbsolutePositioning)
            start_ = *current;
        else if (currentBits == AM_SEEKING_RelativePositioning)
            start_ += *current;
        // The stop follows the start because an incremental stop counts from the new start: start
        // 20,000,000 with an increment of 50,000,000 gives stop 70,000,000.
        if (stopBits == AM_SEEKING_AbsolutePositioning)
            stop_ = *stop;
        else if (stopBits == AM_SEEKING_RelativePositioning)
            stop_ += *stop;
        else if (stopBits == AM_SEEKING_IncrementalPositioning)
            stop_ = start_ + *stop;
        // The caller's value is replaced by the resulting absolute position: from start 30,000,000
        // a relative move of -10,000,000 returns 20,000,000.
        if (current && (currentFlags & AM_SEEKING_ReturnTime))
            *current = start_;
        if (stop && (stopFlags & AM_SEEKING_ReturnTime))
            *stop = stop_;
    }
    HRESULT hr = S_OK;
    if (currentBits != AM_SEEKING_NoPositioning)
        hr = ChangeStart();
    // A seek that moves both ends calls both hooks, start first; the stop hook is skipped if the
    // start hook failed.
    if (stopBits != AM_SEEKING_NoPositioning && SUCCEEDED(hr))
        hr = ChangeStop();
    return hr;
}

HRESULT CSourceSeeking::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    // One lock covers both reads, so the pair belongs to the same seek. Either pointer may be
    // null.
    CriticalSectionLock lock(seekingLock_);
    if (current)
        *current = start_;
    if (stop)
        *stop = stop_;
    return S_OK;
}

HRESULT CSourceSeeking::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    CriticalSectionLock lock(seekingLock_);
    if (earliest)
        *earliest = 0;
    if (latest)
        *latest = duration_;
    return S_OK;
}

HRESULT CSourceSeeking::SetRate(double rate)
{
    // Written as a negation so that NaN, which fails every ordering comparison, is refused as
    // well.
    if (!(rate > 0.0))
        return E_INVALIDARG;
    double old;
    {
        CriticalSectionLock lock(seekingLock_);
        old = rate_;
        rate_ = rate;
    }
    HRESULT hr = ChangeRate();
    if (FAILED(hr)) {
        // The lock was free during ChangeRate, so it is taken again to put the old rate back.
        CriticalSectionLock lock(seekingLock_);
        rate_ = old;
    }
    return hr;
}

HRESULT CSourceSeeking::GetRate(double* rate)
{
    if (!rate)
        return E_POINTER;
    CriticalSectionLock lock(seekingLock_);
    *rate = rate_;
    return S_OK;
}

HRESULT CSourceSeeking::GetPreroll(LONGLONG* preroll)
{
    if (!preroll)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}
