#pragma once
// The probe's face: the media properties of one opened file, and a still frame of a
// video. A plain object that its creator owns and ends with Destroy; hold it in a
// MediaProbePtr.
#include <cstdint>
#include <memory>

#include "medialib/art/Thumbnail.h"
#include "platform/com/HResult.h"

struct MediaInfo;

struct MediaProbe {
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
    // Saves a still of the video at 120 s (half the duration below 240 s) as a JPEG at
    // target and fills the record: path, size, width, height and the picture stream.
    virtual HRESULT GrabFrame(const wchar_t* target, ThumbnailRecord* frame) = 0;
    // Changes nothing and answers 0.
    virtual HRESULT FillAlbum(MediaInfo* info) = 0;

protected:
    ~MediaProbe() = default;
};

struct MediaProbeDestroyer {
    void operator()(MediaProbe* probe) const { probe->Destroy(); }
};
using MediaProbePtr = std::unique_ptr<MediaProbe, MediaProbeDestroyer>;
