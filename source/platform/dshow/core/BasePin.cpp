/*
 * Negotiates a connection between two pins and keeps its outcome, the peer and the agreed media
 * type. Connect drives it from one side: TryMediaTypes picks candidates and AttemptConnection
 * offers each to the peer's ReceiveConnection, which repeats the checks against its own state.
 * Virtual hooks let a derived pin join in, with CheckConnect first, CompleteConnect last and
 * BreakConnect to undo both. Connect, ReceiveConnection and Disconnect change the connection under
 * the lock given at construction and with the filter stopped.
 */
#include "platform/dshow/core/BasePin.h"

#include "platform/com/TaskMem.h"
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Enumerators.h"

#include <algorithm>
#include <cwchar>

CBasePin::CBasePin(CBaseFilter& filter, CriticalSection& lock, std::wstring name, PIN_DIRECTION direction)
        : filter_(filter),
          lock_(lock),
          name_(std::move(name)),
          direction_(direction)
{}

CBasePin::~CBasePin() = default;

HRESULT CBasePin::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The class has two interface bases, each with its own IUnknown. COM compares IUnknown
    // pointers for identity, so the answer must be the same face each time.
    if (riid == IUnknown::Iid || riid == IPin::Iid)
        *object = static_cast<IPin*>(this);
    else if (riid == IQualityControl::Iid)
        *object = static_cast<IQualityControl*>(this);
    else
        return E_NOINTERFACE;
    // The count taken is the filter's: a client that holds only a pin keeps the whole filter
    // alive.
    AddRef();
    return S_OK;
}

ULONG CBasePin::AddRef()
{
    return filter_.AddRef();
}

ULONG CBasePin::Release()
{
    return filter_.Release();
}

HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type)
{
    if (!receivePin)
        return E_POINTER;
    CriticalSectionLock lock(lock_);
    if (connected_)
        return VFW_E_ALREADY_CONNECTED;
    if (!filter_.IsStopped())
        return VFW_E_NOT_STOPPED;
    // A failed check is followed by BreakConnect, since an override may have set up part of its
    // work. BreakConnect overrides must therefore cope with a connection that was never made.
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType wanted;
    if (type)
        wanted = *type;
    // A null type leaves wanted unspecified and goes on to the enumerations below, as a partial
    // type does.
    if (type && !wanted.IsPartiallySpecified()) {
        hr = AttemptConnection(receivePin, wanted);
        if (FAILED(hr))
            BreakConnect();
        return hr;
    }

    ComPtr<CEnumMediaTypes> own = MakeComObject<CEnumMediaTypes>(*this);
    if (!own)
        return E_OUTOFMEMORY;
    hr = TryMediaTypes(receivePin, &wanted, own.Get());
    if (SUCCEEDED(hr))
        return hr;
    // A peer that cannot enumerate is no error of its own: the result is the same as when none of
    // its types fit.
    ComPtr<IEnumMediaTypes> theirs;
    if (SUCCEEDED(receivePin->EnumMediaTypes(theirs.GetAddressOf())) && theirs) {
        hr = TryMediaTypes(receivePin, &wanted, theirs.Get());
        if (SUCCEEDED(hr))
            return hr;
    }
    BreakConnect();
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types)
{
    for (;;) {
        AM_MEDIA_TYPE* next = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next)
            return VFW_E_NO_ACCEPTABLE_TYPES;
        // The structure belongs to this loop once fetched. It is copied and freed before the
        // attempt, so no exit from the loop leaks it.
        CMediaType candidate(*next);
        DeleteMediaType(next);
        // With types A and B on offer and a partial type that covers only B, A is skipped without
        // a call to the peer.
        if (partial->MatchesPartial(&candidate) && SUCCEEDED(AttemptConnection(receivePin, candidate)))
            return S_OK;
    }
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType& type)
{
    HRESULT hr = CheckMediaType(&type);
    // Only S_OK accepts. S_FALSE is a success code and would read as a connection made, so it is
    // turned into an error.
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    // Set before the hooks run, so that SetMediaType and CompleteConnect overrides find the peer
    // through GetConnected.
    connected_ = receivePin;
    hr = SetMediaType(&type);
    if (SUCCEEDED(hr))
        hr = receivePin->ReceiveConnection(this, &type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr))
            return S_OK;
        // The peer has accepted by now and holds its side of the connection, so it has to be told
        // to let go before the next type is tried.
        receivePin->Disconnect();
    }
    // What CheckConnect set up stays for the next attempt; Connect breaks it off at the end.
    connected_ = nullptr;
    mt_ = CMediaType();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    if (!connector || !type)
        return E_POINTER;
    CriticalSectionLock lock(lock_);
    if (connected_)
        return VFW_E_ALREADY_CONNECTED;
    if (!filter_.IsStopped())
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    // Unlike in AttemptConnection, each refusal here calls BreakConnect: the connector's next
    // offer comes as a new call, which runs CheckConnect again.
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType offered(*type);
    hr = CheckMediaType(&offered);
    if (hr != S_OK) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    connected_ = connector;
    hr = SetMediaType(&offered);
    if (SUCCEEDED(hr))
        hr = CompleteConnect(connector);
    if (FAILED(hr))
        ClearConnection();
    return hr;
}

