#pragma once
// IMediaSeeking and IMediaPosition of a filter that does not seek itself (a renderer, a
// transform): every call goes to the IMediaSeeking of the output pin connected to the
// filter's input pin (IMediaPosition's in seconds, MediaPositionFromSeeking.h). Its
// AddRef and Release are its filter's; E_NOTIMPL while the input pin is unconnected or
// its partner does not seek.
#include "platform/com/ComPtr.h"
#include "platform/dshow/core/GraphInterfaces.h"

class CBasePin;

class CPosPassThru : public IMediaSeeking, public IMediaPosition {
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

    // IDispatch of IMediaPosition: not offered.
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID locale, DISPID* dispIds) override;
    HRESULT Invoke(DISPID dispId, REFIID riid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override;

    HRESULT get_Duration(REFTIME* duration) override;
    HRESULT put_CurrentPosition(REFTIME position) override;
    HRESULT get_CurrentPosition(REFTIME* position) override;
    HRESULT get_StopTime(REFTIME* stop) override;
    HRESULT put_StopTime(REFTIME stop) override;
    HRESULT get_PrerollTime(REFTIME* preroll) override;
    HRESULT put_PrerollTime(REFTIME preroll) override;
    HRESULT put_Rate(double rate) override;
    HRESULT get_Rate(double* rate) override;
    HRESULT CanSeekForward(LONG* canSeek) override;
    HRESULT CanSeekBackward(LONG* canSeek) override;

private:
    ComPtr<IMediaSeeking> Upstream();

    IUnknown& owner_;
    CBasePin& input_;
};
