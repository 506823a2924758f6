/*
 * Pushes made-up SDL key and text events at an offscreen window and checks which window messages
 * come out. The first test sends one key event at a time, pumps until nothing is left and compares
 * the recorded messages as lines of text. The second does the same with text events, then calls
 * TranslateMessage directly to see which key-downs turn into WM_CHAR. The key state outlives a
 * single window, so both tests let go of the modifiers they held before they end.
 */
#include "platform/input/KeyMessages.h"
#include "platform/input/KeyState.h"
#include "platform/screen/ScreenTestHelpers.h"
#include "platform/screen/SdlWindowOf.h"
#include "platform/window/Messages.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The kinds the first test records. WM_CHAR is among them although no row expects it, so a key
// event that also produced a character would add a line and fail the comparison.
const std::vector<UINT> kKeyMessages = {WM_KEYDOWN, WM_KEYUP,      WM_SYSKEYDOWN, WM_SYSKEYUP,
                                        WM_CHAR,    WM_APPCOMMAND, WM_ALT_TAB};

// SDL addresses window events by id, so the handle is taken to its top-level SDL window first. The
// tests assert that this window exists before they push events.
Uint32 WindowIdOf(HWND window)
{
    return SDL_GetWindowID(GetTopLevelSdlWindow(window));
}

// The modifiers travel inside the event, so a row can state what is held without sending key
// events for Shift or Alt first. SDL_PushEvent copies the event into its queue, which lets the
// local go out of scope.
void PushKey(HWND window, Uint32 type, SDL_Scancode scancode, SDL_Keycode key, Uint16 modifiers)
{
    SDL_Event event{};
    event.type = type;
    event.key.windowID = WindowIdOf(window);
    // SDL tells press from release both in the type and in this field; they are kept in agreement
    // so that code reading either one gets the same answer.
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

// What reached the window, as "message wParam" with the message in hex.
std::vector<std::string> Seen(const std::vector<SeenMessage>& seen)
{
    std::vector<std::string> lines;
    for (const SeenMessage& message : seen)
        lines.push_back(std::to_string(message.message) + " " + std::to_string(message.wParam));
    return lines;
}

// Must format exactly as Seen does, since the two are compared as strings. Both numbers are
// decimal: Line(WM_KEYDOWN, 0x26) is "256 38".
std::string Line(UINT message, WPARAM wParam)
{
    return std::to_string(message) + " " + std::to_string(wParam);
}

using KeyMessagesTest = OffscreenTest;

TEST_F(KeyMessagesTest, KeyEventsBecomeTheKeyboardsMessages)
{
    // One event and the lines it must leave. An empty list means that none of the recorded kinds
    // may arrive.
    struct Case {
        const char* what;
        Uint32 type;
        SDL_Scancode scancode;
        SDL_Keycode key;
        Uint16 modifiers;
        std::vector<std::string> expected;
    };
    const WPARAM playPause = APPCOMMAND_MEDIA_PLAY_PAUSE;
    // The rows run in order against one window. The two pad rows differ only in KMOD_NUM: the same
    // key 7 gives 0x67, the pad's digit, with it and 0x24, Home, without it.
    const Case cases[] = {
        {"Up", SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, {Line(WM_KEYDOWN, 0x26)}},
        {"Up let go", SDL_KEYUP, SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, {Line(WM_KEYUP, 0x26)}},
        // Letters follow the layout: the key labelled A on a French keyboard sits where Q is.
        {"a letter by its key code", SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_a, KMOD_NONE, {Line(WM_KEYDOWN, 'A')}},
        {"a digit", SDL_KEYDOWN, SDL_SCANCODE_3, SDLK_3, KMOD_NONE, {Line(WM_KEYDOWN, '3')}},
        {"F5 with Shift and Ctrl",
         SDL_KEYDOWN,
         SDL_SCANCODE_F5,
         SDLK_F5,
         KMOD_LSHIFT | KMOD_LCTRL,
         {Line(WM_KEYDOWN, 0x74)}},
        {"F10 alone is a system key",
         SDL_KEYDOWN,
         SDL_SCANCODE_F10,
         SDLK_F10,
         KMOD_NONE,
         {Line(WM_SYSKEYDOWN, VK_F10)}},
        {"Alt makes system keys", SDL_KEYDOWN, SDL_SCANCODE_X, SDLK_x, KMOD_LALT, {Line(WM_SYSKEYDOWN, 'X')}},
        {"and lets go as one", SDL_KEYUP, SDL_SCANCODE_X, SDLK_x, KMOD_LALT, {Line(WM_SYSKEYUP, 'X')}},
        {"the pad with NumLock", SDL_KEYDOWN, SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, {Line(WM_KEYDOWN, 0x67)}},
        {"the pad without NumLock", SDL_KEYDOWN, SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NONE, {Line(WM_KEYDOWN, 0x24)}},
        {"Enter on the pad",
         SDL_KEYDOWN,
         SDL_SCANCODE_KP_ENTER,
         SDLK_KP_ENTER,
         KMOD_NONE,
         {Line(WM_KEYDOWN, VK_RETURN)}},
        {"play/pause is an application command only",
         SDL_KEYDOWN,
         SDL_SCANCODE_AUDIOPLAY,
         SDLK_AUDIOPLAY,
         KMOD_NONE,
         {Line(WM_APPCOMMAND, 0)}},
        {"and gives nothing when let go", SDL_KEYUP, SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY, KMOD_NONE, {}},
        {"Alt+Tab is told and not delivered",
         SDL_KEYDOWN,
         SDL_SCANCODE_TAB,
         SDLK_TAB,
         KMOD_LALT,
         {Line(WM_ALT_TAB, 0)}},
        {"a key without a virtual key", SDL_KEYDOWN, SDL_SCANCODE_INTERNATIONAL1, SDLK_UNKNOWN, KMOD_NONE, {}},
    };
    std::vector<SeenMessage> seen;
    // Declared after the vector it records into, so the window is destroyed first and cannot write
    // to a dead vector.
    TestWindow host(kHostStyle | WS_VISIBLE, RECT{0, 0, 640, 480}, nullptr, Recorder(&seen, kKeyMessages));
    ASSERT_NE(GetTopLevelSdlWindow(host.Get()), nullptr);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        seen.clear();
        PushKey(host.Get(), test.type, test.scancode, test.key, test.modifiers);
        // The pushed event becomes window messages while the queue is pumped, so the comparison
        // has to come after this.
        PumpUntilQuiet();
        std::vector<std::string> lines = Seen(seen);
        // The application command's window handle is in wParam: only its command counts.
        if (!seen.empty() && seen[0].message == WM_APPCOMMAND) {
            EXPECT_EQ(seen[0].wParam, reinterpret_cast<WPARAM>(host.Get()));
            // The high word of lParam holds the command in its low twelve bits and the input
            // device above them. Shifting by 16 and masking with 0xFFF drops the device:
            // 0x000E0000 gives 14, play/pause.
            EXPECT_EQ((static_cast<DWORD>(seen[0].lParam) >> 16) & 0xFFF, playPause);
            // The handle has just been checked and differs between runs, so it is replaced by the
            // 0 that the table's row uses.
            lines[0] = Line(WM_APPCOMMAND, 0);
        }
        EXPECT_EQ(lines, test.expected);
    }
    // Ends with Alt let go and no modifier held, so a later test in the same process starts from
    // released keys.
    PushKey(host.Get(), SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE);
    PumpUntilQuiet();
}

