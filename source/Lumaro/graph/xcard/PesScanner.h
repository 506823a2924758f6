#pragma once
// The packetised elementary stream (PES) headers of an MPEG program stream, found in
// a buffer of its bytes: their kind, presentation time stamp (PTS) and payload; the
// MPEG-2 video sequence header's picture size and the MPEG audio frame header's
// sampling rate. The bytes are untrusted: a packet whose header would leave the
// buffer is ended there, and no payload reaches past the buffer.
#include "platform/com/HResult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

enum class PesKind { Video, Audio };

struct PesHeader {
    // Offset of the packet's start code in the buffer.
    std::size_t position = 0;
    BYTE streamId = 0;
    PesKind kind = PesKind::Video;
    // An MPEG-2 PES header (else MPEG-1).
    bool mpeg2 = false;
    // The 33-bit PTS, when the header has one.
    std::optional<std::int64_t> pts;
    // The payload within the buffer (cut at its end).
    std::span<const BYTE> payload;
};

struct PesScanOptions {
    bool video = true;
    bool audio = true;
    // Private streams 1 and 2 (0xBD, 0xBF) count as audio, as the duration scans take them.
    bool privateAsAudio = false;
};

// A scan stops this many bytes before the end of its buffer.
constexpr std::size_t kPesScanMargin = 32;

// Calls found for each wanted PES header in order; found returns false to stop.
void ScanPesHeaders(std::span<const BYTE> buffer, const PesScanOptions& options,
                    const std::function<bool(const PesHeader&)>& found);

// A PTS (90 kHz) in 100-ns units.
constexpr std::int64_t PtsToReferenceTime(std::int64_t pts)
{
    return pts * 1000 / 9;
}

struct SequenceHeader {
    int width = 0;
    int height = 0;
    int aspectRatioCode = 0;
};

// The first sequence header (00 00 01 B3) in a video payload of at least 8 bytes.
std::optional<SequenceHeader> FindSequenceHeader(std::span<const BYTE> payload);

// The sampling rate of the first MPEG audio frame header in a payload of at least
// 3 bytes, in Hz (0 for a reserved entry); none when no frame sync is found.
std::optional<int> FindMpegAudioSampleRate(std::span<const BYTE> payload);
