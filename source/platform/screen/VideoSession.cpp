#include "platform/screen/VideoSession.h"

#include "platform/com/UniqueFd.h"
#include "platform/kernel/DescriptorHandle.h"
#include "platform/kernel/Immortal.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Thread.h"
#include "platform/screen/DisplayLoss.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

#include <fcntl.h>

namespace {

struct Video {
    std::recursive_mutex lock;
    bool started = false;
    std::atomic<DWORD> threadId{0};
    int windows = 0;
    HANDLE display = nullptr;
};

Video& TheVideo()
{
    static Immortal<Video> video;
    return *video;
}

// X11's connection, read through a window SDL already has open; its loss is watched
// from here on.
HANDLE OpenDisplayHandle()
{
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (probe == nullptr)
        return nullptr;
    HANDLE handle = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
#if defined(SDL_VIDEO_DRIVER_X11)
    if (SDL_GetWindowWMInfo(probe, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        WatchDisplayLoss(info.info.x11.display);
        handle = CreateDescriptorHandle(UniqueFd(fcntl(ConnectionNumber(info.info.x11.display), F_DUPFD_CLOEXEC, 0)));
    }
#endif
    SDL_DestroyWindow(probe);
    return handle;
}

}

bool AcquireVideo()
{
    Video& video = TheVideo();
    std::lock_guard guard(video.lock);
    const DWORD self = GetCurrentThreadId();
    if (video.windows > 0 && video.threadId != self) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (IsDisplayLost()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    if (!video.started) {
        // The frame switches the screen saver itself; signals stay the program's.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The windows are OpenGL windows: their device contexts use the system's own
        // framebuffer, never a renderer that would take the window's GL context.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return false;
        }
        // SDL unloads the GL driver with the last GL window: one reference of our own
        // keeps it, and what it holds, for the whole run.
        SDL_GL_LoadLibrary(nullptr);
        video.started = true;
        video.display = OpenDisplayHandle();
    }
    video.threadId = self;
    ++video.windows;
    return true;
}

void ReleaseVideo()
{
    Video& video = TheVideo();
    std::lock_guard guard(video.lock);
    if (video.windows > 0 && --video.windows == 0)
        video.threadId = 0;
}

bool IsVideoThread()
{
    const DWORD owner = TheVideo().threadId.load();
    return owner != 0 && owner == GetCurrentThreadId();
}

bool IsVideoRunning()
{
    std::lock_guard guard(TheVideo().lock);
    return TheVideo().started;
}

std::recursive_mutex& VideoLock()
{
    return TheVideo().lock;
}

HANDLE DisplayConnectionHandle()
{
    return TheVideo().display;
}
