#pragma once
// What an open MediaFile holds: our descriptor, the reader FFmpeg reads it through,
// the demuxer, and the deadline of the operation under way.
#include <chrono>
#include <string>

#include "platform/com/UniqueFd.h"
#include "platform/mediafile/AvHandles.h"
#include "platform/mediafile/FfmpegLibrary.h"
#include "platform/mediafile/MediaFile.h"

struct MediaFile::State {
    // Declared first: FFmpeg stays loaded until the objects below are freed.
    FfmpegHold ffmpeg;
    UniqueFd file;
    std::chrono::milliseconds timeout{0};
    std::chrono::steady_clock::time_point deadline;
    // The demuxer is closed before the reader it reads through.
    AvIoContextPtr io;
    AvFormatContextPtr format;
    int audioStream = -1;
    int videoStream = -1;

    void StartOperation() { deadline = std::chrono::steady_clock::now() + timeout; }
    bool Expired() const { return std::chrono::steady_clock::now() >= deadline; }
};

// The time base of the positions and durations a MediaFile answers in.
inline constexpr AVRational kHundredNanoseconds = {1, 10000000};

// Opens the path as the demuxer of the state: a regular file, read through the
// state's descriptor, in a format that reads nothing but that file. See MediaFile::Open.
HRESULT OpenMediaInput(const std::string& path, MediaFile::State& state);
