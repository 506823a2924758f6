#include "platform/input/KeyMessages.h"

#include "platform/input/KeyState.h"
#include "platform/screen/Focus.h"
#include "platform/screen/ScreenWindow.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"

#include <string>

namespace {

struct ScancodeKey {
    SDL_Scancode scancode;
    UINT key;
};

// The keys that do not depend on the layout.
constexpr ScancodeKey kFixedKeys[] = {
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_RETURN2, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_SPACE, 0x20},
    {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_PAGEDOWN, 0x22},
    {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_HOME, 0x24},
    {SDL_SCANCODE_LEFT, 0x25},
    {SDL_SCANCODE_UP, 0x26},
    {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_DOWN, 0x28},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C},
    {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_DELETE, 0x2E},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_LCTRL, VK_CONTROL},
    {SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_LALT, VK_MENU},
    {SDL_SCANCODE_RALT, VK_MENU},
    {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
    {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_MINUS, 0x6D},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
};

// The number pad 1..9, 0 and the point: digits with NumLock, the cursor keys without.
struct PadKey {
    SDL_Scancode scancode;
    UINT withNumLock;
    UINT withoutNumLock;
};

constexpr PadKey kPadKeys[] = {
    {SDL_SCANCODE_KP_1, 0x61, 0x23}, {SDL_SCANCODE_KP_2, 0x62, 0x28},      {SDL_SCANCODE_KP_3, 0x63, 0x22},
    {SDL_SCANCODE_KP_4, 0x64, 0x25}, {SDL_SCANCODE_KP_5, 0x65, 0x0C},      {SDL_SCANCODE_KP_6, 0x66, 0x27},
    {SDL_SCANCODE_KP_7, 0x67, 0x24}, {SDL_SCANCODE_KP_8, 0x68, 0x26},      {SDL_SCANCODE_KP_9, 0x69, 0x21},
    {SDL_SCANCODE_KP_0, 0x60, 0x2D}, {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x2E},
};

struct MediaKey {
    SDL_Scancode scancode;
    int command;
};

constexpr MediaKey kMediaKeys[] = {
    {SDL_SCANCODE_AUDIOPLAY, APPCOMMAND_MEDIA_PLAY_PAUSE},
    {SDL_SCANCODE_AUDIOSTOP, APPCOMMAND_MEDIA_STOP},
    {SDL_SCANCODE_AUDIONEXT, APPCOMMAND_MEDIA_NEXTTRACK},
    {SDL_SCANCODE_AUDIOPREV, APPCOMMAND_MEDIA_PREVIOUSTRACK},
    {SDL_SCANCODE_AUDIOREWIND, APPCOMMAND_MEDIA_REWIND},
    {SDL_SCANCODE_AUDIOFASTFORWARD, APPCOMMAND_MEDIA_FAST_FORWARD},
    {SDL_SCANCODE_VOLUMEUP, APPCOMMAND_VOLUME_UP},
    {SDL_SCANCODE_VOLUMEDOWN, APPCOMMAND_VOLUME_DOWN},
    {SDL_SCANCODE_AUDIOMUTE, APPCOMMAND_VOLUME_MUTE},
    {SDL_SCANCODE_MUTE, APPCOMMAND_VOLUME_MUTE},
    {SDL_SCANCODE_AC_BACK, APPCOMMAND_BROWSER_BACKWARD},
    {SDL_SCANCODE_AC_FORWARD, APPCOMMAND_BROWSER_FORWARD},
    {SDL_SCANCODE_AC_HOME, APPCOMMAND_BROWSER_HOME},
    {SDL_SCANCODE_AC_SEARCH, APPCOMMAND_BROWSER_SEARCH},
    {SDL_SCANCODE_AC_REFRESH, APPCOMMAND_BROWSER_REFRESH},
    {SDL_SCANCODE_AC_STOP, APPCOMMAND_BROWSER_STOP},
    {SDL_SCANCODE_AC_BOOKMARKS, APPCOMMAND_BROWSER_FAVORITES},
    {SDL_SCANCODE_MAIL, APPCOMMAND_LAUNCH_MAIL},
    {SDL_SCANCODE_MEDIASELECT, APPCOMMAND_LAUNCH_MEDIA_SELECT},
};

// Key messages go where Windows sends them: the window with the focus, else the
// window the event came from.
HWND TargetWindow(Uint32 sdlWindowId)
{
    const HWND focus = GetFocus();
    return focus != nullptr ? focus : FindWindowOfSdlWindow(sdlWindowId);
}

