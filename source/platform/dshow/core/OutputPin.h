#pragma once
// The output pin base: the connected input pin must offer IMemInputPin
// (VFW_E_NO_TRANSPORT otherwise); CompleteConnect agrees the allocator: the input
// pin's if it has one, else a CMemAllocator, sized by DecideBufferSize against the
// input pin's requirements and announced with NotifyAllocator. Active commits it,
// Inactive decommits it, which ends a wait in GetDeliveryBuffer. The input side's
// calls (EndOfStream, BeginFlush, EndFlush) are refused with E_UNEXPECTED.
#include "platform/dshow/core/BasePin.h"
#include "platform/dshow/core/SampleInterfaces.h"

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(CBaseFilter& filter, CriticalSection& lock, std::wstring name);

    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Sets the allocator's properties, starting from what the input pin asked for.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;

    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags);
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    IMemAllocator* Allocator() const { return allocator_.Get(); }

protected:
    ComPtr<IMemAllocator> allocator_;
    ComPtr<IMemInputPin> inputPin_;

private:
    HRESULT DecideAllocator();
};

// Asks the allocator for `count` buffers of `size` bytes, aligned to at least 1: the
// allocator's failure, or E_FAIL when it grants smaller buffers.
HRESULT RequestFixedBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, LONG count, LONG size);
