#pragma once
// One play of a sound: its secondary buffer, held until the play is swept away.
#include "platform/com/ComPtr.h"
#include "platform/sound/DirectSound.h"

struct SoundBuffer {
    ComPtr<IDirectSoundBuffer> buffer;
    DWORD bytes = 0;
    DWORD flags = 0;
};
