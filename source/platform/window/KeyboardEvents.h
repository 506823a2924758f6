#pragma once
// The on-screen windows' keyboard and text events go to one sink, which the input
// layer installs (it keeps the key states, and turns keys into messages); without a
// sink they are dropped. The sink runs on the user-interface thread.
#include "platform/window/WindowTypes.h"

#include <SDL.h>

using KeyboardEventSink = void (*)(const SDL_Event& event);
void SetKeyboardEventSink(KeyboardEventSink sink);

// What TranslateMessage does with a key message: posts the characters the key gives
// and answers TRUE, else FALSE. The input layer installs it; without it nothing is
// posted.
using KeyCharacterTranslator = BOOL (*)(const MSG& message);
void SetKeyCharacterTranslator(KeyCharacterTranslator translator);
