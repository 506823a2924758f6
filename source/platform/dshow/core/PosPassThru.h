#pragma once
// IMediaSeeking of a filter that does not seek itself (a renderer, a transform): every
// call goes to the IMediaSeeking of the output pin connected to the filter's input pin.
// Its AddRef and Release are its filter's; E_NOTIMPL while the input pin is unconnected
// or its partner does not seek.
#include "platform/com/ComPtr.h"
#include "platform/dshow/core/GraphInterfaces.h"

class CBasePin;

class CPosPassThru : public IMediaSeeking {
public:
    CPosPassThru(IUnknown& owner, CBasePin& input);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return owner_.AddRef(); }
    ULONG Release() override { return owner_.Release(); }

    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

private:
    ComPtr<IMediaSeeking> Upstream();

    IUnknown& owner_;
    CBasePin& input_;
};
