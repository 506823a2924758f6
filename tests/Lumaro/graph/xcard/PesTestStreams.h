#pragma once
// Program-stream bytes written by the tests: pack headers and PES packets with or
// without a time stamp, and a byte source over memory that counts how far it was read.
#include "Lumaro/graph/xcard/PesFileScans.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace xcard_test {

using Bytes = std::vector<BYTE>;

inline void Append(Bytes& target, const Bytes& bytes)
{
    target.insert(target.end(), bytes.begin(), bytes.end());
}

// An MPEG-2 pack header without stuffing.
inline Bytes PackHeader()
{
    return Bytes{0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
}

// A PES packet with an MPEG-2 header.
inline Bytes PesPacket(BYTE id, std::optional<std::int64_t> pts, const Bytes& payload)
{
    Bytes header{0x80, static_cast<BYTE>(pts ? 0x80 : 0), static_cast<BYTE>(pts ? 5 : 0)};
    if (pts) {
        const std::int64_t p = *pts;
        header.push_back(static_cast<BYTE>(0x21 | ((p >> 29) & 0x0E)));
        header.push_back(static_cast<BYTE>(p >> 22));
        header.push_back(static_cast<BYTE>(((p >> 14) & 0xFE) | 1));
        header.push_back(static_cast<BYTE>(p >> 7));
        header.push_back(static_cast<BYTE>(((p << 1) & 0xFE) | 1));
    }
    const std::size_t length = header.size() + payload.size();
    Bytes packet{0, 0, 1, id, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)};
    Append(packet, header);
    Append(packet, payload);
    return packet;
}

class MemoryByteSource final : public PesByteSource {
public:
    explicit MemoryByteSource(Bytes bytes) : bytes_(std::move(bytes)) {}

    LONGLONG Size() override
    {
        std::lock_guard hold(lock_);
        return static_cast<LONGLONG>(bytes_.size());
    }
    LONGLONG ReadAt(LONGLONG position, BYTE* buffer, LONGLONG count) override
    {
        std::lock_guard hold(lock_);
        ++reads_;
        const LONGLONG size = static_cast<LONGLONG>(bytes_.size());
        const LONGLONG n = std::clamp<LONGLONG>(size - position, 0, count);
        std::copy_n(bytes_.begin() + position, n, buffer);
        furthest_ = std::max(furthest_, position + n);
        return n;
    }

    LONGLONG FurthestRead()
    {
        std::lock_guard hold(lock_);
        return furthest_;
    }
    int Reads()
    {
        std::lock_guard hold(lock_);
        return reads_;
    }

private:
    std::mutex lock_;
    Bytes bytes_;
    LONGLONG furthest_ = 0;
    int reads_ = 0;
};

} // namespace xcard_test
