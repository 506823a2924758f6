#pragma once
// The on-screen windows' keys as the messages a Windows keyboard gives: SDL's key
// events become WM_KEYDOWN and WM_KEYUP (WM_SYSKEYDOWN and WM_SYSKEYUP while Alt is held,
// and for F10) with virtual-key codes, posted to the window with the focus; SDL's text
// becomes one WM_CHAR per UTF-16 unit; the media keys become WM_APPCOMMAND only. Tab
// with Alt held posts WM_ALT_TAB instead, since there is no keyboard hook to see it.
// TranslateMessage adds the WM_CHAR of Enter, Backspace, Tab, Escape and Ctrl+A..Z.
#include "platform/window/WindowTypes.h"

#include <SDL.h>

// Alt+Tab was seen.
constexpr UINT WM_ALT_TAB = WM_APP + 18;

constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_F10 = 0x79;

// The application commands of the media keys (WM_APPCOMMAND's lParam holds the
// command in bits 16..27).
constexpr int APPCOMMAND_BROWSER_BACKWARD = 1;
constexpr int APPCOMMAND_BROWSER_FORWARD = 2;
constexpr int APPCOMMAND_BROWSER_REFRESH = 3;
constexpr int APPCOMMAND_BROWSER_STOP = 4;
constexpr int APPCOMMAND_BROWSER_SEARCH = 5;
constexpr int APPCOMMAND_BROWSER_FAVORITES = 6;
constexpr int APPCOMMAND_BROWSER_HOME = 7;
constexpr int APPCOMMAND_VOLUME_MUTE = 8;
constexpr int APPCOMMAND_VOLUME_DOWN = 9;
constexpr int APPCOMMAND_VOLUME_UP = 10;
constexpr int APPCOMMAND_MEDIA_NEXTTRACK = 11;
constexpr int APPCOMMAND_MEDIA_PREVIOUSTRACK = 12;
constexpr int APPCOMMAND_MEDIA_STOP = 13;
constexpr int APPCOMMAND_MEDIA_PLAY_PAUSE = 14;
constexpr int APPCOMMAND_LAUNCH_MAIL = 15;
constexpr int APPCOMMAND_LAUNCH_MEDIA_SELECT = 16;
constexpr int APPCOMMAND_MEDIA_PLAY = 46;
constexpr int APPCOMMAND_MEDIA_PAUSE = 47;
constexpr int APPCOMMAND_MEDIA_RECORD = 48;
constexpr int APPCOMMAND_MEDIA_FAST_FORWARD = 49;
constexpr int APPCOMMAND_MEDIA_REWIND = 50;
constexpr int APPCOMMAND_MEDIA_CHANNEL_UP = 51;
constexpr int APPCOMMAND_MEDIA_CHANNEL_DOWN = 52;

// The virtual key of a key: letters and digits by the layout's key code, the number
// pad by the NumLock state, the rest by scan code; 0 when it has none.
UINT VirtualKeyOfKey(const SDL_Keysym& key);
// The application command of a media key; 0 for any other key.
int AppCommandOfKey(SDL_Scancode scancode);
// The WM_APPCOMMAND lParam of a command given by a key.
inline LPARAM AppCommandParameter(int command)
{
    return static_cast<LPARAM>(static_cast<DWORD>(command & 0xFFF) << 16);
}

// Turns one keyboard or text event into the messages above (the key-state table has
// taken it already).
void PostKeyboardMessages(const SDL_Event& event);
// TranslateMessage's part: the WM_CHAR of a WM_KEYDOWN, posted to its window.
BOOL PostKeyCharacter(const MSG& message);
