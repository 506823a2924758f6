#pragma once
// An MPEG audio frame header (MPEG-1, MPEG-2, MPEG-2.5; layers I to III) read from a
// splitter's byte reader, and the media type built from it: layer III as a plain
// 18-byte WAVEFORMATEX (tag 0x55), layers I and II as MPEG1WAVEFORMAT (tag 0x50).
#include "Lumaro/graph/sources/ByteReader.h"
#include "platform/dshow/core/MediaType.h"

struct MpegAudioFrame {
    int version = 0; // 1, 2, or 25 for MPEG-2.5
    int layer = 0;
    DWORD bitrate = 0; // bits per second
    DWORD sampleRate = 0;
    DWORD frameLength = 0; // bytes, padding included
    DWORD samplesPerFrame = 0;
    REFERENCE_TIME frameDuration = 0;
    DWORD bytesPerSecond = 0;
};

// Looks for the frame sync within the first allowedBytes bytes at the reader's position
// (12 bits 0xFFF, or 11 bits 0x7FF when MPEG-2.5 is allowed) and reads the header there;
// false for fewer than 4 bytes, no sync, or a reserved version or layer, bitrate index
// 15, sample-rate index 3, emphasis 2 or a free-format bitrate. The position moves.
bool ParseMpegAudioHeader(ByteReader& reader, int allowedBytes, bool allowMpeg25, CMediaType* type,
                          MpegAudioFrame* frame = nullptr);
