#include "platform/screen/DisplayLoss.h"

#include "platform/kernel/Immortal.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"

#include <X11/Xlib.h>

#include <atomic>

namespace {

std::atomic<Display*> watched{nullptr};
std::atomic<bool> lost{false};
XIOErrorHandler previousHandler = nullptr;

HANDLE& LostEvent()
{
    static Immortal<HANDLE> event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return *event;
}

// Xlib calls this for every connection that breaks; only the watched one returns, to
// the exit handler below.
int OnIoError(Display* display)
{
    if (display != watched.load())
        return previousHandler != nullptr ? previousHandler(display) : 0;
    lost = true;
    SetEvent(LostEvent());
    return 0;
}

// Returning tells Xlib not to exit: the call that met the error returns, and every
// later call on the connection fails at once.
void OnIoErrorExit(Display*, void*)
{}

}

void WatchDisplayLoss(Display* display)
{
    LostEvent();
    watched = display;
    XSetIOErrorExitHandler(display, OnIoErrorExit, nullptr);
    previousHandler = XSetIOErrorHandler(OnIoError);
}

bool IsDisplayLost()
{
    return lost.load();
}

HANDLE DisplayLostEvent()
{
    return LostEvent();
}

HRESULT DisplayLostResult()
{
    return HRESULT_FROM_WIN32(ERROR_IO_DEVICE);
}
