#pragma once
// Transform filters: one input pin ("XForm In" unless named) and one output pin
// ("XForm Out" unless named).
//
// CTransformFilter takes a sample on the input pin's thread, asks the output pin for a
// buffer, lets Transform fill it and delivers it. EndOfStream, BeginFlush, EndFlush and
// NewSegment pass downstream in the order they came. Stop makes the input inactive
// first, then waits for a Receive in progress before the output's allocator is
// decommitted. A quality report that reaches the output pin goes to AlterQuality;
// unless that handles it (S_OK), it passes on to the upstream pin. The output pin
// answers IMediaSeeking and IMediaPosition by passing each call to the pin upstream of
// the input, so that a graph seeks through its decoders.
//
// CTransInPlaceFilter changes each sample where it is and delivers the same sample;
// when the upstream allocator's samples are read-only it copies into its own buffer
// first. Its output offers, and takes, the input's type only.
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/InputPin.h"
#include "platform/dshow/core/OutputPin.h"
#include "platform/dshow/core/PosPassThru.h"

#include <memory>
#include <string>

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(CTransformFilter& filter, CriticalSection& lock, std::wstring name);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CTransformFilter& transform_;
};

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(CTransformFilter& filter, CriticalSection& lock, std::wstring name);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Notify(IBaseFilter* self, Quality quality) override;

private:
    CTransformFilter& transform_;
    CPosPassThru position_;
};

class CTransformFilter : public CBaseFilter {
public:
    explicit CTransformFilter(const CLSID& classId, std::wstring inputName = L"XForm In",
                              std::wstring outputName = L"XForm Out");
    ~CTransformFilter() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;
    HRESULT Stop() override;
    HRESULT Pause() override;

    virtual HRESULT CheckInputType(const CMediaType* type) = 0;
    virtual HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    // The output pin's types; the input pin is connected.
    virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;
    virtual HRESULT Transform(IMediaSample* input, IMediaSample* output);

    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type);
    virtual HRESULT CheckConnect(PIN_DIRECTION direction, IPin* pin);
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin);
    virtual HRESULT BreakConnect(PIN_DIRECTION direction);
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }
    // S_OK when the filter handled the report itself; S_FALSE passes it upstream.
    virtual HRESULT AlterQuality(Quality quality);

    // The input pin's calls, under the receive lock for Receive.
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    CTransformInputPin& Input() { return *input_; }
    CTransformOutputPin& Output() { return *output_; }
    CriticalSection& ReceiveLock() { return receiveLock_; }

protected:
    // A buffer of the output's allocator carrying the input sample's times and flags.
    HRESULT InitializeOutputSample(IMediaSample* input, IMediaSample** output);

    CriticalSection filterLock_;
    CriticalSection receiveLock_;
    std::unique_ptr<CTransformInputPin> input_;
    std::unique_ptr<CTransformOutputPin> output_;
};

class CTransInPlaceFilter : public CTransformFilter {
public:
    explicit CTransInPlaceFilter(const CLSID& classId, std::wstring inputName = L"XForm In",
                                 std::wstring outputName = L"XForm Out");

    virtual HRESULT Transform(IMediaSample* sample) = 0;

    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) override;

private:
    using CTransformFilter::Transform;
    HRESULT CopySample(IMediaSample* source, IMediaSample** copy);
};
