#pragma once
// The audio renderer's level for the user's volume: hundredths of a decibel below full
// volume, -10000 for silence.
#include "platform/com/HResult.h"

inline constexpr LONG kSilentVolume = -10000;

// volume: tenths of a percent (0..1000, more counts as 1000). On the Xcard the level
// falls 6 per percent, elsewhere 40; the Xcard's audio mode 2 plays at -300.
LONG RendererVolume(DWORD volume, bool muted, bool xcard, DWORD xcardAudioMode);