LPARAM KeyParameter(const SDL_KeyboardEvent& key, bool altDown)
{
    DWORD value = 1 | (static_cast<DWORD>(key.keysym.scancode & 0xFF) << 16);
    if (altDown)
        value |= 1u << 29;
    if (key.repeat != 0 || key.state == SDL_RELEASED)
        value |= 1u << 30;
    if (key.state == SDL_RELEASED)
        value |= 1u << 31;
    return static_cast<LPARAM>(value);
}

void PostKey(const SDL_KeyboardEvent& key)
{
    const HWND target = TargetWindow(key.windowID);
    if (target == nullptr)
        return;
    const bool down = key.state == SDL_PRESSED;
    if (const int command = AppCommandOfKey(key.keysym.scancode); command != 0) {
        if (down)
            PostMessageW(target, WM_APPCOMMAND, reinterpret_cast<WPARAM>(target), AppCommandParameter(command));
        return;
    }
    const UINT virtualKey = VirtualKeyOfKey(key.keysym);
    if (virtualKey == 0)
        return;
    const bool altDown = (key.keysym.mod & KMOD_ALT) != 0;
    if (virtualKey == VK_TAB && altDown) {
        if (down)
            PostMessageW(target, WM_ALT_TAB, 0, 0);
        return;
    }
    const bool system = altDown || virtualKey == VK_F10;
    const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    PostMessageW(target, message, virtualKey, KeyParameter(key, altDown));
}

void PostText(const SDL_TextInputEvent& text)
{
    // Left Alt with a letter is a system key, not text (the right Alt may be AltGr).
    const HWND target = TargetWindow(text.windowID);
    if (target == nullptr || (GetAsyncKeyState(VK_LMENU) & 0x8000) != 0)
        return;
    for (const wchar_t character : Utf8ToWide(text.text)) {
        if (static_cast<DWORD>(character) > 0xFFFF) {
            const DWORD value = static_cast<DWORD>(character) - 0x10000;
            PostMessageW(target, WM_CHAR, 0xD800 + (value >> 10), 1);
            PostMessageW(target, WM_CHAR, 0xDC00 + (value & 0x3FF), 1);
        } else {
            PostMessageW(target, WM_CHAR, static_cast<WPARAM>(character), 1);
        }
    }
}

}

UINT VirtualKeyOfKey(const SDL_Keysym& key)
{
    if (key.sym >= SDLK_a && key.sym <= SDLK_z)
        return static_cast<UINT>('A' + (key.sym - SDLK_a));
    if (key.sym >= SDLK_0 && key.sym <= SDLK_9)
        return static_cast<UINT>('0' + (key.sym - SDLK_0));
    if (key.scancode >= SDL_SCANCODE_F1 && key.scancode <= SDL_SCANCODE_F12)
        return 0x70 + static_cast<UINT>(key.scancode - SDL_SCANCODE_F1);
    if (key.scancode >= SDL_SCANCODE_F13 && key.scancode <= SDL_SCANCODE_F24)
        return 0x7C + static_cast<UINT>(key.scancode - SDL_SCANCODE_F13);
    for (const PadKey& pad : kPadKeys) {
        if (pad.scancode == key.scancode)
            return (key.mod & KMOD_NUM) != 0 ? pad.withNumLock : pad.withoutNumLock;
    }
    for (const ScancodeKey& fixed : kFixedKeys) {
        if (fixed.scancode == key.scancode)
            return fixed.key;
    }
    return 0;
}

int AppCommandOfKey(SDL_Scancode scancode)
{
    for (const MediaKey& media : kMediaKeys) {
        if (media.scancode == scancode)
            return media.command;
    }
    return 0;
}

void PostKeyboardMessages(const SDL_Event& event)
{
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
        PostKey(event.key);
    else if (event.type == SDL_TEXTINPUT)
        PostText(event.text);
}

BOOL PostKeyCharacter(const MSG& message)
{
    if (message.message != WM_KEYDOWN)
        return FALSE;
    WPARAM character = 0;
    switch (message.wParam) {
    case VK_RETURN:
    case VK_BACK:
    case VK_TAB:
    case VK_ESCAPE:
        character = message.wParam;
        break;
    default:
        // Ctrl+A..Z give the control characters 1..26; their text never comes from SDL.
        if (message.wParam >= 'A' && message.wParam <= 'Z' && (GetKeyState(VK_CONTROL) & 0x8000) != 0)
            character = message.wParam - 'A' + 1;
        break;
    }
    if (character == 0)
        return FALSE;
    return PostMessageW(message.hwnd, WM_CHAR, character, message.lParam);
}
