/*
 * Loads a RIFF/WAVE sound into memory from a path or an IStream. Both entry points open a
 * multimedia I/O handle, the stream one over a memory copy of its bytes, and pass it to LoadWave,
 * which checks the RIFF chunk, reads the format and then the samples. Results gather in local
 * vectors and move into format_ and samples_ together at the end, so a failure at an earlier step
 * leaves the previous sound in place.
 */
#include "Lumaro/ui/sound/WaveSound.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr FOURCC kWaveForm = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFormatChunk = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kDataChunk = mmioFOURCC('d', 'a', 't', 'a');

// Summed in 64 bits because a 32-bit sum could wrap and pass the bounds checks: offset 8 with size
// 0xFFFFFFFF would give 7.
std::int64_t ChunkEnd(const MMCKINFO& chunk)
{
    return std::int64_t{chunk.dwDataOffset} + chunk.cksize;
}

bool ReadExactly(HMMIO file, void* target, LONG size)
{
    return mmioRead(file, static_cast<HPSTR>(target), size) == size;
}

// The "fmt " chunk's record: 16 bytes for PCM (cbSize 0), else 18 bytes and cbSize
// more, all inside the chunk.
HRESULT ReadFormat(HMMIO file, const MMCKINFO& chunk, std::vector<BYTE>* format)
{
    PCMWAVEFORMAT pcm{};
    if (chunk.cksize < sizeof pcm || !ReadExactly(file, &pcm, sizeof pcm))
        return E_FAIL;
    WORD extraBytes = 0;
    if (pcm.wf.wFormatTag != WAVE_FORMAT_PCM) {
        if (chunk.cksize < sizeof(WAVEFORMATEX) || !ReadExactly(file, &extraBytes, sizeof extraBytes)
            || sizeof(WAVEFORMATEX) + extraBytes > chunk.cksize)
            return E_FAIL;
    }
    // PCM chunks of 16 and 18 bytes both give an 18-byte record with cbSize 0, as a PCM chunk's
    // own cbSize is not read. Another format with cbSize 32 gives 50 bytes and needs a chunk of at
    // least 50.
    format->assign(sizeof(WAVEFORMATEX) + extraBytes, 0);
    std::memcpy(format->data(), &pcm, sizeof pcm);
    std::memcpy(format->data() + offsetof(WAVEFORMATEX, cbSize), &extraBytes, sizeof extraBytes);
    if (extraBytes > 0 && !ReadExactly(file, format->data() + sizeof(WAVEFORMATEX), extraBytes))
        return E_FAIL;
    return S_OK;
}

// Copies the chunk's bytes through the file's I/O buffer.
HRESULT ReadSamples(HMMIO file, std::vector<BYTE>* samples)
{
    MMIOINFO io{};
    if (mmioGetInfo(file, &io, 0) != MMSYSERR_NOERROR)
        return E_FAIL;
    for (std::size_t done = 0; done < samples->size();) {
        // A used-up buffer is refilled by mmioAdvance; if it is still empty after that, the file
        // has ended before the chunk's declared size.
        if (io.pchNext == io.pchEndRead
            && (mmioAdvance(file, &io, MMIO_READ) != MMSYSERR_NOERROR || io.pchNext == io.pchEndRead))
            return E_FAIL;
        const std::size_t part = std::min<std::size_t>(io.pchEndRead - io.pchNext, samples->size() - done);
        std::memcpy(samples->data() + done, io.pchNext, part);
        io.pchNext += part;
        done += part;
    }
    // Hands the advanced pchNext back to the file, whose position would otherwise stay where the
    // last advance left it.
    return mmioSetInfo(file, &io, 0) == MMSYSERR_NOERROR ? S_OK : E_FAIL;
}

} // namespace

const WAVEFORMATEX* WaveSound::Format() const
{
    return format_.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(format_.data());
}

HRESULT WaveSound::LoadWaveFile(std::wstring_view path)
{
    MMIOINFO info{};
    HMMIO file = mmioOpenW(std::wstring(path).c_str(), &info, MMIO_READ | MMIO_ALLOCBUF);
    if (!file)
        return E_FAIL;
    const HRESULT hr = LoadWave(file);
    mmioClose(file, 0);
    return hr;
}

HRESULT WaveSound::LoadWaveStream(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    STATSTG statistics{};
    HRESULT hr = stream->Stat(&statistics, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    const ULONGLONG size = statistics.cbSize.QuadPart;
    // cchBuffer below is a LONG, so a larger stream could not be described to mmioOpenW.
    if (size > LONG_MAX)
        return E_OUTOFMEMORY;
    if (size == 0)
        return E_FAIL;
    std::vector<char> block;
    try {
        block.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Read may return fewer bytes than asked for, so it repeats until the block is full; zero
    // bytes means an early end and fails the load.
    for (std::size_t done = 0; done < block.size();) {
        ULONG read = 0;
        hr = stream->Read(block.data() + done, static_cast<ULONG>(block.size() - done), &read);
        if (FAILED(hr))
            return hr;
        if (read == 0)
            return E_FAIL;
        done += read;
    }
    // The memory file reads straight from block, which must therefore outlive the handle.
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = block.data();
    info.cchBuffer = static_cast<LONG>(block.size());
    HMMIO file = mmioOpenW(nullptr, &info, MMIO_READ);
    if (!file)
        return E_FAIL;
    hr = LoadWave(file);
    mmioClose(file, 0);
    return hr;
}

// Every chunk must fit in what holds it (the file, or the "RIFF" chunk), and the
// samples are capped, before anything is allocated for them.
HRESULT WaveSound::LoadWave(HMMIO file)
{
    const LONG fileSize = mmioSeek(file, 0, SEEK_END);
    if (fileSize < 0 || mmioSeek(file, 0, SEEK_SET) != 0)
        return E_FAIL;
    MMCKINFO riff{};
    if (mmioDescend(file, &riff, nullptr, 0) != MMSYSERR_NOERROR || riff.ckid != FOURCC_RIFF
        || riff.fccType != kWaveForm || ChunkEnd(riff) > fileSize)
        return E_FAIL;

    MMCKINFO formatChunk{};
    formatChunk.ckid = kFormatChunk;
    if (mmioDescend(file, &formatChunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR
        || ChunkEnd(formatChunk) > ChunkEnd(riff))
        return E_FAIL;
    std::vector<BYTE> format;
    HRESULT hr = ReadFormat(file, formatChunk, &format);
    if (FAILED(hr))
        return hr;
    mmioAscend(file, &formatChunk, 0);

    MMCKINFO dataChunk{};
    dataChunk.ckid = kDataChunk;
    // Goes back to the first chunk after the form type, so a data chunk placed before the format
    // is found too. With RIFF at offset 0, dwDataOffset is 8 and the search starts at 12.
    if (mmioSeek(file, static_cast<LONG>(riff.dwDataOffset + 4), SEEK_SET) < 0
        || mmioDescend(file, &dataChunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR
        || ChunkEnd(dataChunk) > ChunkEnd(riff))
        return E_FAIL;
    if (dataChunk.cksize > kMaxWaveSampleBytes)
        return E_OUTOFMEMORY;
    std::vector<BYTE> samples;
    try {
        samples.resize(dataChunk.cksize);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    hr = ReadSamples(file, &samples);
    if (FAILED(hr))
        return hr;
    format_ = std::move(format);
    samples_ = std::move(samples);
    return S_OK;
}
