#include "platform/input/KeyState.h"

#include "platform/input/KeyMessages.h"
#include "platform/screen/KeyboardEvents.h"
#include "platform/window/KeyTranslation.h"

#include <array>
#include <atomic>

namespace {

constexpr int kFirstSideKey = VK_LSHIFT;
constexpr int kSideKeys = VK_RMENU - VK_LSHIFT + 1;
constexpr auto kDown = static_cast<SHORT>(0x8000);

std::array<std::atomic<bool>, kSideKeys> sideKeys{};

void SetSideKey(int virtualKey, bool down)
{
    if (virtualKey >= kFirstSideKey && virtualKey < kFirstSideKey + kSideKeys)
        sideKeys[static_cast<std::size_t>(virtualKey - kFirstSideKey)] = down;
}

bool IsSideKeyDown(int virtualKey)
{
    return sideKeys[static_cast<std::size_t>(virtualKey - kFirstSideKey)];
}

// The modifier state travels with every key event, so a key let go while another
// window had the focus is up again at the next event. The state is current before
// the event's messages are posted.
void TakeKeyboardEvent(const SDL_Event& event)
{
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) {
        PostKeyboardMessages(event);
        return;
    }
    const Uint16 modifiers = event.key.keysym.mod;
    SetSideKey(VK_LSHIFT, (modifiers & KMOD_LSHIFT) != 0);
    SetSideKey(VK_RSHIFT, (modifiers & KMOD_RSHIFT) != 0);
    SetSideKey(VK_LCONTROL, (modifiers & KMOD_LCTRL) != 0);
    SetSideKey(VK_RCONTROL, (modifiers & KMOD_RCTRL) != 0);
    SetSideKey(VK_LMENU, (modifiers & KMOD_LALT) != 0);
    SetSideKey(VK_RMENU, (modifiers & KMOD_RALT) != 0);
    PostKeyboardMessages(event);
}

[[maybe_unused]] const bool sinkInstalled =
    (SetKeyboardEventSink(TakeKeyboardEvent), SetKeyCharacterTranslator(PostKeyCharacter), true);
}

SHORT GetKeyState(int virtualKey)
{
    switch (virtualKey) {
    case VK_SHIFT:
        return IsSideKeyDown(VK_LSHIFT) || IsSideKeyDown(VK_RSHIFT) ? kDown : 0;
    case VK_CONTROL:
        return IsSideKeyDown(VK_LCONTROL) || IsSideKeyDown(VK_RCONTROL) ? kDown : 0;
    case VK_MENU:
        return IsSideKeyDown(VK_LMENU) || IsSideKeyDown(VK_RMENU) ? kDown : 0;
    default:
        return virtualKey >= kFirstSideKey && virtualKey < kFirstSideKey + kSideKeys && IsSideKeyDown(virtualKey)
            ? kDown
            : 0;
    }
}

SHORT GetAsyncKeyState(int virtualKey)
{
    return GetKeyState(virtualKey);
}

void SetKeyStateForTest(int virtualKey, bool down)
{
    SetSideKey(virtualKey, down);
}
