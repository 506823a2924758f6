#pragma once
// How a raw DTS stream, a raw AC3 stream (either byte order) or a WAV file carrying
// DTS is cut into frames, read from the file's first bytes:
//   DTS "7F FE 80 01": rate and bit rate from their tables, the frame size from the
//     header's 14-bit field (plus 1 when odd);
//   AC3 "0B 77" or byte-swapped "77 0B": the nominal bit rate of frmsizecod (38 and
//     above are refused) and the frame size of that rate at 48 kHz;
//   "RIFF": 4096-byte frames from offset 44 at 176,400 bytes a second.
// Every frame lasts frame size x 10,000,000 / average bytes per second (DTS and AC3
// from their bit rate). A header whose bit rate or frame size is 0 is refused, since
// every time stamp divides by them.
#include "platform/com/HResult.h"

#include <span>

struct CompressedAudioLayout {
    DWORD frameSize = 0;
    DWORD averageBytesPerSecond = 0;
    DWORD sampleRate = 0;
    // Bytes before the first frame.
    DWORD dataOffset = 0;
    // 100-ns units.
    LONGLONG frameDuration = 0;
};

// S_OK with the layout; E_FAIL for a file of another kind, too short a header or a
// refused header. head holds the file's first bytes (44 are enough).
HRESULT ReadCompressedAudioLayout(std::span<const BYTE> head, CompressedAudioLayout* layout);
