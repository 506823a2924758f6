#pragma once
// The on-screen windows' keyboard and text events, and the window event of a window
// gaining the keyboard focus (after which SDL's modifier state is the keyboard's own),
// go to one sink, which the input layer installs (it keeps the key states, and turns
// keys into messages); without a sink they are dropped. The sink runs on the
// user-interface thread.
#include "platform/window/WindowTypes.h"

#include <SDL.h>

using KeyboardEventSink = void (*)(const SDL_Event& event);
void SetKeyboardEventSink(KeyboardEventSink sink);
