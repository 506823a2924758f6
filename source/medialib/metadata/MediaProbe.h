#pragma once
// The probe's face: the media properties of one opened file, and a still frame of a
// video. A plain object that its creator owns and ends with Destroy; hold it in a
// MediaProbePtr. Create opens a local file over the playback graph layer.
#include <cstdint>
#include <memory>

#include "medialib/art/Thumbnail.h"
#include "platform/com/HResult.h"

struct MediaInfo;
struct MediaProbe;

struct MediaProbeDestroyer {
    void operator()(MediaProbe* probe) const;
};
using MediaProbePtr = std::unique_ptr<MediaProbe, MediaProbeDestroyer>;

struct MediaProbe {
    // Opens the file in a reader of its own; audio non-zero leaves its video streams
    // out (an audio item's cover picture). S_OK with the probe, E_OUTOFMEMORY, or the
    // failure of the open: E_INVALIDARG for a URL or a path that names no regular
    // file, E_ABORT when the open outlasts the "MediaProbeTimeout" setting
    // (milliseconds, default 10000), E_FAIL for what cannot be read as media.
    static HRESULT Create(int audio, const wchar_t* path, MediaProbePtr* probe);
    // The same with the time-out given, for a caller that reads the setting once for
    // many files.
    static HRESULT Create(int audio, const wchar_t* path, DWORD timeoutMilliseconds, MediaProbePtr* probe);
    // The same without the failure's log line, for a caller that opens probes ahead of
    // their use and logs a failure (LogFailure) only when the probe is asked for.
    static HRESULT Open(int audio, const wchar_t* path, DWORD timeoutMilliseconds, MediaProbePtr* probe);
    // The log line of a failed open.
    static void LogFailure(HRESULT result, const wchar_t* path);
    // The "MediaProbeTimeout" setting.
    static DWORD ReadTimeoutSetting();

    // Closes the file and frees the probe.
    virtual void Destroy() = 0;
    // In 100-ns units.
    virtual std::int64_t GetDuration() = 0;
    // Bits per second.
    virtual int GetBitRate() = 0;
    virtual int GetSampleRate() = 0;
    virtual int GetBitsPerSample() = 0;
    virtual int GetChannels() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // The probe's own text, valid until Destroy; empty, never null, without a title.
    virtual const wchar_t* GetTitle() = 0;
    // Saves a still of the video at 120 s (half the duration below 240 s), fitted into
    // the thumbnail size, as a JPEG at target (written beside it and renamed over it)
    // and fills the record: path, size, width, height and the picture stream. Without
    // a video stream, or when no frame decodes, a failure and no file.
    virtual HRESULT GrabFrame(const wchar_t* target, ThumbnailRecord* frame) = 0;
    // Changes nothing and answers 0.
    virtual HRESULT FillAlbum(MediaInfo* info) = 0;

protected:
    ~MediaProbe() = default;
};

inline void MediaProbeDestroyer::operator()(MediaProbe* probe) const
{
    probe->Destroy();
}
