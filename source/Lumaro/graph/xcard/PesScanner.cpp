/*
 * Walks a buffer from start code to start code and reports the wanted PES packets. ScanPesHeaders
 * finds a packet and its length, KindOf decides whether it is wanted, and ReadPesHeader fills in
 * the time stamp and payload before the callback sees them. The two Find functions then search
 * such a payload for a sequence header or an audio frame header. Nothing is kept between calls,
 * and payload spans point into the caller's buffer.
 */
#include "Lumaro/graph/xcard/PesScanner.h"

namespace {
constexpr BYTE kPrivateStream1 = 0xBD;
constexpr BYTE kPrivateStream2 = 0xBF;
constexpr BYTE kFirstLengthId = 0xBC;

bool IsStartCode(std::span<const BYTE> bytes, std::size_t at)
{
    return bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1;
}

std::optional<PesKind> KindOf(BYTE id, const PesScanOptions& options)
{
    if (id >= 0xE0 && id <= 0xEF)
        return options.video ? std::optional(PesKind::Video) : std::nullopt;
    const bool audio =
        (id >= 0xC0 && id <= 0xDF) || (options.privateAsAudio && (id == kPrivateStream1 || id == kPrivateStream2));
    if (audio && options.audio)
        return PesKind::Audio;
    return std::nullopt;
}

// The 33 bits lie in groups of 3, 8, 7, 8 and 7, with marker bits that the shifts drop. The bytes
// 21 00 05 BF 21 give 65536 + 24448 + 16 = 90000, one second at 90 kHz.
std::int64_t ReadPts(const BYTE* b)
{
    return static_cast<std::int64_t>((b[0] >> 1) & 0x07) << 30 | static_cast<std::int64_t>(b[1]) << 22
        | static_cast<std::int64_t>(b[2] >> 1) << 15 | static_cast<std::int64_t>(b[3]) << 7 | (b[4] >> 1);
}

// The nibble 2 announces a PTS alone, 3 a PTS followed by a DTS.
bool HasPtsNibble(BYTE b)
{
    return (b >> 4) == 2 || (b >> 4) == 3;
}

// Reads the header of the PES at `start` (its length `end` is within the buffer);
// false when the header would leave the packet.
bool ReadPesHeader(std::span<const BYTE> bytes, std::size_t start, std::size_t end, PesHeader& header)
{
    // Skips the start code, the id and the length (6 bytes), then any 0xFF stuffing.
    std::size_t at = start + 6;
    while (at < end && bytes[at] == 0xFF)
        ++at;
    if (at >= end)
        return false;
    if (bytes[at] >= 0x80 && bytes[at] <= 0xBF) {
        if (at + 3 > end)
            return false;
        header.mpeg2 = true;
        const bool ptsFlag = (bytes[at + 1] & 0x80) != 0;
        const std::size_t payload = at + 3 + bytes[at + 2];
        if (payload > end)
            return false;
        // The five PTS bytes must lie within the header length the packet states; otherwise the
        // packet is still reported, without a PTS.
        if (ptsFlag && at + 8 <= payload && HasPtsNibble(bytes[at + 3]))
            header.pts = ReadPts(&bytes[at + 3]);
        header.payload = bytes.subspan(payload, end - payload);
        return true;
    }
    // An MPEG-1 header may carry a two-byte buffer size field before the time stamps.
    if (bytes[at] >= 0x40 && bytes[at] <= 0x7F)
        at += 2;
    if (at >= end)
        return false;
    if (HasPtsNibble(bytes[at])) {
        if (at + 5 > end)
            return false;
        header.pts = ReadPts(&bytes[at]);
        at += (bytes[at] >> 4) == 3 ? 10 : 5;
    } else if (bytes[at] == 0x0F) {
        ++at;
    }
    // The 10 bytes of PTS and DTS may pass the end, as only the first 5 were checked; the payload
    // is then empty.
    at = std::min(at, end);
    header.payload = bytes.subspan(at, end - at);
    return true;
}
}

void ScanPesHeaders(std::span<const BYTE> buffer, const PesScanOptions& options,
                    const std::function<bool(const PesHeader&)>& found)
{
    if (buffer.size() <= kPesScanMargin)
        return;
    // The margin keeps the id and length bytes read below within the buffer.
    const std::size_t limit = buffer.size() - kPesScanMargin;
    std::size_t at = 0;
    while (at < limit) {
        if (!IsStartCode(buffer, at)) {
            ++at;
            continue;
        }
        const BYTE id = buffer[at + 3];
        // Ids below 0xBC, such as the pack header, have no length field here, so only the start
        // code is skipped.
        if (id < kFirstLengthId) {
            at += 4;
            continue;
        }
        // The length field counts from the byte after itself: 0x07EC is 2028, so the packet takes
        // 2034 bytes. Stepping over all of them keeps start codes in a payload from being taken
        // for packets.
        const std::size_t length = (static_cast<std::size_t>(buffer[at + 4]) << 8 | buffer[at + 5]) + 6;
        const std::optional<PesKind> kind = KindOf(id, options);
        if (kind) {
            PesHeader header;
            header.position = at;
            header.streamId = id;
            header.kind = *kind;
            const std::size_t end = std::min(at + length, buffer.size());
            if (ReadPesHeader(buffer, at, end, header) && !found(header))
                return;
        }
        at += length;
    }
}

std::optional<SequenceHeader> FindSequenceHeader(std::span<const BYTE> payload)
{
    if (payload.size() < 8)
        return std::nullopt;
    for (std::size_t at = 0; at + 8 <= payload.size(); ++at) {
        if (!IsStartCode(payload, at) || payload[at + 3] != 0xB3)
            continue;
        const BYTE* b = &payload[at + 4];
        SequenceHeader header;
        // Two 12-bit sizes share the middle byte: 2D 02 40 gives 720 x 576.
        header.width = b[0] << 4 | b[1] >> 4;
        header.height = (b[1] & 0x0F) << 8 | b[2];
        header.aspectRatioCode = b[3] >> 4;
        return header;
    }
    return std::nullopt;
}

std::optional<int> FindMpegAudioSampleRate(std::span<const BYTE> payload)
{
    static constexpr int kRates[4][3] = {
        {11025, 12000, 8000}, // MPEG 2.5
        {0, 0, 0}, // reserved version
        {22050, 24000, 16000},
        {44100, 48000, 32000},
    };
    if (payload.size() < 3)
        return std::nullopt;
    for (std::size_t at = 0; at + 3 <= payload.size(); ++at) {
        if (payload[at] != 0xFF || payload[at + 1] <= 0xDF)
            continue;
        // The bytes FF FD 84 give version 3 and index 1, so 48000 Hz. Index 3 lies outside the
        // table's columns.
        const int version = (payload[at + 1] >> 3) & 0x03;
        const int index = (payload[at + 2] >> 2) & 0x03;
        return index < 3 ? kRates[version][index] : 0;
    }
    return std::nullopt;
}