void CBasePin::ClearConnection()
{
    // BreakConnect goes first, while an override can still read the peer and the type.
    BreakConnect();
    connected_ = nullptr;
    mt_ = CMediaType();
}

HRESULT CBasePin::Disconnect()
{
    CriticalSectionLock lock(lock_);
    if (!filter_.IsStopped())
        return VFW_E_NOT_STOPPED;
    if (!connected_)
        return S_FALSE;
    // Clears this side only. The peer stays connected until its own Disconnect is called.
    ClearConnection();
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin)
{
    if (!pin)
        return E_POINTER;
    CriticalSectionLock lock(lock_);
    *pin = connected_.Get();
    if (!*pin)
        return VFW_E_NOT_CONNECTED;
    (*pin)->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    CriticalSectionLock lock(lock_);
    if (!connected_) {
        *type = CMediaType();
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(type, &mt_);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return E_POINTER;
    // The caller gets a reference to the filter and has to release it.
    info->pFilter = &filter_;
    filter_.AddRef();
    info->dir = direction_;
    // A name of MAX_PIN_NAME characters or more loses its tail, which leaves room for the
    // terminating null.
    size_t length = std::min(name_.size(), static_cast<size_t>(MAX_PIN_NAME - 1));
    std::wmemcpy(info->achName, name_.data(), length);
    info->achName[length] = L'\0';
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction)
{
    if (!direction)
        return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* id)
{
    if (!id)
        return E_POINTER;
    *id = static_cast<LPWSTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(wchar_t)));
    if (!*id)
        return E_OUTOFMEMORY;
    // The extra character is the terminating null: the name "In" takes three. The caller frees the
    // block with CoTaskMemFree.
    std::wmemcpy(*id, name_.c_str(), name_.size() + 1);
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    CMediaType offered(*type);
    // Errors from CheckMediaType also become S_FALSE: the question was answered, with no.
    return CheckMediaType(&offered) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types)
        return E_POINTER;
    ComPtr<CEnumMediaTypes> enumerator = MakeComObject<CEnumMediaTypes>(*this);
    if (!enumerator)
        return E_OUTOFMEMORY;
    *types = enumerator.Detach();
    return S_OK;
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    segmentStart_ = start;
    segmentStop_ = stop;
    segmentRate_ = rate;
    return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter* self, Quality quality)
{
    if (!qualitySink_)
        return E_NOTIMPL;
    return qualitySink_->Notify(self, quality);
}

HRESULT CBasePin::SetSink(IQualityControl* sink)
{
    // Kept without a reference, so the sink has to live until it is replaced or set to null.
    qualitySink_ = sink;
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType*)
{
    // With no types of its own, a connecting pin depends on the peer's. This is a success code, so
    // callers must compare with S_OK.
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type)
{
    mt_ = *type;
    return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pin)
{
    PIN_DIRECTION other;
    // A peer that cannot tell its direction is refused like one of the same direction.
    if (FAILED(pin->QueryDirection(&other)) || other == direction_)
        return VFW_E_INVALID_DIRECTION;
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*)
{
    return S_OK;
}

HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

HRESULT CBasePin::Active()
{
    return S_OK;
}

HRESULT CBasePin::Inactive()
{
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME)
{
    return S_OK;
}
