#pragma once
// Which of Shift, Ctrl and Alt are held, as the on-screen windows' keyboard events
// (SDL's key events and their modifier state) tell. GetAsyncKeyState answers as the
// last event told; GetKeyState as the key message the thread took last was made, so
// that a key message's handler sees the modifiers held with its key. Gaining the
// keyboard focus brings both to the keyboard's state. The high bit (0x8000) of the
// answer is set while the key is down; other keys always answer 0. The tables are kept
// while any program part links them: they take the window layer's keyboard events and
// key messages.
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

// For tests: holds or lets go of one side's key (VK_LSHIFT .. VK_RMENU) in both states;
// other keys are ignored.
void SetKeyStateForTest(int virtualKey, bool down);
