#include "upnp/manager/NotificationQueue.h"

#include "platform/window/Messages.h"

#include <sched.h>

namespace NotificationQueueDetail {

void Wake(HWND window)
{
    PostMessageW(window, WM_USER, 0, 0);
}

void YieldEveryTenth(std::atomic<unsigned>& posts)
{
    if (++posts % 10 == 0)
        sched_yield();
}

bool MessageWaiting()
{
    MSG message{};
    return PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) != FALSE;
}

}
