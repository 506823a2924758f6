#pragma once
// The scans of an MPEG program-stream file that may still be growing: its first and
// last presentation time stamps (for the duration) and its stream parameters (picture
// size, aspect-ratio code, audio sampling rate). The file is reached through
// PesByteSource, which the source pin implements over its descriptor.
#include "Lumaro/graph/xcard/PesScanner.h"

#include <chrono>
#include <functional>
#include <optional>

class PesByteSource {
public:
    virtual ~PesByteSource() = default;
    // The file's current size.
    virtual LONGLONG Size() = 0;
    // Reads up to count bytes at the position; the count read (-1 on an error).
    virtual LONGLONG ReadAt(LONGLONG position, BYTE* buffer, LONGLONG count) = 0;
};

constexpr LONGLONG kPesBlockSize = 65536;
// How far back from the end a last-PTS scan starts, and each further step back.
constexpr LONGLONG kLastPtsStep = 131072;

struct FirstPtsScan {
    // The first video PTS when there was one, else the first audio PTS.
    std::optional<std::int64_t> pts;
    bool sawVideo = false;
    bool sawAudio = false;
};

// Reads 64-KB blocks from the offset while a whole block remains before the limit:
// 512 KB for files above 128 KB, else the file size.
FirstPtsScan ScanFirstPts(PesByteSource& file, LONGLONG offset);

// The latest PTS (0 is not used) from the offset to the end of the file: of video
// when preferVideo, else of audio (private streams included).
std::optional<std::int64_t> ScanLastPts(PesByteSource& file, LONGLONG offset, bool preferVideo);

// The last-PTS scan from 128 KB before the end, stepping back 128 KB each time it
// finds nothing, down to the start of the file.
std::optional<std::int64_t> FindLastPts(PesByteSource& file, bool preferVideo);

struct StreamParameters {
    int width = 0;
    int height = 0;
    int aspectRatioCode = 0;
    int sampleRate = 0;
    bool videoFound = false;
    bool audioFound = false;
};

// How a reader waits for a growing file: polls of the size at an interval, at most a
// number of them; `abort` (may be empty) ends a wait at once.
struct GrowthWait {
    std::chrono::milliseconds interval{20};
    int polls = 500;
    std::function<bool()> abort;
};

// Waits until the file holds at least `size` bytes; false when the wait gives up.
bool WaitForFileSize(PesByteSource& file, LONGLONG size, const GrowthWait& wait);

// The parameters of the first video and audio PES with an MPEG-2 header, read in 64-KB
// blocks from the start (each waited for) until both are found or 10 MB are passed.
StreamParameters ReadStreamParameters(PesByteSource& file, const GrowthWait& wait);
