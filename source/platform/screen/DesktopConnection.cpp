#include "platform/screen/DesktopConnection.h"

#include "platform/kernel/Immortal.h"
#include "platform/screen/DisplayLoss.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include <poll.h>

namespace {

XErrorHandler previousErrorHandler = nullptr;
// XA_WINDOW names Xlib's Atom, which the connection's own Atom hides inside its members.
constexpr XAtom kWindowType = XA_WINDOW;
std::atomic<Display*> ownDisplay{nullptr};

// Errors of this layer's connection come from other programs' windows going away
// during a transfer or a drag; the call that met one fails and nothing else happens.
int OnXError(Display* display, XErrorEvent* error)
{
    if (display == ownDisplay.load())
        return 0;
    return previousErrorHandler != nullptr ? previousErrorHandler(display, error) : 0;
}

bool VideoRunsOnX11()
{
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

struct OpenedConnection {
    std::once_flag once;
    DesktopConnection* connection = nullptr;
};

using Clock = std::chrono::steady_clock;

// The next event of the type on the window that match accepts, taken from the queue or
// read as it comes; events of the type that match refuses are dropped.
template <typename Match>
bool WaitForEvent(Display* display, Window window, int type, Match match, XEvent* event)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSelectionAnswerMilliseconds);
    for (;;) {
        while (XCheckTypedWindowEvent(display, window, type, event)) {
            if (match(*event))
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || IsDisplayLost())
            return false;
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        poll(&ready, 1, static_cast<int>(left));
    }
}

}

DesktopConnection* DesktopConnection::Get()
{
    static Immortal<OpenedConnection> opened;
    if (IsDisplayLost())
        return nullptr;
    // Once SDL's video runs on X11: before that the question is put again.
    if (!opened->connection && !VideoRunsOnX11())
        return nullptr;
    std::call_once(opened->once, [&] {
        ::Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        WatchCompanionConnection(display);
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        const ::Window window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly,
                                              CopyFromParent, CWEventMask, &attributes);
        ownDisplay = display;
        previousErrorHandler = XSetErrorHandler(OnXError);
        opened->connection = new DesktopConnection(display, window);
    });
    return opened->connection;
}

int DesktopConnection::Descriptor() const
{
    return ConnectionNumber(display_);
}

XAtom DesktopConnection::Atom(const char* name)
{
    std::lock_guard guard(lock_);
    return XInternAtom(display_, name, False);
}

bool DesktopConnection::HasWindowManager()
{
    std::lock_guard guard(lock_);
    const XAtom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    const auto checkWindowOf = [&](::Window window) -> ::Window {
        XAtom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        ::Window named = None;
        if (XGetWindowProperty(display_, window, check, 0, 1, False, kWindowType, &type, &format, &items, &after, &data)
                == Success
            && type == kWindowType && format == 32 && items == 1 && data != nullptr)
            named = *reinterpret_cast<::Window*>(data);
        if (data != nullptr)
            XFree(data);
        return named;
    };
    const ::Window named = checkWindowOf(DefaultRootWindow(display_));
    return named != None && checkWindowOf(named) == named;
}

XWindowId DesktopConnection::SelectionOwner(XAtom selection)
{
    std::lock_guard guard(lock_);
    return IsDisplayLost() ? None : XGetSelectionOwner(display_, selection);
}

std::optional<std::string> DesktopConnection::TakeProperty(XAtom property, std::size_t limit, XAtom* type)
{
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units; one more than the limit shows an excess.
    const long units = static_cast<long>(limit / 4 + 1);
    if (XGetWindowProperty(display_, window_, property, 0, units, True, AnyPropertyType, type, &format, &items, &after,
                           &data)
        != Success)
        return std::nullopt;
    const std::size_t itemSize = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    std::optional<std::string> bytes;
    if (after == 0 && items * (format == 32 ? 4 : itemSize) <= limit)
        bytes.emplace(reinterpret_cast<const char*>(data), items * itemSize);
    if (data != nullptr)
        XFree(data);
    if (after != 0)
        XDeleteProperty(display_, window_, property);
    return bytes;
}

std::optional<std::string> DesktopConnection::Read(XAtom selection, XAtom target, XTime time, std::size_t limit)
{
    std::lock_guard guard(lock_);
    if (IsDisplayLost() || XGetSelectionOwner(display_, selection) == None)
        return std::nullopt;
    const XAtom property = XInternAtom(display_, "LUMARO_TRANSFER", False);
    const XAtom incremental = XInternAtom(display_, "INCR", False);
    XDeleteProperty(display_, window_, property);
    // What an earlier transfer left (parts that came after it gave up) is no answer.
    XEvent stale;
    while (XCheckTypedWindowEvent(display_, window_, PropertyNotify, &stale)) {
    }
    XConvertSelection(display_, selection, target, property, window_, time);
    XFlush(display_);
    XEvent event;
    const bool answered = WaitForEvent(
        display_, window_, SelectionNotify,
        [&](const XEvent& notify) {
            return notify.xselection.selection == selection && notify.xselection.target == target;
        },
        &event);
    if (!answered || event.xselection.property == None)
        return std::nullopt;
    XAtom type = None;
    std::optional<std::string> bytes = TakeProperty(property, limit, &type);
    if (!bytes || type != incremental)
        return bytes;
    // In parts: each new value of the property is the next part, the empty one the end.
    // Deleting the property (above, and at each part) asks for the next one.
    std::string whole;
    for (;;) {
        XFlush(display_);
        const bool part = WaitForEvent(
            display_, window_, PropertyNotify,
            [&](const XEvent& notify) {
                return notify.xproperty.atom == property && notify.xproperty.state == PropertyNewValue;
            },
            &event);
        if (!part)
            return std::nullopt;
        const std::optional<std::string> piece = TakeProperty(property, limit - whole.size(), &type);
        if (!piece) {
            XFlush(display_);
            return std::nullopt;
        }
        // The news of a value already taken (the start's among them) finds none.
        if (type == None)
            continue;
        if (piece->empty())
            return whole;
        whole += *piece;
    }
}

std::vector<XAtom> DesktopConnection::Targets(XAtom selection, XTime time)
{
    constexpr std::size_t kMostTargets = 1024;
    const std::optional<std::string> list = Read(selection, Atom("TARGETS"), time, kMostTargets * 4);
    std::vector<XAtom> targets;
    if (list) {
        targets.resize(list->size() / sizeof(long));
        std::memcpy(targets.data(), list->data(), targets.size() * sizeof(long));
    }
    return targets;
}
