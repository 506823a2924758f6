#include "Lumaro/graph/sources/FlvTagReader.h"

#include "platform/kernel/Time.h"

namespace {
constexpr DWORD kWaitStepMilliseconds = 100;
// The type byte, the 24-bit size, the 24-bit time, the extension and the stream id.
constexpr LONGLONG kTagHeaderSize = 11;
}

bool FlvTagReader::ReadTagHeader(FlvTagHeader* header)
{
    if (reader_.Remaining() < FlvTagHeader::kSize)
        return false;
    FlvTagHeader read;
    read.previousTagSize = static_cast<std::uint32_t>(reader_.ReadBits(32));
    read.type = static_cast<BYTE>(reader_.ReadBits(8));
    read.dataSize = static_cast<std::uint32_t>(reader_.ReadBits(24));
    read.timestamp = static_cast<std::uint32_t>(reader_.ReadBits(24));
    reader_.ReadBits(32);
    if (reader_.Remaining() < static_cast<LONGLONG>(read.dataSize))
        return false;
    *header = read;
    return true;
}

bool FlvTagReader::WaitForBytes(LONGLONG position)
{
    if (!control_)
        return true;
    for (;;) {
        const HRESULT hr = control_->CheckAvailable(position);
        if (hr == S_OK)
            return true;
        if (hr != S_FALSE)
            return false;
        Sleep(kWaitStepMilliseconds);
    }
}

bool FlvTagReader::WaitForTag(const std::function<bool()>& stop)
{
    if (!control_)
        return true;
    const LONGLONG position = reader_.BitPosition();
    LONGLONG needed = position + FlvTagHeader::kSize;
    for (bool sized = false;;) {
        const HRESULT hr = control_->CheckAvailable(needed);
        if (FAILED(hr))
            return false;
        if (hr == S_OK) {
            if (sized)
                break;
            reader_.Seek(position);
            FlvTagHeader header;
            reader_.ReadBits(32);
            reader_.ReadBits(8);
            header.dataSize = static_cast<std::uint32_t>(reader_.ReadBits(24));
            reader_.Seek(position);
            needed = position + FlvTagHeader::kSize + header.dataSize;
            sized = true;
            continue;
        }
        if (stop && stop())
            return false;
        Sleep(kWaitStepMilliseconds);
    }
    reader_.Seek(position);
    return true;
}

bool FlvTagReader::Plausible(LONGLONG typePosition)
{
    reader_.Seek(typePosition + 1);
    const LONGLONG dataSize = static_cast<LONGLONG>(reader_.ReadBits(24));
    const LONGLONG dataEnd = typePosition + kTagHeaderSize + dataSize;
    const LONGLONG available = reader_.AvailableLength();
    if (dataEnd > available)
        return false;
    if (reader_.IsComplete() && dataEnd == available)
        return true;
    if (available - dataEnd < 4)
        return false;
    reader_.Seek(dataEnd);
    return reader_.ReadBits(32) == static_cast<std::uint64_t>(dataSize + kTagHeaderSize);
}

bool FlvTagReader::FindTag(LONGLONG position, bool forwards)
{
    LONGLONG candidate = reader_.Seek(position);
    const LONGLONG available = reader_.AvailableLength();
    if (available - candidate < kTagHeaderSize)
        return false;
    while (candidate >= 0 && available - candidate >= kTagHeaderSize) {
        reader_.Seek(candidate);
        const BYTE type = static_cast<BYTE>(reader_.ReadBits(8));
        // The PreviousTagSize field stands before the type byte.
        if ((type == FlvTagHeader::kAudio || type == FlvTagHeader::kVideo) && candidate >= 4 && Plausible(candidate)) {
            reader_.Seek(candidate - 4);
            return true;
        }
        candidate += forwards ? 1 : -1;
    }
    return false;
}
