#pragma once
// What every control of this module asks of its site: notifications to the page script,
// its rectangle, the site's sounds, and the buddy controls it keeps.
#include "idl/ControlSite.h"
#include "idl/ControlValue.h"
#include "platform/com/ComPtr.h"

#include <vector>

// The site's sounds.
inline constexpr LONG kFocusSound = 0;
inline constexpr LONG kSelectSound = 1;

// Hands code to the page with two empty arguments; nothing without a site.
void NotifyPage(IControlSite* site, IControlElement* control, CTRLN code);

struct ControlRect {
    LONG x = 0;
    LONG y = 0;
    LONG width = 0;
    LONG height = 0;

    // From the left (top) edge inclusive to the right (bottom) edge exclusive.
    bool Contains(LONG pointX, LONG pointY) const
    {
        return pointX >= x && pointX < x + width && pointY >= y && pointY < y + height;
    }
};

// The site's rectangle; all zero without a site.
ControlRect ReadRect(IControlSite* site);

// The controls a control tells of its focus, found by id through the site.
class BuddyList {
public:
    // Replaces the list with the page's controls named in the comma-separated ids.
    void Find(IControlSite* site, const wchar_t* ids);
    // Adds (add) or removes one buddy reference on every buddy.
    void AddRefAll(bool add);
    void Clear() { buddies_.clear(); }
    std::size_t Count() const { return buddies_.size(); }

private:
    std::vector<ComPtr<IBuddyControl>> buddies_;
};

// The count of buddy references others hold on a control; Add reports whether the count
// passed between zero and non-zero.
class BuddyCount {
public:
    bool Add(bool add)
    {
        const bool wasHeld = count_ > 0;
        count_ += add ? 1 : -1;
        return wasHeld != (count_ > 0);
    }
    bool IsHeld() const { return count_ > 0; }

private:
    LONG count_ = 0;
};
