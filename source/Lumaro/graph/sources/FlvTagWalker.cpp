#include "Lumaro/graph/sources/FlvTagWalker.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr unsigned char kWalkedAudioTag = 8;
constexpr unsigned char kWalkedVideoTag = 9;

std::uint32_t WalkerBigEndian(const unsigned char* bytes, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}
}

void FlvTagWalker::Feed(const unsigned char* data, std::size_t size)
{
    while (size > 0 && stage_ != Stage::Off) {
        if (stage_ == Stage::Skipping) {
            const std::size_t skipped = static_cast<std::size_t>(std::min<std::uint64_t>(toSkip_, size));
            toSkip_ -= skipped;
            data += skipped;
            size -= skipped;
            if (toSkip_ == 0)
                stage_ = Stage::Window;
            continue;
        }
        const std::size_t wanted = stage_ == Stage::FileHeader ? kFileHeaderSize : kWindowSize;
        const std::size_t taken = std::min(wanted - filled_, size);
        std::memcpy(collected_ + filled_, data, taken);
        filled_ += taken;
        data += taken;
        size -= taken;
        if (filled_ < wanted)
            break;
        filled_ = 0;
        if (stage_ == Stage::FileHeader)
            TakeFileHeader();
        else
            TakeWindow();
    }
}

void FlvTagWalker::TakeFileHeader()
{
    if (std::memcmp(collected_, "FLV", 3) != 0) {
        stage_ = Stage::Off;
        return;
    }
    const std::uint32_t headerSize = WalkerBigEndian(collected_ + 5, 4);
    // The first record cannot start inside the bytes already read.
    if (headerSize < kFileHeaderSize) {
        stage_ = Stage::Off;
        return;
    }
    toSkip_ = headerSize - kFileHeaderSize;
    stage_ = toSkip_ > 0 ? Stage::Skipping : Stage::Window;
}

void FlvTagWalker::TakeWindow()
{
    const unsigned char type = collected_[4];
    if (type == kWalkedAudioTag || type == kWalkedVideoTag)
        highestTime_ = std::max(highestTime_, WalkerBigEndian(collected_ + 8, 3));
    toSkip_ = WalkerBigEndian(collected_ + 5, 3);
    stage_ = toSkip_ > 0 ? Stage::Skipping : Stage::Window;
}
