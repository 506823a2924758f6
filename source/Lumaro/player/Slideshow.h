#pragma once
// The picture slideshow as the player drives it. Slideshows are not built yet: this one
// never becomes active, so every forwarding of the player stops at its IsActive test,
// and starting one fails with E_NOTIMPL.
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

struct IPlayerEventSink;

class Slideshow {
public:
    void StartThread(IPlayerEventSink*) {}
    void StopThread() {}
    bool IsActive() const { return false; }
    bool IsPaused() const { return false; }
    void Pause() {}
    void Resume() {}
    // Stops a running slideshow; with notify the pages hear "player.stopslideshow".
    HRESULT Stop(bool) { return S_OK; }
    void Tick(DWORD) {}
    HRESULT Show(IDispatch*, LONG, bool, bool, bool) { return E_NOTIMPL; }
};
