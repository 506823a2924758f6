/*
 * Finds the format and the sample data of a RIFF WAVE file through a caller-supplied read
 * function. ReadRiffWaveLayout checks the file header, then walks the chunks until it has the
 * first format and the first data chunk, in either order. ReadFormat turns the format chunk into a
 * WAVEFORMATEX block with its extra bytes. A read that succeeds with anything but S_OK is reported
 * as an invalid file. After a failure the layout may be partly filled.
 */
#include "platform/dshow/installed/RiffWaveLayout.h"

#include "platform/dshow/core/Codes.h"
#include "platform/sound/WaveFormat.h"

#include <cstring>

namespace {

constexpr DWORD kLargestFormat = 65536;
// Enough for any real file's chunks; a file of tiny chunks stops here.
constexpr int kMostChunks = 4096;

DWORD LittleEndian32(const BYTE* bytes)
{
    return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16
        | static_cast<DWORD>(bytes[3]) << 24;
}

HRESULT ReadFormat(const RiffReader& read, LONGLONG position, DWORD size, std::vector<BYTE>& format)
{
    // The size comes from the file, so it is bounded before it decides how much memory to
    // allocate.
    if (size < sizeof(PCMWAVEFORMAT) || size > kLargestFormat)
        return VFW_E_INVALID_FILE_FORMAT;
    std::vector<BYTE> chunk(size);
    HRESULT hr = read(position, static_cast<LONG>(size), chunk.data());
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_INVALID_FILE_FORMAT;
    WAVEFORMATEX header{};
    std::memcpy(&header, chunk.data(), sizeof(PCMWAVEFORMAT));
    header.cbSize = 0;
    // PCM has no extra bytes, and a 16-byte chunk has no cbSize field; both keep 0, so the result
    // is a plain 18-byte WAVEFORMATEX.
    if (header.wFormatTag != WAVE_FORMAT_PCM && size >= sizeof(WAVEFORMATEX)) {
        std::memcpy(&header.cbSize, chunk.data() + sizeof(PCMWAVEFORMAT), sizeof header.cbSize);
        // The extra bytes must lie inside the chunk: one of 40 bytes leaves 40 - 18 = 22 for them.
        if (header.cbSize > size - sizeof(WAVEFORMATEX))
            return VFW_E_INVALID_FILE_FORMAT;
    }
    // A zero block alignment must not pass, because ReadRiffWaveLayout divides by it.
    if (header.nChannels == 0 || header.nSamplesPerSec == 0 || header.nAvgBytesPerSec == 0 || header.nBlockAlign == 0)
        return VFW_E_INVALID_FILE_FORMAT;
    format.resize(sizeof(WAVEFORMATEX) + header.cbSize);
    std::memcpy(format.data(), &header, sizeof header);
    std::memcpy(format.data() + sizeof header, chunk.data() + sizeof(WAVEFORMATEX), header.cbSize);
    return S_OK;
}

} // namespace

HRESULT ReadRiffWaveLayout(const RiffReader& read, LONGLONG fileLength, RiffWaveLayout& layout)
{
    layout = {};
    BYTE header[12];
    if (fileLength < static_cast<LONGLONG>(sizeof header))
        return VFW_E_INVALID_FILE_FORMAT;
    HRESULT hr = read(0, sizeof header, header);
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_INVALID_FILE_FORMAT;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return VFW_E_INVALID_FILE_FORMAT;
    bool haveData = false;
    LONGLONG position = sizeof header;
    // A chunk header takes 8 bytes; fewer left over at the end of the file are ignored.
    for (int chunks = 0; chunks < kMostChunks && fileLength - position >= 8; ++chunks) {
        BYTE chunk[8];
        hr = read(position, sizeof chunk, chunk);
        if (hr != S_OK)
            return FAILED(hr) ? hr : VFW_E_INVALID_FILE_FORMAT;
        const DWORD size = LittleEndian32(chunk + 4);
        const LONGLONG body = position + 8;
        const LONGLONG available = fileLength - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && layout.format.empty()) {
            if (size > available)
                return VFW_E_INVALID_FILE_FORMAT;
            hr = ReadFormat(read, body, size, layout.format);
            if (FAILED(hr))
                return hr;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            // A file still being written, or cut short, holds less than its header says.
            haveData = true;
            layout.dataOffset = body;
            layout.dataLength = size < available ? size : available;
        }
        if (haveData && !layout.format.empty())
            break;
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a 5-byte chunk
        // at 12 has its body at 20 and the next chunk at 26. The 64-bit sum cannot wrap for a
        // 32-bit size, and a position past the end stops the loop.
        position = body + size + (size & 1);
    }
    if (layout.format.empty() || !haveData)
        return VFW_E_INVALID_FILE_FORMAT;
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(layout.format.data());
    // Drops a partial block at the end: 1003 bytes in blocks of 4 become 1000.
    layout.dataLength -= layout.dataLength % format->nBlockAlign;
    return S_OK;
}
