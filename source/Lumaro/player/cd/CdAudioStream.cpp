/*
 * Presents one audio track as WAV bytes: a header kept in memory, then frames fetched from the
 * drive as they are asked for. Open sets the track's frame range, the data length and the header
 * sizes that Read, SetPointer and Size work from, so it has to succeed first. These four share one
 * lock because they share the position and the length. The drive handle and its table are kept for
 * later Opens until a data track is met or the stream is destroyed.
 */
#include "Lumaro/player/cd/CdAudioStream.h"

#include "common/TraceLog.h"
#include "platform/devices/cd/CdToc.h"

#include <algorithm>
#include <cstring>

namespace {

void PutLittleEndian(BYTE* at, DWORD value, int bytes)
{
    for (int index = 0; index < bytes; ++index)
        at[index] = static_cast<BYTE>(value >> (8 * index));
}

// Goes from the highest byte down: 44 AC gives 0xAC, then 0xAC44, which is 44100.
DWORD GetLittleEndian(const BYTE* at, int bytes)
{
    DWORD value = 0;
    for (int index = bytes - 1; index >= 0; --index)
        value = value << 8 | at[index];
    return value;
}

void LogCdFailure(const wchar_t* operation, int result)
{
    GetTraceLog().ErrorInts(operation, result, CdAccessLastError(), CdAccessLastAspiStatus());
}

} // namespace

CdAudioStream::CdAudioStream()
{
    std::memcpy(header_, "RIFF", 4);
    std::memcpy(header_ + 8, "WAVEfmt ", 8);
    PutLittleEndian(header_ + 16, 16, 4);
    PutLittleEndian(header_ + 20, 1, 2);
    PutLittleEndian(header_ + 22, 2, 2);
    PutLittleEndian(header_ + 24, 44100, 4);
    PutLittleEndian(header_ + 34, 16, 2);
    std::memcpy(header_ + 36, "data", 4);
    WriteHeader();
}

CdAudioStream::~CdAudioStream()
{
    if (handle_ != 0)
        CloseCDROM(handle_);
}

// Reads channels, rate and bits back from the header, so the constructor must store them first: 2
// * 16 / 8 gives 4 bytes per block, and 4 * 44100 gives 176400 bytes per second.
void CdAudioStream::WriteHeader()
{
    const DWORD channels = GetLittleEndian(header_ + 22, 2);
    const DWORD rate = GetLittleEndian(header_ + 24, 4);
    const DWORD bits = GetLittleEndian(header_ + 34, 2);
    const DWORD blockAlign = channels * bits / 8;
    PutLittleEndian(header_ + 32, blockAlign, 2);
    PutLittleEndian(header_ + 28, blockAlign * rate, 4);
    PutLittleEndian(header_ + 4, static_cast<DWORD>(dataLength_ + 36), 4);
    PutLittleEndian(header_ + 40, static_cast<DWORD>(dataLength_), 4);
}

bool CdAudioStream::Open(const std::string& path)
{
    CriticalSectionLock hold(lock_);
    const int track = CdTrackNumber(path);
    if (handle_ == 0) {
        handle_ = OpenCDROMWhenFree(path);
        if (handle_ == 0) {
            LogCdFailure(L"OpenCDROM", kCdFailure);
            return false;
        }
        std::memset(toc_, 0, sizeof toc_);
        ModifyCdParameter(handle_, '$', 1);
        if (const int result = ReadTOC(handle_, toc_); result != kCdSuccess) {
            LogCdFailure(L"ReadTOC", result);
            CloseCDROM(handle_);
            // A zero handle makes the next Open read the table again; a handle left here would
            // pass the cleared table off as a read one.
            handle_ = 0;
            return false;
        }
    }
    // The table was checked when it was read; the track must be one of it.
    if (track < toc_[2] || track > toc_[3])
        return false;
    const int index = track - toc_[2];
    // The mask changes the kept table itself. It clears bits 7 and 5, so 0x31 becomes 0x11 and
    // passes the address test below, while 0x41 stays as it is and is refused.
    BYTE* control = const_cast<BYTE*>(CdTocDescriptor(toc_, index)) + 1;
    *control &= 0x5F;
    // The address kind must be 0 or 1, and the control bits those of audio.
    if ((*control >> 4) > 1 || (*control & kCdDataTrackControl) != 0) {
        CloseCDROM(handle_);
        handle_ = 0;
        return false;
    }
    start_ = CdTocFrames(toc_, index) - kCdLeadInFrames;
    // The next entry's start is the exclusive end; after the last track that entry is the
    // lead-out.
    end_ = CdTocFrames(toc_, index + 1) - kCdLeadInFrames;
    dataLength_ = static_cast<LONGLONG>(end_ - start_) * kCdFrameSize;
    WriteHeader();
    position_ = kHeaderSize;
    return true;
}

HRESULT CdAudioStream::SetPointer(LONGLONG position)
{
    CriticalSectionLock hold(lock_);
    // The position right at the end is accepted; Read then returns 0 bytes.
    if (position < 0 || position > dataLength_ + kHeaderSize)
        return S_FALSE;
    position_ = position;
    return S_OK;
}

HRESULT CdAudioStream::Read(BYTE* buffer, DWORD count, BOOL, DWORD* countRead)
{
    CriticalSectionLock hold(lock_);
    DWORD done = 0;
    if (position_ < kHeaderSize) {
        const DWORD header = std::min<DWORD>(count, static_cast<DWORD>(kHeaderSize - position_));
        std::memcpy(buffer, header_ + position_, header);
        done = header;
    }
    BYTE frame[kCdFrameSize];
    while (done < count) {
        // Position 2394 is data byte 2350: 2 bytes come from the end of frame 0, then the loop
        // goes on at offset 0 of frame 1.
        const LONGLONG dataPosition = position_ + done - kHeaderSize;
        if (dataPosition >= dataLength_)
            break;
        CdReadRequest request;
        request.startAddress = static_cast<int>(dataPosition / kCdFrameSize) + start_;
        request.frameCount = 1;
        request.bufferSize = kCdFrameSize;
        request.data = frame;
        // A failure gives up the bytes already copied too; position_ moves only after the loop, so
        // a retry starts at the same place.
        if (const int result = ReadCDAudioLBA(handle_, request); result != kCdSuccess) {
            LogCdFailure(L"ReadCDAudioLBA", result);
            if (countRead != nullptr)
                *countRead = 0;
            return E_FAIL;
        }
        const LONGLONG offset = dataPosition % kCdFrameSize;
        const LONGLONG copied = std::min<LONGLONG>(
            {kCdFrameSize - offset, static_cast<LONGLONG>(count - done), dataLength_ - dataPosition});
        std::memcpy(buffer + done, frame + offset, static_cast<std::size_t>(copied));
        done += static_cast<DWORD>(copied);
    }
    position_ += done;
    if (countRead != nullptr)
        *countRead = done;
    return S_OK;
}

LONGLONG CdAudioStream::Size(LONGLONG* available)
{
    CriticalSectionLock hold(lock_);
    if (available != nullptr)
        *available = dataLength_ + kHeaderSize;
    return dataLength_ + kHeaderSize;
}
