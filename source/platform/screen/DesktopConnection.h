#pragma once
// This layer's own connection to the X server that SDL's video shows its windows on,
// with one hidden window of its own. Through it the layer asks other programs for what
// they offer on a selection (the clipboard, the data of a drag) and receives the drag
// messages of the desktop (DesktopDrags.h), leaving SDL's connection and its events to
// SDL. What other programs send is untrusted: every transfer has a size limit and a time
// limit, and the X errors this connection meets (a window that went away) are ignored.
// X types are spelt as Xlib defines them (XID, Atom and Time are unsigned long) so that
// Xlib's macros stay out of the layer's headers.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

using XAtom = unsigned long;
using XWindowId = unsigned long;
using XTime = unsigned long;

// How long a selection's owner may take to answer each step of a transfer.
inline constexpr int kSelectionAnswerMilliseconds = 3000;

class DesktopConnection {
public:
    // The connection of this copy of the layer, opened at the first call; null when SDL's
    // video does not run on X11, when the display cannot be opened or once it is lost.
    static DesktopConnection* Get();

    _XDisplay* Display() const { return display_; }
    XWindowId Window() const { return window_; }
    // The descriptor to wait on for the connection's events.
    int Descriptor() const;
    // Calls on the connection hold this lock; drop targets may be called under it.
    std::recursive_mutex& Lock() { return lock_; }

    XAtom Atom(const char* name);

    // Whether a window manager runs on the display: the root names a check window that
    // names itself (a property left by one that ended names a window that is gone).
    bool HasWindowManager();

    // The selection's owner window; 0 when it has none.
    XWindowId SelectionOwner(XAtom selection);
    // The owner's answer for target of the selection, as the bytes of the property it
    // set (format-32 items as the longs Xlib gives). Nothing when there is no owner,
    // it refuses, falls silent past the time limit or gives more than limit bytes
    // (a large answer comes in parts, INCR, and is dropped once it passes the limit).
    std::optional<std::string> Read(XAtom selection, XAtom target, XTime time, std::size_t limit);
    // The targets the selection's owner names (TARGETS); empty when it names none.
    std::vector<XAtom> Targets(XAtom selection, XTime time);

private:
    DesktopConnection(_XDisplay* display, XWindowId window) : display_(display), window_(window) {}
    // The window's property, deleted as it is read; nothing when it holds more than
    // limit bytes.
    std::optional<std::string> TakeProperty(XAtom property, std::size_t limit, XAtom* type);

    _XDisplay* const display_;
    const XWindowId window_;
    std::recursive_mutex lock_;
};
