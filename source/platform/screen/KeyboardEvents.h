#pragma once
// The on-screen windows' keyboard and text events go to one sink, which the input
// layer installs (it keeps the key states, and turns keys into messages); without a
// sink they are dropped. The sink runs on the user-interface thread.
#include "platform/window/WindowTypes.h"

#include <SDL.h>

using KeyboardEventSink = void (*)(const SDL_Event& event);
void SetKeyboardEventSink(KeyboardEventSink sink);
