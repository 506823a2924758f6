/*
 * Carries drags from other desktop programs to this program's drop targets by the XDND protocol.
 * OfferDesktopDrags names the layer's hidden window as proxy for an SDL window, which brings the
 * drag messages to the layer's own connection. PumpDesktopDrags reads them there and hands them to
 * the handlers, which share the one drag in CurrentDrag. An enter creates that drag, positions
 * move it over drop targets and answer the source, and a leave or drop ends it.
 */
#include "platform/screen/DesktopDrags.h"

#include "platform/kernel/Thread.h"
#include "platform/screen/DesktopConnection.h"
#include "platform/screen/DesktopDragData.h"
#include "platform/screen/DisplayLoss.h"
#include "platform/screen/ScreenWindow.h"
#include "platform/screen/VideoSession.h"
#include "platform/shell/DropTargets.h"
#include "platform/window/WindowGeometry.h"
#include "platform/window/WindowTable.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr long kDragVersion = 5;
// What a drag from the desktop lets a drop do; the target keeps what it takes.
constexpr DWORD kDesktopDragEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

// The drag over one of the windows, from its XdndEnter to its XdndLeave or XdndDrop.
struct DesktopDrag {
    // Identifies the drag: positions, leaves and drops from another source are ignored.
    Window source = None;
    // The top-level window the messages name, SDL's window.
    Window target = None;
    std::vector<XAtom> types;
    ComPtr<IDataObject> data;
    // The drop target the pointer is over, and what it left at the last move.
    ComPtr<IDropTarget> dropTarget;
    // Decides at the drop between Drop and DragLeave.
    DWORD effect = DROPEFFECT_NONE;
    POINTL point{};
};

std::optional<DesktopDrag>& CurrentDrag()
{
    static std::optional<DesktopDrag> drag;
    return drag;
}

// The window record whose SDL window is the X window; null when none of this thread's is.
std::shared_ptr<WindowRecord> TopLevelOfXWindow(Window xWindow)
{
    for (const std::shared_ptr<WindowRecord>& window : WindowsOfThread(GetCurrentThreadId())) {
        if (!window->screen)
            continue;
        SDL_SysWMinfo info;
        // SDL reads the version to learn which layout of the structure the caller was built with,
        // so it must be set before the call.
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window->screen->Window(), &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11
            && info.info.x11.window == xWindow)
            return window;
    }
    return nullptr;
}

// XDND takes one action, so a mask is reduced in the order copy, move, link: copy and move
// together answer copy.
Atom ActionOf(DesktopConnection& connection, DWORD effect)
{
    if (effect & DROPEFFECT_COPY)
        return connection.Atom("XdndActionCopy");
    if (effect & DROPEFFECT_MOVE)
        return connection.Atom("XdndActionMove");
    if (effect & DROPEFFECT_LINK)
        return connection.Atom("XdndActionLink");
    return None;
}

void SendToSource(DesktopConnection& connection, const DesktopDrag& drag, const char* message, long flags, Atom action)
{
    XEvent event{};
    XClientMessageEvent& answer = event.xclient;
    answer.type = ClientMessage;
    answer.display = connection.Display();
    answer.window = drag.source;
    answer.message_type = connection.Atom(message);
    answer.format = 32;
    answer.data.l[0] = static_cast<long>(drag.target);
    answer.data.l[1] = flags;
    // The action is the last field of a status and the third of a finish.
    answer.data.l[std::string_view(message) == "XdndFinished" ? 2 : 4] = static_cast<long>(action);
    XSendEvent(connection.Display(), drag.source, False, NoEventMask, &event);
    // Xlib buffers requests; without the flush the source could wait for its answer.
    XFlush(connection.Display());
}

