/*
 * Forwards the window layer's screen calls to the table of functions installed last, held in one
 * atomic pointer. Each call loads the pointer once and tests it, so without a table it does
 * nothing or gives an empty answer: false, or a null display with -1 ms.
 */
#include "platform/window/ScreenHooks.h"

#include "platform/kernel/LastError.h"
#include "platform/window/WindowTable.h"

#include <atomic>

namespace {

std::atomic<const ScreenHooks*> installedHooks{nullptr};

const ScreenHooks* Hooks()
{
    return installedHooks.load(std::memory_order_acquire);
}

}

void InstallScreenHooks(const ScreenHooks* hooks)
{
    // The release store pairs with the acquire load in Hooks(), so a thread that sees the pointer
    // also sees the contents written to the table before it was installed.
    installedHooks.store(hooks, std::memory_order_release);
}

bool OpenScreenWindow(WindowRecord& window)
{
    if (const ScreenHooks* hooks = Hooks())
        return hooks->openWindow(window);
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

void ReleaseScreenParts(WindowRecord& window)
{
    if (const ScreenHooks* hooks = Hooks())
        hooks->releaseWindow(window);
}

void ApplyScreenState(const WindowRecord& window)
{
    if (!window.screen)
        return;
    if (const ScreenHooks* hooks = Hooks())
        hooks->applyState(window);
}

bool IsTopLevelOnScreen(HWND window)
{
    const ScreenHooks* hooks = Hooks();
    return hooks != nullptr && hooks->isTopLevelOnScreen(window);
}

bool GetWorkAreaOfWindow(HWND window, RECT* area)
{
    const ScreenHooks* hooks = Hooks();
    return hooks != nullptr && hooks->workArea(window, area);
}

void ValidateScreenPaint(HWND window)
{
    if (const ScreenHooks* hooks = Hooks())
        hooks->validatePaint(window);
}

bool PumpScreenEvents()
{
    const ScreenHooks* hooks = Hooks();
    return hooks != nullptr && hooks->pumpEvents();
}

ScreenWait ScreenWaitOfThisThread()
{
    const ScreenHooks* hooks = Hooks();
    return hooks != nullptr ? hooks->waitOfThisThread() : ScreenWait{};
}
