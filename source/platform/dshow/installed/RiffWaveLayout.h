#pragma once
// Where the format and the samples of a RIFF/WAVE file lie, read through a positioned
// reader. Every chunk is held against the file's length before anything is read or
// allocated: a chunk that runs past the end is not followed, the "fmt " chunk is
// read only when it has 16 to 65,536 bytes and its extra bytes fit in it, and the
// "data" chunk is cut to the bytes the file holds, in whole blocks.
#include "platform/dshow/core/Types.h"

#include <functional>
#include <vector>

struct RiffWaveLayout {
    // The WAVEFORMATEX with its cbSize extra bytes (a 16-byte format gets cbSize 0).
    std::vector<BYTE> format;
    LONGLONG dataOffset = 0;
    LONGLONG dataLength = 0;
};

// Reads length bytes at the position into the buffer: S_OK only when all were read.
using RiffReader = std::function<HRESULT(LONGLONG position, LONG length, BYTE* buffer)>;

// S_OK with the layout; VFW_E_INVALID_FILE_FORMAT when the file is no RIFF/WAVE file,
// has no usable "fmt " chunk (no channels, rate, average byte rate or block
// alignment), or no "data" chunk; a read failure is returned as it comes.
HRESULT ReadRiffWaveLayout(const RiffReader& read, LONGLONG fileLength, RiffWaveLayout& layout);
