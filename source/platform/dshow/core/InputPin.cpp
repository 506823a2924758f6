/*
 * Guards the entry of samples into a filter and keeps the allocator agreed with the upstream pin.
 * The allocator is made on demand or set by NotifyAllocator, and dropped when the connection
 * breaks. Two atomic flags, for flushing and for a run-time error, decide together with the
 * connection and filter state whether Receive lets a sample through.
 */
#include "platform/dshow/core/InputPin.h"

#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/MemAllocator.h"

CBaseInputPin::CBaseInputPin(CBaseFilter& filter, CriticalSection& lock, std::wstring name)
        : CBasePin(filter, lock, std::move(name), PINDIR_INPUT)
{}

HRESULT CBaseInputPin::QueryInterface(REFIID riid, void** object)
{
    // The cast selects the IMemInputPin base, whose address differs from that of the CBasePin
    // part.
    if (object && riid == IMemInputPin::Iid) {
        *object = static_cast<IMemInputPin*>(this);
        AddRef();
        return S_OK;
    }
    return CBasePin::QueryInterface(riid, object);
}

HRESULT CBaseInputPin::EndOfStream()
{
    return CheckStreaming();
}

HRESULT CBaseInputPin::BeginFlush()
{
    flushing_ = true;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush()
{
    flushing_ = false;
    // A flush also lifts the error left by a refused type, so samples can flow again.
    runTimeError_ = false;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator)
        return E_POINTER;
    CriticalSectionLock lock(lock_);
    // Created once and kept, so repeated calls return the same allocator until NotifyAllocator or
    // BreakConnect replaces or clears it.
    if (!allocator_) {
        ComPtr<CMemAllocator> own = MakeComObject<CMemAllocator>();
        if (!own)
            return E_OUTOFMEMORY;
        allocator_ = own;
    }
    *allocator = allocator_.Get();
    (*allocator)->AddRef();
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    if (!allocator)
        return E_POINTER;
    CriticalSectionLock lock(lock_);
    allocator_ = allocator;
    readOnly_ = readOnly != FALSE;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

HRESULT CBaseInputPin::CheckStreaming()
{
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (filter_.IsStopped())
        return VFW_E_WRONG_STATE;
    // Tested before the error flag, so during a flush a failed pin still answers S_FALSE.
    if (flushing_)
        return S_FALSE;
    if (runTimeError_)
        return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    HRESULT hr = CheckStreaming();
    // S_FALSE counts as success to FAILED, so the test is against S_OK to stop flushed samples
    // too.
    if (hr != S_OK)
        return hr;
    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        CMediaType type(*changed);
        DeleteMediaType(changed);
        if (CheckMediaType(&type) != S_OK) {
            // Stays set until EndFlush or Inactive, so later samples fail in CheckStreaming.
            runTimeError_ = true;
            filter_.NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
        SetMediaType(&type);
    }
    return S_OK;
}

HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed)
{
    if (!samples || !processed)
        return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    // Stops at the first result other than S_OK: if the third of five samples gets S_FALSE,
    // *processed is 2 and S_FALSE is returned.
    while (*processed < count) {
        hr = Receive(samples[*processed]);
        if (hr != S_OK)
            break;
        ++*processed;
    }
    return hr;
}

HRESULT CBaseInputPin::ReceiveCanBlock()
{
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect()
{
    if (allocator_)
        allocator_->Decommit();
    allocator_ = nullptr;
    return S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    // Both flags are cleared even when there is no allocator and the call fails.
    runTimeError_ = false;
    flushing_ = false;
    if (!allocator_)
        return VFW_E_NO_ALLOCATOR;
    return allocator_->Decommit();
}
