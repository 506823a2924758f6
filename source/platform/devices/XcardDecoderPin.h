#pragma once
// An input pin of the simulated Xcard decoder, "Video In" or "Audio In": it checks
// types and passes samples, the end of the stream and flushes to the decoder, which
// schedules and consumes them.
#include "platform/dshow/core/InputPin.h"
#include "platform/kernel/Handle.h"

class XcardDecoder;

enum class XcardStreamKind { Video, Audio };

class XcardDecoderPin final : public CBaseInputPin {
public:
    XcardDecoderPin(XcardDecoder& decoder, CriticalSection& lock, XcardStreamKind kind);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT BreakConnect() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    XcardStreamKind Kind() const { return kind_; }
    // Signalled by the clock when this pin's sample is due.
    HANDLE DueEvent() const { return due_.Get(); }

private:
    XcardDecoder& decoder_;
    const XcardStreamKind kind_;
    UniqueHandle due_;
};
