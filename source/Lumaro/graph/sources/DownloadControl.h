#pragma once
// The control face of a source that downloads a progressive FLV stream: what has
// arrived, and restarting the download at a time offset. A splitter above such a
// source waits for bytes through CheckAvailable and seeks beyond the arrived part
// through RestartAt. Every operation answers S_OK unless said otherwise.
#include "platform/com/Unknown.h"

struct IDownloadControl : IUnknown {
    static constexpr GUID Iid = MakeGuid("0469ABD5-0A1B-4911-81B8-6361820FF860");
    // Takes effect at the next Load.
    virtual HRESULT SetUrlMode(LONG mode) = 0;
    // The announced length of the media, in milliseconds.
    virtual HRESULT GetTotalTime(LONG* milliseconds) = 0;
    // The time offset the current download started from, in milliseconds.
    virtual HRESULT GetBeginTime(LONG* milliseconds) = 0;
    // The highest audio or video time that has arrived, in milliseconds.
    virtual HRESULT GetDownloadedTime(LONG* milliseconds) = 0;
    // Non-zero when the download can be restarted at another time.
    virtual HRESULT IsSeekable(LONG* seekable) = 0;
    // E_FAIL when the source refuses.
    virtual HRESULT RestartAt(LONG milliseconds) = 0;
    // S_OK when the bytes up to the position have arrived, S_FALSE while they may still
    // come, an error when they never will.
    virtual HRESULT CheckAvailable(LONGLONG position) = 0;
};
