#pragma once
// IMediaSeeking of a push source pin in media time: the duration, the start and stop
// positions and the rate, each change reported to the pin (ChangeStart, ChangeStop,
// ChangeRate), which typically flushes, restarts its thread and sends a new segment
// whose times begin at 0 and are divided by the rate. The IUnknown methods are the
// pin's: the deriving class forwards them.
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/kernel/CriticalSection.h"

class CSourceSeeking : public IMediaSeeking {
public:
    explicit CSourceSeeking(CriticalSection& lock);
    virtual ~CSourceSeeking() = default;

    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    // The graph keeps the current position; a source does not know it.
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    // E_INVALIDARG for a rate that is not above 0; the old rate stays when ChangeRate
    // refuses the new one.
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

protected:
    virtual HRESULT ChangeStart() = 0;
    virtual HRESULT ChangeStop() = 0;
    virtual HRESULT ChangeRate() = 0;

    CriticalSection& seekingLock_;
    REFERENCE_TIME duration_ = 0;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME stop_ = 0;
    double rate_ = 1.0;
    DWORD capabilities_ = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards
        | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
};
