/*
 * Checks that GetKeyState and GetAsyncKeyState follow the modifiers reported by SDL. Key events
 * are pushed with the modifiers they carry, and the tests compare the generic and the left and
 * right keys after pumping. One test takes messages one by one to show where the two functions
 * differ, and another changes SDL's modifiers behind the window's back and then gives it the
 * focus. The last uses the test setter alone, with no window.
 */
#include "platform/input/KeyState.h"
#include "platform/screen/ScreenTestHelpers.h"
#include "platform/screen/SdlWindowOf.h"

#include <SDL.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The high bit, 0x8000, means held. Both functions must agree for true, so false says only that at
// least one of them reports the key up; where both must be up, the tests combine the two values
// instead.
bool IsDown(int virtualKey)
{
    return (GetKeyState(virtualKey) & 0x8000) != 0 && (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

void PushKey(HWND window, Uint32 type, SDL_Scancode scancode, Uint16 modifiers)
{
    SDL_Event event{};
    event.type = type;
    event.key.windowID = SDL_GetWindowID(GetTopLevelSdlWindow(window));
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    // The key code comes from SDL's current layout, so a caller names just the physical key.
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

using KeyStateTest = OffscreenTest;

// Each key event carries the modifiers held: the table follows them, side by side.
TEST_F(KeyStateTest, KeyEventsOfTheWindowsKeepTheModifiers)
{
    TestWindow host(kHostStyle | WS_VISIBLE, RECT{0, 0, 640, 480}, nullptr);
    ASSERT_NE(GetTopLevelSdlWindow(host.Get()), nullptr);
    // The list is complete for the nine keys checked: a key missing from it must be up.
    struct Step {
        Uint32 type;
        SDL_Scancode key;
        Uint16 modifiers;
        std::vector<int> down;
    };
    // The fifth row is the hardest: A goes down with right Alt alone, though no event let go of
    // right Ctrl or left Alt or pressed right Alt. The table has to drop the first two and add the
    // third from the modifiers of that one event.
    const Step steps[] = {
        {SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, {VK_SHIFT, VK_LSHIFT}},
        {SDL_KEYDOWN, SDL_SCANCODE_RCTRL, KMOD_LSHIFT | KMOD_RCTRL, {VK_SHIFT, VK_LSHIFT, VK_CONTROL, VK_RCONTROL}},
        {SDL_KEYUP, SDL_SCANCODE_LSHIFT, KMOD_RCTRL, {VK_CONTROL, VK_RCONTROL}},
        {SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_RCTRL | KMOD_LALT, {VK_CONTROL, VK_RCONTROL, VK_MENU, VK_LMENU}},
        {SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_RALT, {VK_MENU, VK_RMENU}},
        {SDL_KEYUP, SDL_SCANCODE_A, KMOD_NONE, {}},
    };
    const int keys[] = {VK_SHIFT,    VK_CONTROL,  VK_MENU,  VK_LSHIFT, VK_RSHIFT,
                        VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU};
    for (const Step& step : steps) {
        PushKey(host.Get(), step.type, step.key, step.modifiers);
        PumpUntilQuiet();
        for (const int key : keys) {
            const bool expected = std::find(step.down.begin(), step.down.end(), key) != step.down.end();
            EXPECT_EQ(IsDown(key), expected) << "key " << key << " after " << SDL_GetScancodeName(step.key);
        }
    }
}

// A key message's handler sees the modifiers held with its key, while the asynchronous
// state is already the last event's.
TEST_F(KeyStateTest, AKeyMessageIsHandledWithTheModifiersOfItsKey)
{
    TestWindow host(kHostStyle | WS_VISIBLE, RECT{0, 0, 640, 480}, nullptr);
    // The four events are pushed with no pumping between them, so they are converted together and
    // the asynchronous state runs ahead of the messages still waiting.
    PushKey(host.Get(), SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    PushKey(host.Get(), SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT);
    PushKey(host.Get(), SDL_KEYUP, SDL_SCANCODE_LSHIFT, KMOD_NONE);
    PushKey(host.Get(), SDL_KEYUP, SDL_SCANCODE_A, KMOD_NONE);
    // Looking at the queue turns SDL's events into messages without taking one.
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
    // Shift's key-down is queued but not taken yet, so the synchronous state still has it up.
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    const struct {
        UINT message;
        WPARAM key;
        bool shift;
    } taken[] = {
        {WM_KEYDOWN, VK_SHIFT, true}, {WM_KEYDOWN, 'A', true}, {WM_KEYUP, VK_SHIFT, false}, {WM_KEYUP, 'A', false}};
    for (const auto& row : taken) {
        // Taking the message is what moves GetKeyState on; it needs no dispatch. The range from
        // WM_KEYDOWN to WM_KEYUP leaves other queued messages where they are.
        ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
        EXPECT_EQ(message.message, row.message);
        EXPECT_EQ(message.wParam, row.key);
        EXPECT_EQ((GetKeyState(VK_SHIFT) & 0x8000) != 0, row.shift) << row.key;
        EXPECT_EQ((GetKeyState(VK_LSHIFT) & 0x8000) != 0, row.shift) << row.key;
        // The last of the four events let go of Shift before the first message was taken, so this
        // is 0 even in the rows where GetKeyState has Shift down.
        EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0) << row.key;
    }
    // Clears out the messages that the range above passed over.
    PumpUntilQuiet();
}

// Keys let go or pressed while another program had the focus are as the keyboard has
// them once the window gains the focus again.
TEST_F(KeyStateTest, GainingTheFocusTakesTheKeyboardsModifiers)
{
    TestWindow host(kHostStyle | WS_VISIBLE, RECT{0, 0, 640, 480}, nullptr);
    PushKey(host.Get(), SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    PumpUntilQuiet();
    ASSERT_TRUE(IsDown(VK_LSHIFT));
    // SDL's own modifier state plays the keyboard here. It is set before the focus event is
    // pushed, so the new state is in place when the event is handled, and no key event tells of
    // the change.
    const auto gainFocus = [&](Uint16 modifiers) {
        SDL_SetModState(static_cast<SDL_Keymod>(modifiers));
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.windowID = SDL_GetWindowID(GetTopLevelSdlWindow(host.Get()));
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        SDL_PushEvent(&focus);
        PumpUntilQuiet();
    };
    // Left Shift was let go and right Ctrl pressed in the meantime.
    gainFocus(KMOD_RCTRL);
    EXPECT_FALSE(IsDown(VK_SHIFT));
    // IsDown would also be false if just one of the two states had let go, so the values are
    // joined to require that both have.
    EXPECT_FALSE((GetKeyState(VK_SHIFT) | GetAsyncKeyState(VK_SHIFT)) & 0x8000);
    EXPECT_TRUE(IsDown(VK_RCONTROL));
    EXPECT_TRUE(IsDown(VK_CONTROL));
    gainFocus(KMOD_NONE);
    EXPECT_FALSE((GetKeyState(VK_CONTROL) | GetAsyncKeyState(VK_CONTROL)) & 0x8000);
}

// Setting one side must show in the generic key too: right Shift makes VK_SHIFT read as held and
// leaves VK_CONTROL alone.
TEST(KeyStateSetterTest, TestsHoldKeysWithoutAWindow)
{
    SetKeyStateForTest(VK_RSHIFT, true);
    EXPECT_TRUE(IsDown(VK_SHIFT));
    EXPECT_FALSE(IsDown(VK_CONTROL));
    SetKeyStateForTest(VK_RSHIFT, false);
    EXPECT_FALSE(IsDown(VK_SHIFT));
    // Keys the table does not keep answer 0.
    SetKeyStateForTest('A', true);
    EXPECT_EQ(GetKeyState('A'), 0);
}

}
