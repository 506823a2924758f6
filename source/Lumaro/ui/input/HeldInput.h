#pragma once
// Commands and keys for the page in front that arrive while pages are being exchanged (a
// page loading on the page-creation worker, or the exit and enter transitions playing):
// kept in the order they came, so that the page that arrives takes what was typed ahead
// for it at a remote's pace. At most kLimit are kept; more are dropped.
#include "platform/com/HResult.h"

#include <cstddef>
#include <deque>

struct HeldInputEvent {
    // A key code (as InputRouter::OnKey takes it) rather than a command (a vmsg).
    bool key = false;
    LONG value = 0;
};

class HeldInput {
public:
    static constexpr std::size_t kLimit = 16;

    // False when the limit is reached: the event is dropped.
    bool Hold(HeldInputEvent event);
    // Takes the oldest event; false when none is held.
    bool Take(HeldInputEvent* event);
    void Clear() { events_.clear(); }
    bool Empty() const { return events_.empty(); }

private:
    std::deque<HeldInputEvent> events_;
};
