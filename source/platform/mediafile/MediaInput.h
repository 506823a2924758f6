#pragma once
// Opening a demuxer over a reader of ours: FFmpeg reads nothing but what the reader
// gives it. The reader is a local file's descriptor (MediaFile), an upstream pin or
// any other byte source; the rest is shared: the probe by name extension first, the
// refused demuxers (those that exist to open other files, URLs or programs), every
// nested open refused, and the interrupt check on every blocking call.
#include <cstdint>
#include <string>

#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"
#include "platform/mediafile/AvHandles.h"

struct MediaInputReader {
    void* opaque = nullptr;
    // As AVIOContext's callbacks: bytes read or an AVERROR; the position or size
    // (AVSEEK_SIZE) or an AVERROR.
    int (*read)(void* opaque, std::uint8_t* buffer, int size) = nullptr;
    std::int64_t (*seek)(void* opaque, std::int64_t offset, int whence) = nullptr;
    // Non-zero ends the blocking call under way (a deadline or an abort).
    int (*interrupted)(void* opaque) = nullptr;
};

// Opens the demuxer. The name gives the extension for the probe and FFmpeg's
// messages; it is never opened. S_OK with io and format set (format closed before
// io); E_ABORT when the reader's interrupt ended the open, E_OUTOFMEMORY, E_FAIL for
// data FFmpeg cannot read or a refused format. FFmpeg must be loaded (LoadFfmpeg or a taken FfmpegHold).
HRESULT OpenMediaReader(const std::string& name, const MediaInputReader& reader, AvIoContextPtr* io,
                        AvFormatContextPtr* format);

// Opens the absolute path read-only if it names a regular file: E_INVALIDARG for a
// FIFO, device or folder (never waiting for a FIFO's writer, reading nothing), the
// open's error otherwise.
HRESULT OpenRegularFile(const std::string& path, UniqueFd* file);