// The types a drag names: up to three in the message, else the source's list.
std::vector<XAtom> DragTypes(DesktopConnection& connection, const XClientMessageEvent& enter)
{
    std::vector<XAtom> types;
    // Bit 0 is set when the source has more than three types and keeps them in its XdndTypeList
    // property.
    if ((enter.data.l[1] & 1) == 0) {
        for (int i = 2; i < 5; ++i) {
            if (enter.data.l[i] != None)
                types.push_back(static_cast<XAtom>(enter.data.l[i]));
        }
        return types;
    }
    // Counted in 32-bit units, one per atom, so a longer list is cut at 256 types.
    constexpr long kMostTypes = 256;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* list = nullptr;
    if (XGetWindowProperty(connection.Display(), static_cast<Window>(enter.data.l[0]), connection.Atom("XdndTypeList"),
                           0, kMostTypes, False, XA_ATOM, &type, &format, &items, &after, &list)
            == Success
        && type == XA_ATOM && format == 32) {
        // Xlib hands out format-32 items as longs, the size of an Atom, so the list can be read in
        // place.
        const auto* atoms = reinterpret_cast<const Atom*>(list);
        types.assign(atoms, atoms + items);
    }
    if (list != nullptr)
        XFree(list);
    return types;
}

// Tells the target before letting go of it, and clears the effect so that an old acceptance cannot
// lead to a drop.
void LeaveTarget(DesktopDrag& drag)
{
    if (drag.dropTarget)
        drag.dropTarget->DragLeave();
    drag.dropTarget = nullptr;
    drag.effect = DROPEFFECT_NONE;
}

void OnEnter(DesktopConnection& connection, const XClientMessageEvent& enter)
{
    // A source may vanish without a leave, so a new enter first ends the drag still kept.
    if (CurrentDrag())
        LeaveTarget(*CurrentDrag());
    CurrentDrag().reset();
    // The top byte carries the protocol version: 0x05000001 means version 5 with the type list in
    // a property.
    const long version = (enter.data.l[1] >> 24) & 0xFF;
    if (version > kDragVersion || !TopLevelOfXWindow(enter.window))
        return;
    DesktopDrag drag;
    drag.source = static_cast<Window>(enter.data.l[0]);
    drag.target = enter.window;
    drag.types = DragTypes(connection, enter);
    drag.data = CreateDesktopDragData(connection, drag.types);
    // Without a data object no drag is kept, and the messages that follow find none and are
    // ignored.
    if (drag.data)
        CurrentDrag() = std::move(drag);
}

// The drop target under the pointer gets DragEnter or DragOver (DragLeave for the one
// it left), and the source hears what it left.
void OnPosition(DesktopConnection& connection, const XClientMessageEvent& position, DWORD keyState)
{
    std::optional<DesktopDrag>& current = CurrentDrag();
    if (!current || current->source != static_cast<Window>(position.data.l[0]))
        return;
    DesktopDrag& drag = *current;
    const std::shared_ptr<WindowRecord> top = TopLevelOfXWindow(drag.target);
    ComPtr<IDropTarget> target;
    if (top) {
        int x = 0;
        int y = 0;
        Window child = None;
        // Both root coordinates share one field, x in the high 16 bits: 0x012C00C8 is x 300, y
        // 200.
        const int rootX = static_cast<int>((position.data.l[2] >> 16) & 0xFFFF);
        const int rootY = static_cast<int>(position.data.l[2] & 0xFFFF);
        XTranslateCoordinates(connection.Display(), DefaultRootWindow(connection.Display()), drag.target, rootX, rootY,
                              &x, &y, &child);
        // X gives the position relative to the window; adding the window's screen rectangle turns
        // it into the layer's screen coordinates.
        const RECT rect = ScreenRectOf(*top);
        const POINT point{rect.left + x, rect.top + y};
        drag.point = POINTL{point.x, point.y};
        target = FindDropTarget(DeepestWindowAt(top, point)->handle);
    }
    // When the top-level window is gone, target is null here, so the old target is left and the
    // source hears a refusal.
    if (target != drag.dropTarget) {
        LeaveTarget(drag);
        drag.dropTarget = target;
        if (target) {
            // The effect goes in as what is allowed and comes out as what the target chose. It is
            // set anew for every call, or one refusal would limit all later moves.
            drag.effect = kDesktopDragEffects;
            target->DragEnter(drag.data.Get(), keyState, drag.point, &drag.effect);
        }
    } else if (target) {
        drag.effect = kDesktopDragEffects;
        target->DragOver(keyState, drag.point, &drag.effect);
    }
    const bool accepted = drag.dropTarget && drag.effect != DROPEFFECT_NONE;
    // Bit 1: a position message at every move, with no rectangle to stay quiet in.
    SendToSource(connection, drag, "XdndStatus", (accepted ? 1 : 0) | 2,
                 accepted ? ActionOf(connection, drag.effect) : None);
}

