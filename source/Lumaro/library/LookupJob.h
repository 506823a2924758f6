#pragma once
// A disc look-up on the lookup work queue: the player identifies the disc in a drive on
// the queue's worker, then the job is sent (WM_USER, wParam the job) to the reply window,
// a window of the UI thread, which reads the results before the send returns. A failed
// look-up gives kind 0 and the drive path as the label.
//
// The reply window's owner holds the application object and destroys the window before
// it lets the object go: the object's release waits for the worker on the UI thread, and
// a send to a destroyed window returns at once.
#include "Lumaro/library/HostInterfaces.h"
#include "platform/com/ComPtr.h"
#include "platform/window/WindowTypes.h"

#include <atomic>

struct LookupJob {
    std::atomic<bool> cancelled{false};
    HWND replyWindow = nullptr;
    ComPtr<IPlayerServices> player;
    Bstr drivePath;
    // The CD drive the player was playing when the job was queued (may be null).
    Bstr playingCdDrive;
    LONG kind = 0;
    Bstr label;
    Bstr identity;
    DiscDataBlock data{};
};

// Runs the look-up and sends the job to its reply window; S_OK.
HRESULT RunLookupJob(LookupJob& job);
