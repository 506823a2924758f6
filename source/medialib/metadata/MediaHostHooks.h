#pragma once
// What the host program lends the metadata code: a media probe, the playability of
// a file, and an external metadata lookup. One process-wide object, installed once
// at start-up by the program that has the playback side; none by default.
#include "medialib/metadata/MediaProbe.h"
#include "platform/com/HResult.h"

struct MediaInfo;

class MediaHostHooks {
public:
    // Opens the file in a probe of its own; audio is non-zero for an audio item.
    virtual HRESULT ProbeMedia(int audio, const wchar_t* path, MediaProbePtr* probe) = 0;
    // Takes back a probe that ProbeMedia handed out, once its reader is done with it;
    // this closes it at once, a host may close it on another thread.
    virtual void CloseProbe(MediaProbePtr) {}
    // Non-zero when the playback side knows the file's type.
    virtual BOOL IsPlayableFile(const wchar_t* path) = 0;
    // Non-zero when an external lookup filled the record.
    virtual BOOL FillFromLookup(MediaInfo* info) = 0;

protected:
    ~MediaHostHooks() = default;
};

// Installs the hooks (null removes them). The object must outlive every use.
void SetMediaHostHooks(MediaHostHooks* hooks);
// The installed hooks, or null.
MediaHostHooks* GetMediaHostHooks();
