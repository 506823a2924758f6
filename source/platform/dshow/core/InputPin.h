#pragma once
// The input pin base with IMemInputPin. Receive checks the streaming state first
// (CheckStreaming): not connected, flushing (S_FALSE: the sample is dropped), stopped
// (VFW_E_WRONG_STATE) or after a runtime error; a sample that carries a new media type
// must pass CheckMediaType. BeginFlush sets the flushing flag, EndFlush clears it;
// derived pins pass both on downstream. Inactive decommits the allocator, which frees
// an upstream thread waiting for a buffer.
#include "platform/dshow/core/BasePin.h"
#include "platform/dshow/core/SampleInterfaces.h"

#include <atomic>

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(CBaseFilter& filter, CriticalSection& lock, std::wstring name);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }

    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
    HRESULT ReceiveCanBlock() override;

    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    // S_OK when a sample may be processed now.
    HRESULT CheckStreaming();
    bool IsFlushing() const { return flushing_; }
    bool IsReadOnly() const { return readOnly_; }

protected:
    ComPtr<IMemAllocator> allocator_;
    std::atomic<bool> flushing_{false};
    std::atomic<bool> runTimeError_{false};
    bool readOnly_ = false;
};
