/*
 * Presents the MPEG stream inside a RIFF file of raw CD sectors as one gapless run of bytes. Load
 * opens the file and passes the descriptor to the reader, whose ParseHeader finds the data chunk,
 * trims empty sectors at both ends and picks the subtype. After that, Size, SetPointer and Read
 * count only payload bytes from first_ to last_. The reader's lock_ guards its range and position,
 * filterLock_ the filter's file and name; Load takes filterLock_ first, then lock_.
 */
#include "Lumaro/graph/xcard/CdxaSourceFilter.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "platform/com/TaskMem.h"
#include "platform/com/TaskString.h"
#include "platform/dshow/core/Guids.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
// Reads up to size bytes at the offset; the count read, -1 on an error.
LONGLONG PreadFully(int descriptor, BYTE* buffer, LONGLONG size, LONGLONG offset)
{
    LONGLONG done = 0;
    while (done < size) {
        const ssize_t n = ::pread(descriptor, buffer + done, static_cast<size_t>(size - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

DWORD LittleEndian32(const BYTE* bytes)
{
    return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16
        | static_cast<DWORD>(bytes[3]) << 24;
}
}

bool CdxaReader::ReadPayload(LONGLONG sector, BYTE* buffer)
{
    return PreadFully(descriptor_, buffer, kPayloadSize, dataOffset_ + sector * kSectorSize + kPayloadOffset)
        == kPayloadSize;
}

bool CdxaReader::PayloadIsEmpty(LONGLONG sector)
{
    BYTE payload[kPayloadSize];
    // An unreadable sector counts as empty, so the trimming in ParseHeader passes over it too.
    if (!ReadPayload(sector, payload))
        return true;
    return std::all_of(payload, payload + kPayloadSize, [](BYTE b) { return b == 0; });
}

void CdxaReader::ParseHeader(int descriptor, GUID* subtype)
{
    CriticalSectionLock hold(lock_);
    descriptor_ = descriptor;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return;
    const LONGLONG fileSize = status.st_size;
    LONGLONG position = 0;
    BYTE field[4];
    const auto next = [&] {
        const bool read = PreadFully(descriptor, field, 4, position) == 4;
        position += 4;
        return read;
    };
    bool foundData = false;
    // Ids are sought in steps of four bytes. After 'RIFF' the size is skipped and the form type is
    // read as one more unknown word; only 'fmt ' is jumped by its size, so that its contents are
    // not taken for ids.
    while (!foundData && next()) {
        if (std::memcmp(field, "RIFF", 4) == 0) {
            if (!next())
                return;
        } else if (std::memcmp(field, "fmt ", 4) == 0) {
            if (!next())
                return;
            position += LittleEndian32(field);
        } else if (std::memcmp(field, "data", 4) == 0) {
            foundData = true;
        }
    }
    if (!foundData || !next())
        return;
    dataOffset_ = position;
    // The chunk may claim more sectors than the file holds; only whole ones present count.
    sectors_ = std::min<LONGLONG>(LittleEndian32(field), std::max<LONGLONG>(fileSize - position, 0)) / kSectorSize;
    if (sectors_ == 0)
        return;
    first_ = 0;
    while (first_ < sectors_ && PayloadIsEmpty(first_))
        ++first_;
    // When every payload is empty the last sector stays, so the range holds one sector instead of
    // none.
    if (first_ == sectors_)
        first_ = sectors_ - 1;
    last_ = sectors_ - 1;
    while (last_ > first_ && PayloadIsEmpty(last_))
        --last_;
    BYTE head[5] = {};
    PreadFully(descriptor, head, sizeof head, dataOffset_ + first_ * kSectorSize + kPayloadOffset);
    // Both kinds of pack start with 00 00 01 BA. The next byte begins with bits 01 in MPEG-2, such
    // as 0x44, and with 0010 in MPEG-1, such as 0x21, which is below 0x40. If nothing could be
    // read, head stays zero and MPEG-1 is chosen.
    const bool mpeg2Pack = head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xBA && head[4] >= 0x40;
    *subtype = mpeg2Pack ? MEDIASUBTYPE_MPEG2_PROGRAM : MEDIASUBTYPE_MPEG1System;
    sector_ = first_;
    offset_ = 0;
}

LONGLONG CdxaReader::Size(LONGLONG* available)
{
    CriticalSectionLock hold(lock_);
    const LONGLONG size = (last_ - first_ + 1) * kPayloadSize;
    if (available)
        *available = size;
    return size;
}

HRESULT CdxaReader::SetPointer(LONGLONG position)
{
    CriticalSectionLock hold(lock_);
    // The end itself is a valid position: it sets sector_ to last_ + 1, where Read returns S_OK
    // with 0 bytes. Position 2 * kPayloadSize + 5 becomes sector first_ + 2, offset 5.
    if (position < 0 || position > (last_ - first_ + 1) * kPayloadSize)
        return S_FALSE;
    sector_ = first_ + position / kPayloadSize;
    offset_ = position % kPayloadSize;
    return S_OK;
}

HRESULT CdxaReader::Read(BYTE* buffer, DWORD count, BOOL, DWORD* countRead)
{
    CriticalSectionLock hold(lock_);
    DWORD done = 0;
    while (done < count && sector_ <= last_) {
        // One pass never crosses a payload's end, since the next payload lies kSectorSize further
        // on, not directly behind.
        const LONGLONG wanted = std::min<LONGLONG>(count - done, kPayloadSize - offset_);
        const LONGLONG read = PreadFully(descriptor_, buffer + done, wanted,
                                         dataOffset_ + sector_ * kSectorSize + kPayloadOffset + offset_);
        if (read < 0) {
            *countRead = done;
            return HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno));
        }
        done += static_cast<DWORD>(read);
        offset_ += read;
        // A short read means the file ended; the bytes so far are returned with S_OK.
        if (read < wanted)
            break;
        if (offset_ == kPayloadSize) {
            ++sector_;
            offset_ = 0;
        }
    }
    *countRead = done;
    return S_OK;
}

CdxaSourceFilter::CdxaSourceFilter() : WithInterfaces(nullptr, nullptr, &reader_, nullptr)
{}

CdxaSourceFilter::~CdxaSourceFilter()
{
    StopReading();
}

HRESULT CdxaSourceFilter::Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type)
{
    if (!fileName)
        return E_POINTER;
    CriticalSectionLock hold(filterLock_);
    if (file_)
        return E_UNEXPECTED;
    CMediaType chosen(MEDIATYPE_Stream);
    chosen.SetSubtype(MEDIASUBTYPE_MPEG2_PROGRAM);
    if (type)
        chosen = *type;
    UniqueFd opened(::open(WideToUtf8(fileName).c_str(), O_RDONLY | O_CLOEXEC));
    if (!opened)
        return E_FAIL;
    GUID subtype = chosen.subtype;
    // The reader keeps the bare descriptor number, which stays valid when ownership moves to file_
    // below. subtype goes in as the caller's or the MPEG-2 default and stays so when no whole
    // sector is found.
    reader_.ParseHeader(opened.Get(), &subtype);
    chosen.SetType(MEDIATYPE_Stream);
    chosen.SetSubtype(subtype);
    file_ = std::move(opened);
    fileName_ = fileName;
    mediaType_ = chosen;
    return S_OK;
}

HRESULT CdxaSourceFilter::GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type)
{
    if (!fileName)
        return E_POINTER;
    CriticalSectionLock hold(filterLock_);
    *fileName = nullptr;
    if (!file_)
        return E_FAIL;
    *fileName = CopyTaskText(fileName_.c_str());
    if (!*fileName)
        return E_OUTOFMEMORY;
    // type may be null for a caller that wants only the name.
    return type ? CopyMediaType(type, &mediaType_) : S_OK;
}

ComPtr<CdxaSourceFilter> CreateCdxaSourceFilter(IUnknown* outer, HRESULT* hr)
{
    return CreateOwnFilter<CdxaSourceFilter>(outer, hr);
}
