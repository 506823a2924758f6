/*
 * Alternates between testing a condition, draining the thread's message queue and sleeping until a
 * message or the next look.
 */
#include "support/MessagePump.h"

#include "platform/window/Messages.h"

namespace test_support {

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit, std::chrono::milliseconds look)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The quit belongs to the loop this pump runs inside: hand it back and stop.
                PostQuitMessage(static_cast<int>(message.wParam));
                // Messages delivered earlier in this round may have met the condition, so it is
                // tested once more before the pump gives up its turn.
                return condition();
            }
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(look.count()),
                                  QS_POSTMESSAGE | QS_SENDMESSAGE | QS_TIMER);
    }
    return true;
}

} // namespace test_support
