/*
 * Connects an output pin to an input pin's memory transport and then passes samples and stream
 * events downstream. CheckConnect stores the transport interface in inputPin_, which
 * DecideAllocator uses without a null test, so it must succeed before CompleteConnect runs. From
 * then on buffers come from allocator_ and samples leave through inputPin_, while end of stream,
 * flushes and new segments go to the peer pin in connected_. BreakConnect undoes the transport
 * part, after which the buffer and sample calls answer with errors.
 */
#include "platform/dshow/core/OutputPin.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/MemAllocator.h"

CBaseOutputPin::CBaseOutputPin(CBaseFilter& filter, CriticalSection& lock, std::wstring name)
        : CBasePin(filter, lock, std::move(name), PINDIR_OUTPUT)
{}

HRESULT CBaseOutputPin::EndOfStream()
{
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::BeginFlush()
{
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::EndFlush()
{
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    // Drops the interface left by an earlier attempt, so a peer without the transport leaves the
    // pointer null.
    inputPin_ = nullptr;
    if (FAILED(pin->QueryInterface(IMemInputPin::Iid, reinterpret_cast<void**>(inputPin_.GetAddressOf()))))
        return VFW_E_NO_TRANSPORT;
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*)
{
    return DecideAllocator();
}

HRESULT CBaseOutputPin::DecideAllocator()
{
    ALLOCATOR_PROPERTIES request{};
    // A peer that states no requirements does not fail the connection; whatever it half filled in
    // is cleared.
    if (FAILED(inputPin_->GetAllocatorRequirements(&request)))
        request = {};
    // CMemAllocator refuses an alignment of 0 with VFW_E_BADALIGN, since 0 is not a power of two.
    if (request.cbAlign == 0)
        request.cbAlign = 1;

    ComPtr<IMemAllocator> allocator;
    if (SUCCEEDED(inputPin_->GetAllocator(allocator.GetAddressOf())) && allocator) {
        // DecideBufferSize can change the structure it is given, so it works on a copy; the
        // fallback below then starts from the peer's own request.
        ALLOCATOR_PROPERTIES wanted = request;
        if (SUCCEEDED(DecideBufferSize(allocator.Get(), &wanted))
            && SUCCEEDED(inputPin_->NotifyAllocator(allocator.Get(), FALSE))) {
            // Stored once both sizing and notification have succeeded. If either fails, the peer's
            // allocator is given up and the pin's own is tried.
            allocator_ = allocator;
            return S_OK;
        }
    }
    ComPtr<CMemAllocator> own = MakeComObject<CMemAllocator>();
    if (!own)
        return E_OUTOFMEMORY;
    HRESULT hr = DecideBufferSize(own.Get(), &request);
    if (SUCCEEDED(hr))
        hr = inputPin_->NotifyAllocator(own.Get(), FALSE);
    if (FAILED(hr))
        return hr;
    allocator_ = own;
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect()
{
    // Decommitting before letting go ends a GetBuffer wait that would otherwise keep blocking its
    // thread.
    if (allocator_)
        allocator_->Decommit();
    allocator_ = nullptr;
    inputPin_ = nullptr;
    return S_OK;
}

HRESULT CBaseOutputPin::Active()
{
    if (!allocator_)
        return VFW_E_NO_ALLOCATOR;
    return allocator_->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    if (!allocator_)
        return VFW_E_NO_ALLOCATOR;
    return allocator_->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags)
{
    if (!allocator_)
        return VFW_E_NO_ALLOCATOR;
    return allocator_->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample)
{
    if (!inputPin_)
        return VFW_E_NOT_CONNECTED;
    return inputPin_->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (!connected_)
        return VFW_E_NOT_CONNECTED;
    return connected_->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    if (!connected_)
        return VFW_E_NOT_CONNECTED;
    return connected_->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    if (!connected_)
        return VFW_E_NOT_CONNECTED;
    return connected_->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    if (!connected_)
        return VFW_E_NOT_CONNECTED;
    return connected_->NewSegment(start, stop, rate);
}

// Overwrites the count and size in the caller's request and keeps an alignment that is already
// positive. A larger grant passes: 1000 bytes at alignment 16 come back from CMemAllocator as
// 1008, which is not below 1000.
HRESULT RequestFixedBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, LONG count, LONG size)
{
    request->cBuffers = count;
    request->cbBuffer = size;
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}
