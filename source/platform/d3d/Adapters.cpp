/*
 * Answers adapter queries from SDL's display list, with the adapter number used directly as the
 * display index, and finds the X11 window behind a window handle. The adapter functions hold
 * VideoLock from the check that video runs to their last SDL call, so both see one state.
 */
#include "platform/d3d/Adapters.h"

#include "platform/screen/Monitors.h"
#include "platform/screen/SdlWindowOf.h"
#include "platform/screen/VideoSession.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <mutex>

UINT AdapterCount()
{
    std::lock_guard guard(VideoLock());
    if (!IsVideoRunning())
        return 1;
    // SDL returns a negative number on failure; the count still comes out as at least one.
    return static_cast<UINT>(std::max(1, SDL_GetNumVideoDisplays()));
}

HMONITOR AdapterMonitor(UINT adapter)
{
    std::lock_guard guard(VideoLock());
    // A negative error count is raised to 0 before the cast, which would otherwise make it a huge
    // limit that lets nearly every adapter number through.
    if (!IsVideoRunning() || adapter >= static_cast<UINT>(std::max(0, SDL_GetNumVideoDisplays())))
        return nullptr;
    return MonitorOfDisplay(static_cast<int>(adapter));
}

HRESULT AdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (mode == nullptr)
        return D3DERR_INVALIDCALL;
    std::lock_guard guard(VideoLock());
    if (!IsVideoRunning())
        return adapter == D3DADAPTER_DEFAULT ? D3DERR_NOTAVAILABLE : D3DERR_INVALIDCALL;
    SDL_DisplayMode current;
    if (adapter >= static_cast<UINT>(std::max(0, SDL_GetNumVideoDisplays()))
        || SDL_GetCurrentDisplayMode(static_cast<int>(adapter), &current) != 0)
        return D3DERR_INVALIDCALL;
    *mode = D3DDISPLAYMODE{static_cast<UINT>(current.w), static_cast<UINT>(current.h),
                           static_cast<UINT>(std::max(0, current.refresh_rate)), D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT NativeWindowOf(HWND window, std::uintptr_t* nativeWindow)
{
    SDL_Window* shown = GetTopLevelSdlWindow(window);
    if (shown == nullptr)
        return D3DERR_INVALIDCALL;
    std::lock_guard guard(VideoLock());
    SDL_SysWMinfo info;
    // SDL checks the version in this record before filling it, so it must be set first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(shown, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return D3DERR_NOTAVAILABLE;
    *nativeWindow = static_cast<std::uintptr_t>(info.info.x11.window);
    return D3D_OK;
}
