/*
 * Fills the window layer's table of screen hooks with the SDL versions and installs it.
 */
#include "platform/screen/ScreenInstall.h"

#include "platform/screen/Monitors.h"
#include "platform/screen/Painting.h"
#include "platform/screen/ScreenEvents.h"
#include "platform/screen/ScreenWindow.h"
#include "platform/screen/SdlWindowOf.h"
#include "platform/window/ScreenHooks.h"

namespace {

bool IsTopLevelShown(HWND window)
{
    // Tells whether an SDL window exists, not whether it is visible; on a lost display the answer
    // is false.
    return GetTopLevelSdlWindow(window) != nullptr;
}

bool NearestWorkArea(HWND window, RECT* area)
{
    // GetMonitorInfoW requires the structure's size to be filled in beforehand.
    MONITORINFO monitor{sizeof(MONITORINFO), {}, {}, 0};
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        return false;
    *area = monitor.rcWork;
    return true;
}

void ValidateWholeWindow(HWND window)
{
    ValidateRect(window, nullptr);
}

// Filled by position, so the order must match the members of ScreenHooks.
constexpr ScreenHooks kSdlScreen{
    OpenSdlWindow,   ReleaseSdlWindow,    ApplySdlWindowState, IsTopLevelShown,
    NearestWorkArea, ValidateWholeWindow, PumpSdlEvents,       SdlWaitOfThisThread,
};

}

void InstallScreenWindows()
{
    InstallScreenHooks(&kSdlScreen);
}
