/*
 * Walks an AVI file's RIFF chunks with positioned reads and keeps the stream descriptions in
 * memory. Open checks the signature, lets WalkHeaders collect the streams and the places of the
 * 'movi' lists, then checks the stream count. The order in which streams are collected matters,
 * because FindStreamChunk matches a stream's index against the two digits in a data chunk's id.
 * Both walks step by padded chunk size, descend by recursion, and read through ReadAt, which
 * checks the range against size_.
 */
#include "Lumaro/graph/xcard/AviProbeFile.h"

#include "platform/dshow/core/Guids.h"
#include "platform/text/Utf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {
LONGLONG PaddedChunkSize(DWORD size)
{
    // Chunks start on even offsets, so 5 bytes take up 6. Widening first keeps 0xFFFFFFFF + 1 from
    // wrapping to 0.
    return LONGLONG{size} + (size & 1);
}

// The stream a data chunk names: its first two characters as decimal digits and a
// known ending; -1 for any other chunk.
int DataChunkStream(DWORD chunkId)
{
    char id[4];
    std::memcpy(id, &chunkId, 4);
    if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9')
        return -1;
    static constexpr const char* kEndings[] = {"db", "dc", "wb", "iv", "__", "xx"};
    for (const char* ending : kEndings)
        if (id[2] == ending[0] && id[3] == ending[1])
            return (id[0] - '0') * 10 + (id[1] - '0');
    return -1;
}
}

bool AviProbeFile::ReadAt(LONGLONG position, void* target, std::size_t length)
{
    // Subtracting from size_ instead of adding to position cannot overflow: at position 96 of a
    // 100-byte file, 8 bytes fail because 8 > 4.
    if (position < 0 || position > size_ || static_cast<LONGLONG>(length) > size_ - position)
        return false;
    auto* bytes = static_cast<BYTE*>(target);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t read = ::pread(file_.Get(), bytes + done, length - done, position + static_cast<LONGLONG>(done));
        if (read <= 0)
            return false;
        done += static_cast<std::size_t>(read);
    }
    return true;
}

// Call once per object: the walk appends to streams_ and moviLists_, and nothing here empties
// them.
HRESULT AviProbeFile::Open(std::wstring_view path)
{
    file_.Reset(::open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!file_ || ::fstat(file_.Get(), &status) != 0)
        return E_FAIL;
    size_ = status.st_size;
    DWORD riff[3];
    if (!ReadAt(0, riff, sizeof riff) || riff[0] != MakeFourcc("RIFF")
        || (riff[2] != MakeFourcc("AVI ") && riff[2] != MakeFourcc("AVIX")))
        return E_FAIL;
    // Starts at 0, not past the signature, so that the outer RIFF and any that follow it are
    // walked like other lists.
    HRESULT hr = WalkHeaders(0, size_, 0);
    if (FAILED(hr))
        return hr;
    if (moviLists_.empty())
        return E_FAIL;
    // A zero count in the main header is filled in from the walk; any other must match it.
    if (main_.dwStreams == 0)
        main_.dwStreams = static_cast<DWORD>(streams_.size());
    if (main_.dwStreams != streams_.size())
        return E_FAIL;
    for (AviStream& stream : streams_)
        CorrectVariableBitRate(stream);
    return S_OK;
}

HRESULT AviProbeFile::WalkHeaders(LONGLONG from, LONGLONG to, int depth)
{
    if (depth > kMaxDepth)
        return E_FAIL;
    bool haveRecord = false;
    // One record serves this whole level, so the 'strh' and 'strf' of a stream's list end up
    // together in the single entry pushed after the loop.
    AviStream record;
    for (LONGLONG position = from; position < to;) {
        DWORD chunk[2];
        if (!ReadAt(position, chunk, sizeof chunk) || chunk[0] == 0)
            return E_FAIL;
        const DWORD id = chunk[0];
        const DWORD size = chunk[1];
        const LONGLONG body = position + 8;
        const LONGLONG next = body + PaddedChunkSize(size);
        if (id == MakeFourcc("RIFF") || id == MakeFourcc("LIST")) {
            DWORD listType = 0;
            if (size < 4 || !ReadAt(body, &listType, 4))
                return E_FAIL;
            if (listType == MakeFourcc("movi")) {
                // Only the list's start is kept; its data chunks are left to FindStreamChunk, so
                // the header walk need not read through them.
                moviLists_.push_back(position);
            } else {
                const HRESULT hr = WalkHeaders(body + 4, std::min(next, size_), depth + 1);
                if (FAILED(hr))
                    return hr;
            }
        } else if (id == MakeFourcc("strh")) {
            haveRecord = true;
            if (!ReadAt(body, &record.header, sizeof record.header))
                return E_FAIL;
        } else if (id == MakeFourcc("strf")) {
            haveRecord = true;
            // Checked before the resize, so a damaged size cannot ask for gigabytes.
            if (size > kMaxFormatSize)
                return E_FAIL;
            record.format.resize(size);
            if (!ReadAt(body, record.format.data(), size))
                return E_FAIL;
        } else if (id == MakeFourcc("avih")) {
            if (!ReadAt(body, &main_, sizeof main_))
                return E_FAIL;
        } else if (id == MakeFourcc("dmlh")) {
            DWORD totalFrames = 0;
            if (!ReadAt(body, &totalFrames, sizeof totalFrames))
                return E_FAIL;
        }
        position = next;
    }
    if (haveRecord)
        streams_.push_back(std::move(record));
    return S_OK;
}

const AviStream* AviProbeFile::FirstStream(DWORD fccType) const
{
    for (const AviStream& stream : streams_)
        if (stream.header.fccType == fccType)
            return &stream;
    return nullptr;
}

HRESULT AviProbeFile::FindStreamChunk(int stream, LONGLONG from, LONGLONG to, std::vector<BYTE>& buffer, DWORD capacity,
                                      DWORD* size, int depth)
{
    if (depth > kMaxDepth)
        return E_FAIL;
    for (LONGLONG position = from; position < to;) {
        DWORD chunk[2];
        if (!ReadAt(position, chunk, sizeof chunk) || chunk[0] == 0)
            return E_FAIL;
        const DWORD id = chunk[0];
        const LONGLONG body = position + 8;
        const LONGLONG next = body + PaddedChunkSize(chunk[1]);
        if (id == MakeFourcc("RIFF") || id == MakeFourcc("LIST")) {
            DWORD listType = 0;
            if (chunk[1] < 4 || !ReadAt(body, &listType, 4))
                return E_FAIL;
            if (listType == MakeFourcc("AVI ") || listType == MakeFourcc("rec ") || listType == MakeFourcc("AVIX")
                || listType == MakeFourcc("movi")) {
                const HRESULT hr =
                    FindStreamChunk(stream, body + 4, std::min(next, to), buffer, capacity, size, depth + 1);
                // Both 1 and an error end the search at every level; only 0 lets it go on with the
                // next chunk.
                if (hr != 0)
                    return hr;
            }
        } else if (DataChunkStream(id) == stream) {
            // With a capacity of 4096, a 10000-byte chunk gives its first 4096 bytes and a *size
            // of 4096. *size is written only on a find, so callers set it to 0 first.
            const DWORD count = std::min(chunk[1], capacity);
            buffer.resize(count);
            if (!ReadAt(body, buffer.data(), count))
                return E_FAIL;
            *size = count;
            return 1;
        }
        position = next;
    }
    return 0;
}
