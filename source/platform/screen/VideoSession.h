#pragma once
// SDL's video subsystem, started by the first on-screen window on the thread that
// creates it (the user-interface thread). SDL is called from that thread only while it
// has on-screen windows, except the device-context flush, which holds the video lock
// as every other SDL call does. Once started, video runs until the process ends: its
// display and driver libraries stay loaded with what they hold, and a thread that opens
// the next window when none is left becomes the user-interface thread.
#include "platform/kernel/Handle.h"

#include <mutex>

// Starts video (once) and counts one more window on the calling thread. False with the
// last error set when no display can be opened or the display was lost
// (ERROR_NOT_SUPPORTED), or when another thread has on-screen windows
// (ERROR_ACCESS_DENIED).
bool AcquireVideo();
// After the last release no thread owns video.
void ReleaseVideo();
// Whether the calling thread has on-screen windows.
bool IsVideoThread();
// Whether video has started.
bool IsVideoRunning();
std::recursive_mutex& VideoLock();

// The display connection's descriptor as a waitable handle (X11), null where SDL
// gives none.
HANDLE DisplayConnectionHandle();
