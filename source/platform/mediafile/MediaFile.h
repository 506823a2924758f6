#pragma once
// One local media file opened for reading through FFmpeg: its stream properties
// and single video frames. Only the given path is ever opened: the file must be a
// regular file (a FIFO, device or folder is refused before any read), FFmpeg reads
// it through our own descriptor, every other file or URL that a demuxer asks for is
// refused, and demuxers that exist to read other files (playlists, concat lists,
// image sequences, session descriptions, scripts) are not used. Every read gives up
// once the deadline of the current operation has passed. Opening reads the headers
// and a bounded start of the file, never the whole file.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/HResult.h"
#include "platform/gfx/Bitmap.h"

struct MediaFileOptions {
    // For each operation (the open, each frame).
    std::chrono::milliseconds deadline{10000};
    // Leaves the video streams out: an audio file's cover picture is no video.
    bool audioOnly = false;
};

struct MediaProperties {
    // In 100-ns units: the container's, else the audio or video stream's; 0 unknown.
    std::int64_t duration = 0;
    // Bits per second: the container's, else the audio stream's; 0 unknown.
    int bitRate = 0;
    // Of the main audio stream; bitsPerSample is 0 for lossy codecs (MP3, AAC...).
    int sampleRate = 0;
    int bitsPerSample = 0;
    int channels = 0;
    // Of the first video stream that is not an attached picture, in display pixels
    // (the sample aspect ratio applied to the width); 0 without one.
    int width = 0;
    int height = 0;
    // The container's "title" tag; empty without one.
    std::wstring title;
};

class MediaFile {
public:
    // E_INVALIDARG for a path that is not absolute (a URL) or names no regular file,
    // the open's error for a file that cannot be opened, E_ABORT past the deadline,
    // E_FAIL for a file that FFmpeg cannot read or a refused format.
    static HRESULT Open(std::wstring_view path, const MediaFileOptions& options, std::unique_ptr<MediaFile>* file);

    // The layer's own: the FFmpeg objects behind the file.
    struct State;
    MediaFile(std::unique_ptr<State> state, MediaProperties properties);
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    const MediaProperties& Properties() const { return properties_; }
    bool HasVideo() const;

    // The first frame of the video at or after the position (100-ns units from the
    // start), or the last frame when the stream ends before it, scaled with its
    // display aspect kept to fit maxWidth x maxHeight (each side at least 1) into a
    // 32-bit ARGB bitmap. E_FAIL without a video stream, without a decoder or when no
    // frame decodes; E_ABORT past the deadline.
    HRESULT DecodeVideoFrame(std::int64_t position, int maxWidth, int maxHeight, std::unique_ptr<Bitmap>* bitmap);

private:
    std::unique_ptr<State> state_;
    MediaProperties properties_;
};