TEST_F(KeyMessagesTest, TextAndTranslatedKeysBecomeCharacters)
{
    std::vector<SeenMessage> seen;
    TestWindow host(kHostStyle | WS_VISIBLE, RECT{0, 0, 640, 480}, nullptr, Recorder(&seen, {WM_CHAR}));
    ASSERT_NE(GetTopLevelSdlWindow(host.Get()), nullptr);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = WindowIdOf(host.Get());
    // The event holds its text in a small fixed array, so the string has to stay short.
    std::strcpy(text.text.text, "\xC3\xA9#\xF0\x9F\x8E\xB5");
    SDL_PushEvent(&text);
    PumpUntilQuiet();
    // One WM_CHAR carries one UTF-16 unit, so a character above 0xFFFF takes two. 0xD83C and
    // 0xDFB5 are such a surrogate pair: 0x3C * 0x400 + 0x3B5 + 0x10000 is 0x1F3B5.
    EXPECT_EQ(Seen(seen),
              (std::vector<std::string>{Line(WM_CHAR, 0xE9), Line(WM_CHAR, '#'), Line(WM_CHAR, 0xD83C),
                                        Line(WM_CHAR, 0xDFB5)}));
    // With the left Alt held the text is a system key's.
    seen.clear();
    // A text event has no modifier field, so Alt is set in the key table instead. It stays held
    // until the pump has run, because that is when the text is handled.
    SetKeyStateForTest(VK_LMENU, true);
    SDL_PushEvent(&text);
    PumpUntilQuiet();
    SetKeyStateForTest(VK_LMENU, false);
    EXPECT_TRUE(seen.empty());

    struct Case {
        WPARAM key;
        bool control;
        std::vector<std::string> expected;
    };
    // Control with a letter gives the letter's place in the alphabet: 'C' - 'A' + 1 is 3 and 'Z'
    // gives 26. Control with 0x26, the Up key, gives no character.
    const Case cases[] = {
        {VK_RETURN, false, {Line(WM_CHAR, 13)}},
        {VK_BACK, false, {Line(WM_CHAR, 8)}},
        {VK_TAB, false, {Line(WM_CHAR, 9)}},
        {VK_ESCAPE, false, {Line(WM_CHAR, 27)}},
        {'C', true, {Line(WM_CHAR, 3)}},
        {'Z', true, {Line(WM_CHAR, 26)}},
        // Plain letters come as text from SDL, not from the key.
        {'C', false, {}},
        {0x26, true, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.key);
        seen.clear();
        SetKeyStateForTest(VK_LCONTROL, test.control);
        const MSG key{host.Get(), WM_KEYDOWN, test.key, 1, 0, {}};
        // The return value has to agree with the effect: true exactly for the rows that expect a
        // character. The key message is built by hand and never queued, so the pump below delivers
        // just what TranslateMessage posted.
        EXPECT_EQ(TranslateMessage(&key) != FALSE, !test.expected.empty());
        PumpUntilQuiet();
        EXPECT_EQ(Seen(seen), test.expected);
    }
    // The last row leaves Control held.
    SetKeyStateForTest(VK_LCONTROL, false);
}

}
