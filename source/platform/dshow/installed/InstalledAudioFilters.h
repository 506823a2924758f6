#pragma once
// Enters the sound side of the installed filters in the class table and the
// installed-filter table, with their merits and pin types: the DirectSound audio
// renderer (preferred, for PCM and float audio), the ACM Wrapper (normal, PCM and float
// in, PCM out) and the Wave Parser (unlikely, WAVE streams in, audio out). Once per
// process; later calls answer the first call's result.
#include "platform/com/HResult.h"

HRESULT RegisterInstalledAudioFilters();
