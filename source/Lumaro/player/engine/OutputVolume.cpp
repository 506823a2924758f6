#include "Lumaro/player/engine/OutputVolume.h"

#include <algorithm>

LONG RendererVolume(DWORD volume, bool muted, bool xcard, DWORD xcardAudioMode)
{
    if (muted)
        return kSilentVolume;
    if (xcard && xcardAudioMode == 2)
        return -300;
    const double percent = volume / 10.0;
    if (percent <= 0)
        return kSilentVolume;
    const double clamped = std::min(percent, 100.0);
    return static_cast<LONG>(xcard ? clamped * 6 - 600 : clamped * 40 - 4000);
}
