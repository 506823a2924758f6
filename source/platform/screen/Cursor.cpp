/*
 * Keeps the pointer's display count and reaches SDL's mouse under the video lock.
 */
#include "platform/screen/Cursor.h"

#include "platform/kernel/LastError.h"
#include "platform/screen/VideoSession.h"

#include <SDL.h>

#include <atomic>

namespace {

// Starts at 0, which shows the pointer: one hide gives -1 and hides it, and two hides need two
// shows.
std::atomic<int> displayCount{0};

}

int ShowCursor(BOOL show)
{
    const int count = show != FALSE ? ++displayCount : --displayCount;
    // On other threads only the count changes; SDL's pointer follows at the next call on the video
    // thread.
    if (IsVideoThread()) {
        std::lock_guard guard(VideoLock());
        SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    }
    return count;
}

BOOL SetCursorPos(int x, int y)
{
    if (!IsVideoThread()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::lock_guard guard(VideoLock());
    return SDL_WarpMouseGlobal(x, y) == 0 ? TRUE : FALSE;
}

BOOL GetCursorPos(POINT* point)
{
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *point = POINT{0, 0};
    if (IsVideoRunning()) {
        std::lock_guard guard(VideoLock());
        int x = 0;
        int y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        *point = POINT{x, y};
    }
    return TRUE;
}
