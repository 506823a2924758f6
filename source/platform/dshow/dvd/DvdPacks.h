#pragma once
// The 2048-byte packs of a DVD's video objects, taken apart: each PES packet of the
// pack gives the stream it belongs to (video; audio stream 0-7 with its coding;
// subpicture stream 0-31), its presentation time when it has one (90 kHz) and its
// payload without the stream's own header bytes. Navigation packs and padding give
// nothing. A packet whose scrambling bits are set marks the pack scrambled: its payload
// is not given.
//
// The pack comes from the disc: every length is checked against the pack, and a pack
// that does not parse gives what was read before the damage.
#include <cstdint>
#include <span>
#include <vector>

namespace dvd {

inline constexpr size_t kDvdBlockBytes = 2048;

enum class StreamKind { kVideo, kAudio, kSubpicture };
enum class AudioCoding { kAc3, kMpeg, kLpcm, kDts };

struct PackPayload {
    StreamKind kind = StreamKind::kVideo;
    // Audio and subpicture stream number.
    int stream = 0;
    AudioCoding coding = AudioCoding::kAc3;
    bool hasPts = false;
    std::int64_t pts = 0;
    std::span<const std::uint8_t> bytes;
};

struct DvdPack {
    bool scrambled = false;
    std::vector<PackPayload> payloads;
};

DvdPack ParseDvdPack(std::span<const std::uint8_t> block);

} // namespace dvd
