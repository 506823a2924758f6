#include "platform/input/KeyState.h"

#include "platform/input/KeyMessages.h"
#include "platform/screen/KeyboardEvents.h"
#include "platform/window/KeyTranslation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>

namespace {

constexpr int kFirstSideKey = VK_LSHIFT;
constexpr int kSideKeys = VK_RMENU - VK_LSHIFT + 1;
constexpr auto kDown = static_cast<SHORT>(0x8000);
// Key events whose messages no thread takes are forgotten beyond this many.
constexpr std::size_t kMostPendingKeyEvents = 64;

using SideKeys = std::array<std::atomic<bool>, kSideKeys>;

// As SDL's key events last told (GetAsyncKeyState), and as the key messages taken so far
// were made (GetKeyState).
SideKeys eventKeys{};
SideKeys messageKeys{};

// The key events whose messages are still queued: the key and the modifiers held with it.
struct PendingKeyEvent {
    SDL_Scancode scancode;
    bool pressed;
    Uint16 modifiers;
};
std::mutex pendingLock;
std::deque<PendingKeyEvent> pendingKeyEvents;

void SetSideKey(SideKeys& keys, int virtualKey, bool down)
{
    if (virtualKey >= kFirstSideKey && virtualKey < kFirstSideKey + kSideKeys)
        keys[static_cast<std::size_t>(virtualKey - kFirstSideKey)] = down;
}

bool IsSideKeyDown(const SideKeys& keys, int virtualKey)
{
    return keys[static_cast<std::size_t>(virtualKey - kFirstSideKey)];
}

void SetModifiers(SideKeys& keys, Uint16 modifiers)
{
    SetSideKey(keys, VK_LSHIFT, (modifiers & KMOD_LSHIFT) != 0);
    SetSideKey(keys, VK_RSHIFT, (modifiers & KMOD_RSHIFT) != 0);
    SetSideKey(keys, VK_LCONTROL, (modifiers & KMOD_LCTRL) != 0);
    SetSideKey(keys, VK_RCONTROL, (modifiers & KMOD_RCTRL) != 0);
    SetSideKey(keys, VK_LMENU, (modifiers & KMOD_LALT) != 0);
    SetSideKey(keys, VK_RMENU, (modifiers & KMOD_RALT) != 0);
}

SHORT StateOf(const SideKeys& keys, int virtualKey)
{
    switch (virtualKey) {
    case VK_SHIFT:
        return IsSideKeyDown(keys, VK_LSHIFT) || IsSideKeyDown(keys, VK_RSHIFT) ? kDown : 0;
    case VK_CONTROL:
        return IsSideKeyDown(keys, VK_LCONTROL) || IsSideKeyDown(keys, VK_RCONTROL) ? kDown : 0;
    case VK_MENU:
        return IsSideKeyDown(keys, VK_LMENU) || IsSideKeyDown(keys, VK_RMENU) ? kDown : 0;
    default:
        return virtualKey >= kFirstSideKey && virtualKey < kFirstSideKey + kSideKeys && IsSideKeyDown(keys, virtualKey)
            ? kDown
            : 0;
    }
}

// The modifier state travels with every key event, so a key let go while another
// window had the focus is up again at the next event; gaining the focus brings both
// states to the keyboard's. The event state is current before the event's messages are
// posted; the message state follows when they are taken.
void TakeKeyboardEvent(const SDL_Event& event)
{
    if (event.type == SDL_WINDOWEVENT) {
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            const auto modifiers = static_cast<Uint16>(SDL_GetModState());
            SetModifiers(eventKeys, modifiers);
            SetModifiers(messageKeys, modifiers);
            std::lock_guard hold(pendingLock);
            pendingKeyEvents.clear();
        }
        return;
    }
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        SetModifiers(eventKeys, event.key.keysym.mod);
        std::lock_guard hold(pendingLock);
        if (pendingKeyEvents.size() == kMostPendingKeyEvents)
            pendingKeyEvents.pop_front();
        pendingKeyEvents.push_back({event.key.keysym.scancode, event.key.state == SDL_PRESSED, event.key.keysym.mod});
    }
    PostKeyboardMessages(event);
}

// A key message taken from the queue: the modifiers of the event it was made of become
// the message state, and that event and the ones before it are done with. A message no
// pending event made (posted by a program part) leaves the state as it is.
void TakeKeyMessage(const MSG& message)
{
    const auto scancode = static_cast<int>((static_cast<DWORD>(message.lParam) >> 16) & 0xFF);
    const bool pressed = (static_cast<DWORD>(message.lParam) & 0x80000000u) == 0;
    std::lock_guard hold(pendingLock);
    const auto made = std::find_if(pendingKeyEvents.begin(), pendingKeyEvents.end(), [&](const PendingKeyEvent& key) {
        return (static_cast<int>(key.scancode) & 0xFF) == scancode && key.pressed == pressed;
    });
    if (made == pendingKeyEvents.end())
        return;
    SetModifiers(messageKeys, made->modifiers);
    pendingKeyEvents.erase(pendingKeyEvents.begin(), made + 1);
}

[[maybe_unused]] const bool sinkInstalled =
    (SetKeyboardEventSink(TakeKeyboardEvent), SetKeyCharacterTranslator(PostKeyCharacter),
     SetKeyMessageObserver(TakeKeyMessage), true);
}

SHORT GetKeyState(int virtualKey)
{
    return StateOf(messageKeys, virtualKey);
}

SHORT GetAsyncKeyState(int virtualKey)
{
    return StateOf(eventKeys, virtualKey);
}

void SetKeyStateForTest(int virtualKey, bool down)
{
    SetSideKey(eventKeys, virtualKey, down);
    SetSideKey(messageKeys, virtualKey, down);
}
