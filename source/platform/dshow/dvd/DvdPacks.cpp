/*
 * Walks a program stream pack from its header through the packets behind it and collects a payload
 * for each video, audio or subpicture packet it knows. The packet's id names the stream, except in
 * private stream 1, where the first payload byte decides. Payload bytes are views into the
 * caller's block, so the block must outlive the pack and not be overwritten while it is in use.
 */
#include "platform/dshow/dvd/DvdPacks.h"

namespace dvd {

namespace {

constexpr std::uint8_t kPrivateStream1 = 0xBD;
constexpr std::uint8_t kVideoStream = 0xE0;
constexpr std::uint8_t kFirstMpegAudio = 0xC0;
constexpr std::uint8_t kLastMpegAudio = 0xC7;

// True only if four bytes fit, so the id behind the prefix can be read as well.
bool IsStartCode(std::span<const std::uint8_t> bytes, size_t at)
{
    return at + 4 <= bytes.size() && bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1;
}

// Joins the 33 bits spread over five bytes, leaving out the marker bits: 21 00 05 BF 21 gives
// 65536 + 24448 + 16 = 90000. The caller makes sure that five bytes are there.
std::int64_t PtsAt(std::span<const std::uint8_t> bytes, size_t at)
{
    return static_cast<std::int64_t>(bytes[at] & 0x0E) << 29 | static_cast<std::int64_t>(bytes[at + 1]) << 22
        | static_cast<std::int64_t>(bytes[at + 2] & 0xFE) << 14 | static_cast<std::int64_t>(bytes[at + 3]) << 7
        | bytes[at + 4] >> 1;
}

// The substream of private stream 1: its kind and the bytes of its own header.
bool ClassifyPrivate(std::uint8_t substream, PackPayload* payload, size_t* headerBytes)
{
    if (substream >= 0x20 && substream <= 0x3F) {
        payload->kind = StreamKind::kSubpicture;
        payload->stream = substream - 0x20;
        *headerBytes = 1;
        return true;
    }
    payload->kind = StreamKind::kAudio;
    // The low three bits number the stream within its coding: 0x8A is DTS stream 2. For an unknown
    // substream the payload is already altered when false is returned, and the caller discards it.
    payload->stream = substream & 0x07;
    if (substream >= 0x80 && substream <= 0x87) {
        payload->coding = AudioCoding::kAc3;
        *headerBytes = 4;
        return true;
    }
    if (substream >= 0x88 && substream <= 0x8F) {
        payload->coding = AudioCoding::kDts;
        *headerBytes = 4;
        return true;
    }
    if (substream >= 0xA0 && substream <= 0xA7) {
        // The LPCM header's three bytes after the frame count and pointer stay: the
        // decoder reads the sample layout from them.
        payload->coding = AudioCoding::kLpcm;
        *headerBytes = 4;
        return true;
    }
    return false;
}

} // namespace

DvdPack ParseDvdPack(std::span<const std::uint8_t> block)
{
    DvdPack pack;
    if (!IsStartCode(block, 0) || block[3] != 0xBA || block.size() < 14)
        return pack;
    // The low three bits of byte 13 count the stuffing bytes after the 14-byte header.
    size_t at = 14 + (block[13] & 0x07);
    while (IsStartCode(block, at) && at + 6 <= block.size()) {
        const std::uint8_t id = block[at + 3];
        const size_t length = static_cast<size_t>(block[at + 4]) << 8 | block[at + 5];
        const size_t end = at + 6 + length;
        // A packet that runs past the block ends the walk; payloads found before it are kept.
        if (end > block.size())
            break;
        const bool media =
            id == kVideoStream || id == kPrivateStream1 || (id >= kFirstMpegAudio && id <= kLastMpegAudio);
        if (media && length >= 3) {
            const std::span<const std::uint8_t> packet = block.subspan(at, end - at);
            // One scrambled packet empties the whole pack, including payloads already collected.
            if ((packet[6] & 0x30) != 0) {
                pack.scrambled = true;
                pack.payloads.clear();
                return pack;
            }
            // Byte 8 counts the header bytes that follow it. A time stamp takes five from offset
            // 9, so the header must reach at least 14.
            const size_t headerEnd = 9 + static_cast<size_t>(packet[8]);
            PackPayload payload;
            if ((packet[7] & 0x80) && headerEnd >= 14 && headerEnd <= packet.size()) {
                payload.hasPts = true;
                payload.pts = PtsAt(packet, 9);
            }
            size_t start = headerEnd;
            bool known = start <= packet.size();
            if (known && id == kVideoStream) {
                payload.kind = StreamKind::kVideo;
            } else if (known && id == kPrivateStream1) {
                size_t substreamHeader = 0;
                known = start < packet.size() && ClassifyPrivate(packet[start], &payload, &substreamHeader);
                start += substreamHeader;
                known = known && start <= packet.size();
            } else if (known) {
                payload.kind = StreamKind::kAudio;
                payload.coding = AudioCoding::kMpeg;
                payload.stream = id - kFirstMpegAudio;
            }
            // A packet with nothing behind its headers gives no payload.
            if (known && start < packet.size()) {
                payload.bytes = packet.subspan(start);
                pack.payloads.push_back(payload);
            }
        }
        at = end;
    }
    return pack;
}

} // namespace dvd
