#include "platform/screen/DisplayLoss.h"

#include "platform/kernel/Immortal.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

#include <poll.h>

namespace {

std::atomic<Display*> watched{nullptr};
std::atomic<Display*> companion{nullptr};
// The watched connection's socket, which the layer only polls.
std::atomic<int> connection{-1};
std::atomic<bool> lost{false};
XIOErrorHandler previousHandler = nullptr;

HANDLE& LostEvent()
{
    static Immortal<HANDLE> event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return *event;
}

void NoteLoss()
{
    if (!lost.exchange(true))
        SetEvent(LostEvent());
}

// Xlib calls this for every connection that breaks; only the watched ones return, to
// the exit handler below.
int OnIoError(Display* display)
{
    if (display != watched.load() && display != companion.load())
        return previousHandler != nullptr ? previousHandler(display) : 0;
    NoteLoss();
    return 0;
}

// Returning tells Xlib not to exit: the call that met the error returns, and every
// later call on the connection fails at once.
void OnIoErrorExit(Display*, void*)
{}

// Once, for both connections.
void InstallIoErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = XSetIOErrorHandler(OnIoError); });
}

}

void WatchDisplayLoss(Display* display)
{
    LostEvent();
    watched = display;
    connection = ConnectionNumber(display);
    XSetIOErrorExitHandler(display, OnIoErrorExit, nullptr);
    InstallIoErrorHandler();
}

void WatchCompanionConnection(Display* display)
{
    LostEvent();
    companion = display;
    XSetIOErrorExitHandler(display, OnIoErrorExit, nullptr);
    InstallIoErrorHandler();
}

bool IsDisplayLost()
{
    if (lost.load())
        return true;
    // The server's end of the socket closes when it goes, before any Xlib call here
    // meets the loss; the drawing layer's own connection to it breaks as well.
    const int socket = connection.load();
    pollfd check{socket, POLLRDHUP, 0};
    if (socket < 0 || poll(&check, 1, 0) != 1 || (check.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0)
        return false;
    NoteLoss();
    return true;
}

HANDLE DisplayLostEvent()
{
    return LostEvent();
}

HRESULT DisplayLostResult()
{
    return HRESULT_FROM_WIN32(ERROR_IO_DEVICE);
}
