/*
 * Puts the base pin's own checks and state changes around the decoder's handling of types,
 * samples, end of stream and flushes, telling the decoder which stream is meant.
 */
#include "platform/devices/XcardDecoderPin.h"

#include "platform/devices/XcardDecoder.h"
#include "platform/kernel/NamedObjects.h"

// The due event is auto-reset and starts unsignalled, so the wait it releases also clears it for
// the next sample.
XcardDecoderPin::XcardDecoderPin(XcardDecoder& decoder, CriticalSection& lock, XcardStreamKind kind)
        : CBaseInputPin(decoder, lock, kind == XcardStreamKind::Video ? L"Video In" : L"Audio In"),
          decoder_(decoder),
          kind_(kind),
          due_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{}

HRESULT XcardDecoderPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    return decoder_.CheckStreamType(kind_, *type);
}

HRESULT XcardDecoderPin::SetMediaType(const CMediaType* type)
{
    HRESULT hr = CBaseInputPin::SetMediaType(type);
    return FAILED(hr) ? hr : decoder_.StreamConnected(kind_, *type);
}

HRESULT XcardDecoderPin::BreakConnect()
{
    decoder_.StreamDisconnected(kind_);
    return CBaseInputPin::BreakConnect();
}

HRESULT XcardDecoderPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Success codes other than S_OK stop here too; such a sample never reaches the decoder.
    if (hr != S_OK)
        return hr;
    return decoder_.ReceiveOn(*this, sample);
}

HRESULT XcardDecoderPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return decoder_.EndOfStreamOn(kind_);
}

HRESULT XcardDecoderPin::BeginFlush()
{
    CBaseInputPin::BeginFlush();
    return decoder_.BeginFlushOn(kind_);
}

HRESULT XcardDecoderPin::EndFlush()
{
    // The reverse of BeginFlush: the base pin enters a flush first and leaves it last.
    decoder_.EndFlushOn(kind_);
    return CBaseInputPin::EndFlush();
}
