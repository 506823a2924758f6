#pragma once
// One FFmpeg decoder opened for the compressed type a decoder filter's input pin was
// given: the codec and its private data are read back from the type, the picture size
// or the sound's channels and rate from its format block. Packets go in with their
// start times in 100-ns units and frames come out with theirs.
//
// The type comes from another filter and through it from a file: a codec without a
// decoder, private data over 64 KiB, a picture outside 1 to 16384 pixels a side or a
// sound without channels or rate is refused before FFmpeg sees it.
#include "platform/dshow/core/Types.h"
#include "platform/mediafile/AvHandles.h"

#include <cstdint>
#include <memory>

inline constexpr std::int64_t kNoPacketTime = INT64_MIN;

class CodecSession {
public:
    // S_OK with the open decoder; VFW_E_TYPE_NOT_ACCEPTED for a type that no FFmpeg
    // decoder of the major type takes, the loader's error when FFmpeg is missing.
    static HRESULT Open(const AM_MEDIA_TYPE& type, std::unique_ptr<CodecSession>* session);
    // Whether Open would take the type, without opening anything.
    static bool Accepts(const AM_MEDIA_TYPE& type);

    explicit CodecSession(AvCodecContextPtr context);

    // Hands one packet to the decoder; S_OK, S_FALSE when the packet was damaged (or
    // needs what the decoder lacks) and was dropped, or the failure.
    HRESULT Send(const BYTE* data, long size, std::int64_t start);
    // Tells the decoder the stream ended, so that Receive gives the frames it held back.
    HRESULT Drain();
    // S_OK with the next frame; S_FALSE when the decoder needs more input (or is
    // drained). Damaged frames are skipped; the failure when decoding failed otherwise.
    HRESULT Receive(AVFrame* frame);
    // Forgets every packet and frame it holds, ready for a new stream position.
    void Reset();

    AVCodecContext& Context() { return *context_; }
    // The frame's start time in 100-ns units, or kNoPacketTime.
    static std::int64_t StartOf(const AVFrame& frame);

private:
    AvCodecContextPtr context_;
    AvPacketPtr packet_;
};
