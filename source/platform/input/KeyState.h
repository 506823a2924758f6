#pragma once
// Which of Shift, Ctrl and Alt are held, as the on-screen windows' keyboard events
// (SDL's key events and their modifier state) last told. The high bit (0x8000) of the
// answer is set while the key is down; other keys always answer 0. The table is kept
// while any program part links it: it takes the window layer's keyboard events.
#include "platform/com/HResult.h"

constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;

// VK_SHIFT, VK_CONTROL and VK_MENU are down while either side's key is.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

// For tests: holds or lets go of one side's key (VK_LSHIFT .. VK_RMENU), as a key
// event would; other keys are ignored.
void SetKeyStateForTest(int virtualKey, bool down);
