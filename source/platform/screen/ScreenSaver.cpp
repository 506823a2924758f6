/*
 * Reads and switches SDL's screen saver setting under the video lock.
 */
#include "platform/screen/ScreenSaver.h"

#include "platform/screen/VideoSession.h"

#include <SDL.h>

bool IsScreenSaverEnabled()
{
    std::lock_guard guard(VideoLock());
    // SDL is asked only while video runs; otherwise the answer is true.
    return !IsVideoRunning() || SDL_IsScreenSaverEnabled() == SDL_TRUE;
}

void EnableScreenSaver(bool enabled)
{
    std::lock_guard guard(VideoLock());
    if (!IsVideoRunning())
        return;
    if (enabled)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}
