/*
 * Answers seeking and position requests made to a filter by handing them to whatever is connected
 * to its input pin. Each IMediaSeeking call looks up the upstream interface afresh and forwards
 * its arguments unchanged, or returns E_NOTIMPL when there is none. The IMediaPosition calls take
 * the same route through the MediaPositionFromSeeking helpers, which work on that upstream
 * IMediaSeeking. No position, rate or time format is kept here, so what one call sets is read back
 * from upstream by the next.
 */
#include "platform/dshow/core/PosPassThru.h"

#include "platform/dshow/core/BasePin.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/MediaPositionFromSeeking.h"

// Both arguments are used by reference later on, so the owner and the pin must outlive this
// object.
CPosPassThru::CPosPassThru(IUnknown& owner, CBasePin& input) : owner_(owner), input_(input)
{}

// Answers for the two seeking interfaces itself and leaves the rest to the owner, IUnknown
// included, so that the owner decides the COM identity. A null object pointer also falls through
// to the owner. The casts matter because each interface has its own base subobject with its own
// address.
HRESULT CPosPassThru::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IMediaSeeking::Iid) {
        *object = static_cast<IMediaSeeking*>(this);
        AddRef();
        return S_OK;
    }
    if (object && riid == IMediaPosition::Iid) {
        *object = static_cast<IMediaPosition*>(this);
        AddRef();
        return S_OK;
    }
    return owner_.QueryInterface(riid, object);
}

// Gives the peer pin's IMediaSeeking, or null when the input is unconnected or the peer does not
// offer it. The result of QueryInterface can be ignored because seeking stays null on failure.
// Looking it up per call means a reconnected input is followed without any notice.
ComPtr<IMediaSeeking> CPosPassThru::Upstream()
{
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IPin> connected;
    if (SUCCEEDED(input_.ConnectedTo(connected.GetAddressOf())))
        connected->QueryInterface(IMediaSeeking::Iid, reinterpret_cast<void**>(seeking.GetAddressOf()));
    return seeking;
}

HRESULT CPosPassThru::GetCapabilities(DWORD* capabilities)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->GetCapabilities(capabilities) : E_NOTIMPL;
}

HRESULT CPosPassThru::CheckCapabilities(DWORD* capabilities)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->CheckCapabilities(capabilities) : E_NOTIMPL;
}

HRESULT CPosPassThru::IsFormatSupported(const GUID* format)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->IsFormatSupported(format) : E_NOTIMPL;
}

HRESULT CPosPassThru::QueryPreferredFormat(GUID* format)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->QueryPreferredFormat(format) : E_NOTIMPL;
}

HRESULT CPosPassThru::GetTimeFormat(GUID* format)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->GetTimeFormat(format) : E_NOTIMPL;
}

HRESULT CPosPassThru::IsUsingTimeFormat(const GUID* format)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->IsUsingTimeFormat(format) : E_NOTIMPL;
}

// The format is changed on the upstream object itself, so the positions forwarded by later calls
// are in that format; no conversion happens here.
HRESULT CPosPassThru::SetTimeFormat(const GUID* format)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->SetTimeFormat(format) : E_NOTIMPL;
}

HRESULT CPosPassThru::GetDuration(LONGLONG* duration)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->GetDuration(duration) : E_NOTIMPL;
}

HRESULT CPosPassThru::GetStopPosition(LONGLONG* stop)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->GetStopPosition(stop) : E_NOTIMPL;
}

HRESULT CPosPassThru::GetCurrentPosition(LONGLONG* current)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->GetCurrentPosition(current) : E_NOTIMPL;
}

HRESULT CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                        const GUID* sourceFormat)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->ConvertTimeFormat(target, targetFormat, source, sourceFormat) : E_NOTIMPL;
}

// The position pointers go upstream as they are, so anything the upstream object writes back
// through them reaches the caller directly.
HRESULT CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->SetPositions(current, currentFlags, stop, stopFlags) : E_NOTIMPL;
}

HRESULT CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->GetPositions(current, stop) : E_NOTIMPL;
}

HRESULT CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->GetAvailable(earliest, latest) : E_NOTIMPL;
}

HRESULT CPosPassThru::SetRate(double rate)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->SetRate(rate) : E_NOTIMPL;
}

HRESULT CPosPassThru::GetRate(double* rate)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->GetRate(rate) : E_NOTIMPL;
}

HRESULT CPosPassThru::GetPreroll(LONGLONG* preroll)
{
    ComPtr<IMediaSeeking> upstream = Upstream();
    return upstream ? upstream->GetPreroll(preroll) : E_NOTIMPL;
}

// IMediaPosition derives from IDispatch, so these four methods must exist. A count of 0 tells
// automation clients that there is no type information, in line with the refusals below; the
// interface is usable through its direct methods.
HRESULT CPosPassThru::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CPosPassThru::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

HRESULT CPosPassThru::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

HRESULT CPosPassThru::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return E_NOTIMPL;
}

// The temporary ComPtr from Upstream lives until the end of the full expression, so the reference
// is held for the whole helper call. With nothing upstream the helper receives a null pointer and
// its result is returned. The position methods below follow the same pattern.
HRESULT CPosPassThru::get_Duration(REFTIME* duration)
{
    return MediaPositionFromSeeking::GetDuration(Upstream().Get(), duration);
}

HRESULT CPosPassThru::put_CurrentPosition(REFTIME position)
{
    return MediaPositionFromSeeking::PutCurrentPosition(Upstream().Get(), position);
}

HRESULT CPosPassThru::get_CurrentPosition(REFTIME* position)
{
    return MediaPositionFromSeeking::GetCurrentPosition(Upstream().Get(), position);
}

HRESULT CPosPassThru::get_StopTime(REFTIME* stop)
{
    return MediaPositionFromSeeking::GetStopTime(Upstream().Get(), stop);
}

HRESULT CPosPassThru::put_StopTime(REFTIME stop)
{
    return MediaPositionFromSeeking::PutStopTime(Upstream().Get(), stop);
}

HRESULT CPosPassThru::get_PrerollTime(REFTIME* preroll)
{
    return MediaPositionFromSeeking::GetPrerollTime(Upstream().Get(), preroll);
}

// IMediaSeeking can report a preroll but has no method to set one, so there is nothing to forward
// to.
HRESULT CPosPassThru::put_PrerollTime(REFTIME)
{
    return E_NOTIMPL;
}

HRESULT CPosPassThru::put_Rate(double rate)
{
    return MediaPositionFromSeeking::PutRate(Upstream().Get(), rate);
}

HRESULT CPosPassThru::get_Rate(double* rate)
{
    return MediaPositionFromSeeking::GetRate(Upstream().Get(), rate);
}

// The two direction queries share one helper and differ in the capability bit they pass to it.
HRESULT CPosPassThru::CanSeekForward(LONG* canSeek)
{
    return MediaPositionFromSeeking::CanSeek(Upstream().Get(), AM_SEEKING_CanSeekForwards, canSeek);
}

HRESULT CPosPassThru::CanSeekBackward(LONG* canSeek)
{
    return MediaPositionFromSeeking::CanSeek(Upstream().Get(), AM_SEEKING_CanSeekBackwards, canSeek);
}