void OnLeave(const XClientMessageEvent& leave)
{
    std::optional<DesktopDrag>& current = CurrentDrag();
    if (!current || current->source != static_cast<Window>(leave.data.l[0]))
        return;
    LeaveTarget(*current);
    current.reset();
}

// A target that took the last move gets Drop; one that refused it gets DragLeave.
void OnDrop(DesktopConnection& connection, const XClientMessageEvent& drop, DWORD keyState)
{
    std::optional<DesktopDrag>& current = CurrentDrag();
    if (!current || current->source != static_cast<Window>(drop.data.l[0]))
        return;
    // The drag is taken out of the shared state before Drop runs, so nothing handled during Drop
    // can find or end it. The local copy keeps the data object and target alive until the answer
    // is sent.
    DesktopDrag drag = std::move(*current);
    current.reset();
    DWORD effect = DROPEFFECT_NONE;
    if (drag.dropTarget && drag.effect != DROPEFFECT_NONE) {
        effect = kDesktopDragEffects;
        drag.dropTarget->Drop(drag.data.Get(), keyState, drag.point, &effect);
    } else {
        LeaveTarget(drag);
    }
    // Sent after Drop returns, since the target may still be reading from the source until then,
    // and sent on a refusal too, so that the source can end its drag.
    SendToSource(connection, drag, "XdndFinished", effect != DROPEFFECT_NONE ? 1 : 0, ActionOf(connection, effect));
}

}

void OfferDesktopDrags(SDL_Window* window)
{
    DesktopConnection* connection = DesktopConnection::Get();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    bool x11 = false;
    {
        // The video lock is released before the connection's lock is taken, so this function does
        // not hold both at once.
        std::lock_guard video(VideoLock());
        x11 = SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
    }
    if (connection == nullptr || !x11)
        return;
    std::lock_guard guard(connection->Lock());
    Display* display = connection->Display();
    Window proxy = connection->Window();
    static std::once_flag once;
    // One proxy serves all windows, so its own properties are set a single time.
    std::call_once(once, [&] {
        // The proxy names itself and speaks the protocol's version.
        XChangeProperty(display, proxy, connection->Atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&kDragVersion), 1);
        // A source checks that the proxy names itself, which tells a live proxy from a stale
        // window number.
        XChangeProperty(display, proxy, connection->Atom("XdndProxy"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&proxy), 1);
    });
    // This part runs for every window: the property sends its drag messages to the proxy instead
    // of SDL's connection.
    XChangeProperty(display, info.info.x11.window, connection->Atom("XdndProxy"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&proxy), 1);
    XFlush(display);
}

void PumpDesktopDrags(DWORD keyState)
{
    DesktopConnection* connection = DesktopConnection::Get();
    if (connection == nullptr || IsDisplayLost())
        return;
    // Held while the handlers run, drop targets included. The lock is recursive, so Atom and Read
    // can take it again on this thread.
    std::lock_guard guard(connection->Lock());
    Display* display = connection->Display();
    const Atom enter = connection->Atom("XdndEnter");
    const Atom position = connection->Atom("XdndPosition");
    const Atom leave = connection->Atom("XdndLeave");
    const Atom drop = connection->Atom("XdndDrop");
    // Checked at every pass because the display may be lost while a handler runs.
    while (!IsDisplayLost() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // Property and selection events left over from transfers arrive on the same connection and
        // are dropped here.
        if (event.type != ClientMessage || event.xclient.format != 32)
            continue;
        const XClientMessageEvent& message = event.xclient;
        if (message.message_type == enter)
            OnEnter(*connection, message);
        else if (message.message_type == position)
            OnPosition(*connection, message, keyState);
        else if (message.message_type == leave)
            OnLeave(message);
        else if (message.message_type == drop)
            OnDrop(*connection, message, keyState);
    }
}

int DesktopDragDescriptor()
{
    DesktopConnection* connection = DesktopConnection::Get();
    // A negative descriptor is one that poll skips, so the result can go into its list either way.
    return connection != nullptr ? connection->Descriptor() : -1;
}
