#pragma once
// What the player asks the engine to open: built by the player, completed by the
// engine's play start and open.
#include "platform/com/ComPtr.h"
#include "platform/kernel/Handle.h"

#include <cstdint>
#include <string>

struct IStream;

enum PlayRequestType : int {
    prtItem = 1,
    // The next track or segment of a disc that plays, or a deferred request.
    prtContinuation = 2,
    prtDvd = 3,
    prtVideoCd = 4,
    prtAudioCd = 5,
};

struct PlayRequest {
    int type = prtItem;
    // For a continuation: the request names a queue index.
    bool byIndex = false;
    // File path, URL, drive or VIDEO_TS path.
    std::wstring path;
    // The item's "upnp:class".
    std::wstring mediaClass;
    // 100-ns units.
    std::int64_t startPosition = 0;
    // 0 ask, 2 resume from the saved DVD state.
    int dvdStartMethod = 0;
    ComPtr<IStream> dvdState;
    // 1 or 2; other values are replaced by the player's default.
    int mode = 0;
    int cdTrack = -1;
    // The first title's chapter to start at; 0 or less for none.
    int dvdChapter = -1;
    // Signalled by the engine thread when the open has finished.
    HANDLE doneEvent = nullptr;
    HRESULT result = S_OK;
    bool hasVideo = false;
    bool hasAudio = false;
    int dvdOpenParameter = 0;
    // -1 for an audio broadcast, else 0.
    int token = 0;
    // The item came from another server: its path must be a web address it may name.
    bool remote = false;
};
