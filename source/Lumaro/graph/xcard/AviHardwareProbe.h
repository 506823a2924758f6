#pragma once
// Whether the Xcard's hardware decoder can take an AVI file's video as it is: the
// codec's FOURCC and, for MPEG-4 Part 2, the headers at the start of the first video
// chunk against the decoder's limits; with whether the audio is MPEG layer 3 and looks
// variable-bit-rate.
#include "platform/com/HResult.h"

#include <string_view>
#include <vector>

struct AviHardwareProbeResult {
    // The first video chunk's bytes up to the end of its video object layer header;
    // empty when none was parsed.
    std::vector<BYTE> header;
    bool interlaced = false;
    bool mp3Audio = false;
    bool vbrMp3 = false;
};

// True when the file's video suits the hardware decoder.
bool ProbeAviForHardware(std::wstring_view path, AviHardwareProbeResult* result);

// dwRate and dwScale of the first video stream: E_FAIL when there is none, the open
// error otherwise.
HRESULT GetAviVideoRate(std::wstring_view path, DWORD* rate, DWORD* scale);
