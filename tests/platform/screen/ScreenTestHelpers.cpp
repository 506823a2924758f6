/*
 * Implements the helpers the on-screen tests share. Recorder only watches messages, while
 * KeepMinimumSize answers one by changing the rectangle it is given.
 */
#include "platform/screen/ScreenTestHelpers.h"

#include "platform/screen/ScreenInstall.h"

#include <algorithm>
#include <cstdlib>

TestHandler Recorder(std::vector<SeenMessage>* seen, std::vector<UINT> kinds)
{
    // The vector is held by pointer and must outlive the window, so tests declare it first; the
    // kinds are copied.
    return [seen, kinds](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (kinds.empty() || std::find(kinds.begin(), kinds.end(), message) != kinds.end())
            seen->push_back(SeenMessage{window, message, wParam, lParam});
        return std::nullopt;
    };
}

void PumpUntilQuiet()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

void OffscreenTest::SetUp()
{
    // Set before the installation so that SDL finds the driver's name when it starts, and
    // replacing any value already there.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    InstallScreenWindows();
}

void OffscreenTest::TearDown()
{
    unsetenv("SDL_VIDEODRIVER");
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

LRESULT KeepMinimumSize(WPARAM edge, RECT* rect)
{
    const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    const bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    // Example: {240, 50, 740, 530} is 500 wide; dragged by the left edge, left becomes 740 - 640 =
    // 100.
    if (rect->right - rect->left < 640)
        (left ? rect->left : rect->right) = left ? rect->right - 640 : rect->left + 640;
    if (rect->bottom - rect->top < 480)
        (top ? rect->top : rect->bottom) = top ? rect->bottom - 480 : rect->top + 480;
    return TRUE;
}
