// Focus movement through the group tree: entering a group from a direction, at a point or
// from either end, moving inside it, Tab and Shift+Tab, pointer routing, selection, and
// the focus operations of the page. A hidden group refuses every input.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/layout/Group.h"
#include "platform/com/Bstr.h"
#include "platform/input/KeyState.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace {

constexpr LONG kTab = 9;

// The answer is the QueryInterface result itself; the reference it adds is released when the
// ComPtr goes out of scope.
bool IsGroupInput(IUnknown* input)
{
    ComPtr<ILayoutGroup> group;
    return SUCCEEDED(input->QueryInterface(ILayoutGroup::Iid, reinterpret_cast<void**>(&group))) && group;
}

// Two ids compare equal when both are missing or both hold the same text.
bool SameId(const wchar_t* first, const wchar_t* second)
{
    // Null stands for the empty string, so wcscmp gets two real strings and a null id also matches
    // an empty one. The comparison is case-sensitive.
    return std::wcscmp(first ? first : L"", second ? second : L"") == 0;
}

// An element without the control interface, or one whose visibility cannot be read, counts as
// hidden.
bool ElementVisible(IControlElement* element)
{
    ComPtr<ILumaroControl> control;
    VARIANT_BOOL visible = VARIANT_FALSE;
    return SUCCEEDED(element->QueryInterface(ILumaroControl::Iid, reinterpret_cast<void**>(&control))) && control
        && SUCCEEDED(control->get_visible(&visible)) && visible != VARIANT_FALSE;
}

// The inner edge point of the rectangle nearer to the point, on one axis.
LONG NearerInnerEdge(LONG start, LONG extent, LONG point)
{
    // For start 100 and extent 50, point 90 gives 101 (10 is less than 60) and point 200 gives
    // 149. A tie, as at 125, takes the far edge. A point inside the rectangle is also moved to an
    // edge, so the result is not a distance of zero there.
    return std::abs(start - point) < std::abs(start + extent - point) ? start + 1 : start + extent - 1;
}

} // namespace

// The pointer is borrowed from the focus list without a reference; callers that may change the
// list hold their own. An index outside the list, including -1, reads as no focus.
IControlInput* Group::Focused() const
{
    if (focusIndex_ < 0 || focusIndex_ >= static_cast<LONG>(focusList_.size()))
        return nullptr;
    return focusList_[focusIndex_].Get();
}

// Compares raw interface pointers. The -1 for an absent input can go straight into focusIndex_,
// where Focused() takes it as no focus.
LONG Group::IndexOf(IControlInput* input) const
{
    const auto found =
        std::find_if(focusList_.begin(), focusList_.end(), [&](const auto& item) { return item.Get() == input; });
    return found == focusList_.end() ? -1 : static_cast<LONG>(found - focusList_.begin());
}

// The index must be inside the list, and the entry must already have accepted the focus. The
// previous entry is not deactivated here, so callers do that first where one can exist.
void Group::FocusEntry(LONG index)
{
    focusIndex_ = index;
    OnChildFocused(focusList_[index].Get());
}

// Groups are left out because a nested group runs this for its own child when it takes the focus.
HRESULT Group::OnChildFocused(IControlInput* child)
{
    if (!child || IsGroupInput(child))
        return S_OK;
    ComPtr<IControlSite> site = SiteOfElement(child);
    return site ? site->ShowTooltip() : S_OK;
}

// The entries only decide whether the group can take input at all; the rectangle returned is the
// group's own, read from its site. With S_FALSE the outputs are left as they were.
HRESULT Group::GetInputRect(LONG* x, LONG* y, LONG* width, LONG* height)
{
    if (!x || !y || !width || !height)
        return E_POINTER;
    if (!IsVisible())
        return S_FALSE;
    bool any = false;
    for (const auto& entry : focusList_) {
        LONG childX = 0, childY = 0, childWidth = 0, childHeight = 0;
        const HRESULT hr = entry->GetInputRect(&childX, &childY, &childWidth, &childHeight);
        if (FAILED(hr))
            return hr;
        if (hr == S_OK) {
            any = true;
            break;
        }
    }
    if (!any)
        return S_FALSE;
    site_->GetX(x);
    site_->GetY(y);
    site_->GetWidth(width);
    site_->GetHeight(height);
    return S_OK;
}

// S_OK means an entry took the focus and focusIndex_ names it; S_FALSE means that nobody wanted
// it. The same mode goes down to the entries, so nested groups choose their own entry by the same
// rule.
HRESULT Group::Activate(LONG mode, LONG x, LONG y)
{
    if (!IsVisible())
        return S_FALSE;
    const LONG count = static_cast<LONG>(focusList_.size());
    // Asks the entries in order (or from the last) to take the focus; a failure ends it.
    auto inOrder = [&](LONG entryMode, bool fromLast) -> HRESULT {
        for (LONG step = 0; step < count; ++step) {
            // With three entries the reverse order is 2, 1, 0.
            const LONG index = fromLast ? count - 1 - step : step;
            const HRESULT hr = focusList_[index]->Activate(entryMode, x, y);
            if (FAILED(hr))
                return hr;
            if (hr == S_OK) {
                FocusEntry(index);
                return S_OK;
            }
        }
        return S_FALSE;
    };
    if (mode == kModeFromFirst || mode == kModeFromLast)
        return inOrder(mode, mode == kModeFromLast);
    if (mode == kModeAtPoint) {
        for (LONG index = 0; index < count; ++index) {
            LONG left = 0, top = 0, width = 0, height = 0;
            HRESULT hr = focusList_[index]->GetInputRect(&left, &top, &width, &height);
            if (FAILED(hr))
                return hr;
            // The right and bottom edges are outside: left 10 and width 20 accept x from 10 to 29.
            // An entry that contains the point but refuses the focus lets the search go on to the
            // next.
            if (hr != S_OK || x < left || x >= left + width || y < top || y >= top + height)
                continue;
            hr = focusList_[index]->Activate(kModeAtPoint, x, y);
            if (FAILED(hr))
                return hr;
            if (hr == S_OK) {
                FocusEntry(index);
                return S_OK;
            }
        }
        return S_FALSE;
    }
    // The mode is the direction of travel, so going down a vertical group enters at its first
    // entry and going up enters at its last.
    const LONG forward = IsVertical() ? mdirDown : mdirRight;
    const LONG backward = IsVertical() ? mdirUp : mdirLeft;
    if (mode == forward || mode == backward) {
        const HRESULT hr = inOrder(mode, mode == backward);
        // A refusal by every entry is not final: it falls through to the search by distance, which
        // also serves the directions across the group's axis.
        if (hr == S_OK || FAILED(hr))
            return hr;
    }
    return ActivateByDistance(mode, x, y);
}

// Ranks the entries that report a rectangle by their distance from the point, then offers them the
// focus from the nearest outwards.
HRESULT Group::ActivateByDistance(LONG mode, LONG x, LONG y)
{
    struct Candidate {
        LONG index;
        double distance;
    };
    std::vector<Candidate> candidates;
    for (LONG index = 0; index < static_cast<LONG>(focusList_.size()); ++index) {
        LONG left = 0, top = 0, width = 0, height = 0;
        const HRESULT hr = focusList_[index]->GetInputRect(&left, &top, &width, &height);
        if (FAILED(hr))
            return hr;
        if (hr != S_OK)
            continue;
        // For an entry at left 100, top 0, 50 wide and 20 high, the point (90, 5) gives dx 11 and
        // dy -4, so 137. Squares rank the same as true distances, and as doubles they do not
        // overflow a LONG.
        const double dx = NearerInnerEdge(left, width, x) - x;
        const double dy = NearerInnerEdge(top, height, y) - y;
        candidates.push_back({index, dy * dy + dx * dx});
    }
    // The stable sort keeps list order between entries at equal distance.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    for (const Candidate& candidate : candidates) {
        // A failure counts as a refusal here, so the next nearest entry is asked.
        if (focusList_[candidate.index]->Activate(mode, x, y) == S_OK) {
            FocusEntry(candidate.index);
            return S_OK;
        }
    }
    return S_FALSE;
}

// Without a focused entry this still returns S_OK and writes nothing, so callers set both values
// beforehand.
HRESULT Group::GetCenter(LONG* x, LONG* y)
{
    IControlInput* focused = Focused();
    return focused ? focused->GetCenter(x, y) : S_OK;
}

HRESULT Group::Deactivate()
{
    IControlInput* focused = Focused();
    if (!focused)
        return S_OK;
    // Keeps the entry alive through its own Deactivate, even if that call takes it out of the
    // list.
    ComPtr<IControlInput> hold = focused;
    const HRESULT hr = focused->Deactivate();
    // The index is cleared even when the entry reports a failure.
    focusIndex_ = -1;
    return hr;
}

// Looks for the next taker on one side of the focused entry: from index 2 going backward it asks
// 1, then 0. The old entry keeps the focus until another has accepted, so an unsuccessful scan
// changes nothing in this group.
HRESULT Group::ScanFrom(LONG mode, LONG x, LONG y, bool forward, bool passOverFailures)
{
    const LONG count = static_cast<LONG>(focusList_.size());
    for (LONG index = forward ? focusIndex_ + 1 : focusIndex_ - 1; index >= 0 && index < count;
         index += forward ? 1 : -1) {
        ComPtr<IControlInput> candidate = focusList_[index];
        const HRESULT hr = candidate->Activate(mode, x, y);
        if (FAILED(hr) && !passOverFailures)
            return hr;
        if (hr == S_OK) {
            // Must come before FocusEntry, because Deactivate works on the entry that focusIndex_
            // still names.
            Deactivate();
            FocusEntry(index);
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT Group::Move(MoveDir direction)
{
    IControlInput* focused = Focused();
    if (!IsVisible() || !focused)
        return S_FALSE;
    // The innermost group gets the first chance to move; an outer group steps to its next entry
    // only when the inner one returns S_FALSE.
    HRESULT hr = focused->Move(direction);
    if (hr == S_OK || FAILED(hr))
        return hr;
    LONG cx = 0;
    LONG cy = 0;
    // The old centre goes along as the entry point, so a neighbouring group can pick its child
    // nearest to where the focus was.
    focused->GetCenter(&cx, &cy);
    const LONG forward = IsVertical() ? mdirDown : mdirRight;
    const LONG backward = IsVertical() ? mdirUp : mdirLeft;
    hr = S_FALSE;
    // A direction across the axis stays S_FALSE here, which hands it to the parent group.
    if (direction == forward || direction == backward)
        hr = ScanFrom(direction, cx, cy, direction == forward, false);
    if (hr == S_OK || FAILED(hr))
        return hr;
    // An overlay reports the move as done even when nothing moved. The parent then stops as well,
    // and the focus stays inside the overlay.
    return isOverlay_ ? S_OK : S_FALSE;
}

// Moves the focus and wraps round when the move finds no target: the group is entered again from
// the opposite side.
HRESULT Group::MoveFocus(LONG direction)
{
    if (!Focused())
        return S_OK;
    if (Move(static_cast<MoveDir>(direction)) == S_OK)
        return S_OK;
    LONG cx = 0;
    LONG cy = 0;
    // The centre has to be read before Deactivate, since it comes from the focused entry.
    GetCenter(&cx, &cy);
    Deactivate();
    LONG rasterWidth = 0;
    LONG rasterHeight = 0;
    if (engine_)
        engine_->Draw().GetRasterSize(&rasterWidth, &rasterHeight);
    HRESULT hr = S_FALSE;
    switch (direction) {
    case mdirUp:
        // The point is moved one raster against the direction of travel. On a raster 720 high,
        // going up from y 30 enters at y 750, below the picture, so the lowest entries are
        // nearest.
        hr = Activate(mdirUp, cx, cy + rasterHeight);
        break;
    case mdirDown:
        hr = Activate(mdirDown, cx, cy - rasterHeight);
        break;
    case mdirLeft:
        hr = Activate(mdirLeft, cx + rasterWidth, cy);
        break;
    case mdirRight:
        hr = Activate(mdirRight, cx - rasterWidth, cy);
        break;
    default:
        return S_OK;
    }
    // The focus was dropped above, so a refused wrap falls back to the first entry that accepts
    // it.
    return hr == S_OK ? S_OK : FocusFirst();
}

HRESULT Group::OnCommand(LONG vmsg)
{
    IControlInput* focused = Focused();
    if (!IsVisible() || !focused)
        return S_FALSE;
    return focused->OnCommand(vmsg);
}

HRESULT Group::OnKey(LONG key)
{
    IControlInput* focused = Focused();
    if (!IsVisible() || !focused)
        return S_FALSE;
    // The focused entry sees every key first, Tab included; only a Tab it did not handle moves the
    // focus here.
    const HRESULT hr = focused->OnKey(key);
    if (hr == S_OK || key != kTab)
        return hr;
    // The high bit tells whether Shift is down at this moment.
    const bool shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
    // Tab enters the next entry at its first child and Shift+Tab the previous one at its last, so
    // nested groups are walked in sequence. Entries that fail are passed over.
    if (ScanFrom(shift ? kModeFromLast : kModeFromFirst, 0, 0, !shift, true) == S_OK)
        return S_OK;
    // At the end of the list the unhandled result goes up, and a parent group then carries on the
    // same Tab in its own list.
    return hr;
}

// The focused entry handles the selection first. A control group then offers it to the page's
// script and runs the control's own action only if the script did not handle it.
HRESULT Group::Select(LONG kind, LONG firstValue, LONG secondValue)
{
    IControlInput* focused = Focused();
    if (!IsVisible() || !focused)
        return S_FALSE;
    // The selection and the page script can change the focus list, and the entry is still used
    // after both.
    ComPtr<IControlInput> hold = focused;
    const HRESULT hr = focused->Select(kind, firstValue, secondValue);
    if (hr != S_OK || !isControlGroup_)
        return hr;
    ComPtr<ILumaroControl> control;
    focused->QueryInterface(ILumaroControl::Iid, reinterpret_cast<void**>(&control));
    bool handled = false;
    if (page_)
        page_->OnSelect(control.Get(), &handled);
    ComPtr<IControlElement> element;
    if (!handled && SUCCEEDED(focused->QueryInterface(IControlElement::Iid, reinterpret_cast<void**>(&element)))
        && element)
        element->RunAction();
    // The selection counts as handled whatever the script call or the action returned.
    return S_OK;
}

// Offers a pointer event to the entries from the last to the first, so where two overlap the later
// one is asked first. The entry that accepts becomes the focused one: the focus follows the
// pointer.
template <class Route>
HRESULT Group::RoutePointer(Route route)
{
    if (!IsVisible())
        return S_FALSE;
    for (LONG index = static_cast<LONG>(focusList_.size()) - 1; index >= 0; --index) {
        ComPtr<IControlInput> entry = focusList_[index];
        ComPtr<IControlSite> site = SiteOfElement(entry.Get());
        VARIANT_BOOL visible = VARIANT_FALSE;
        LONG width = 0;
        LONG height = 0;
        // An entry with no site, hidden, or without area cannot take the pointer, and a failed
        // query counts the same.
        if (!site || FAILED(site->GetVisible(&visible)) || visible == VARIANT_FALSE || FAILED(site->GetWidth(&width))
            || FAILED(site->GetHeight(&height)) || width <= 0 || height <= 0)
            continue;
        if (route(entry.Get()) != S_OK)
            continue;
        // Staying on the same entry skips both calls, so the pointer's movement over it does not
        // restart the focus change or the tooltip.
        if (index != focusIndex_) {
            Deactivate();
            FocusEntry(index);
        }
        return S_OK;
    }
    return S_FALSE;
}

HRESULT Group::PointerMoveOverlay(LONG x, LONG y)
{
    // During a capture the moves go to the focused entry even when the pointer is outside it, and
    // the focus cannot change.
    if (IsVisible() && engine_ && engine_->Input().PointerCaptured()) {
        IControlInput* focused = Focused();
        return focused ? focused->PointerMoveOverlay(x, y) : S_FALSE;
    }
    return RoutePointer([&](IControlInput* child) { return child->PointerMoveOverlay(x, y); });
}

HRESULT Group::PointerMove(LONG x, LONG y)
{
    if (IsVisible() && engine_ && engine_->Input().PointerCaptured()) {
        IControlInput* focused = Focused();
        return focused ? focused->PointerMove(x, y) : S_FALSE;
    }
    return RoutePointer([&](IControlInput* child) { return child->PointerMove(x, y); });
}

HRESULT Group::PointerDown(LONG x, LONG y)
{
    // There is no hit test: the press goes to the entry that earlier pointer moves or keys have
    // focused.
    IControlInput* focused = Focused();
    return IsVisible() && focused ? focused->PointerDown(x, y) : S_FALSE;
}

HRESULT Group::PointerUp(LONG x, LONG y)
{
    IControlInput* focused = Focused();
    return IsVisible() && focused ? focused->PointerUp(x, y) : S_FALSE;
}

HRESULT Group::OnInput(LONG wheelDelta)
{
    IControlInput* focused = Focused();
    return IsVisible() && focused ? focused->OnInput(wheelDelta) : S_FALSE;
}

HRESULT Group::DragOver(LONG x, LONG y, DWORD* types, IControlInput** element)
{
    // Dragging moves the focus as plain pointer moves do, which is how Drop later finds its
    // target.
    return RoutePointer([&](IControlInput* child) { return child->DragOver(x, y, types, element); });
}

HRESULT Group::Drop(DWORD* types, IControlInput** element)
{
    IControlInput* focused = Focused();
    return IsVisible() && focused ? focused->Drop(types, element) : S_FALSE;
}

// S_OK does not prove that an entry has the focus: it is also the result when all refuse or the
// list is empty.
HRESULT Group::FocusFirst()
{
    Deactivate();
    const LONG mode = IsVertical() ? mdirDown : mdirRight;
    for (LONG index = 0; index < static_cast<LONG>(focusList_.size()); ++index) {
        // Set before Activate so that the group already names this entry as focused while the
        // entry handles the call. A failure or a full round of refusals sets it back to -1.
        focusIndex_ = index;
        const HRESULT hr = focusList_[index]->Activate(mode, 0, 0);
        if (FAILED(hr)) {
            focusIndex_ = -1;
            return hr;
        }
        if (hr == S_OK) {
            OnChildFocused(focusList_[index].Get());
            return S_OK;
        }
    }
    focusIndex_ = -1;
    return S_OK;
}

// Searches the visible children depth first. The group's own id means its first willing entry;
// overlay groups below it are not searched.
HRESULT Group::FocusById(const wchar_t* id)
{
    Deactivate();
    if (SameId(id_.c_str(), id)) {
        FocusFirst();
        return S_OK;
    }
    const LONG mode = IsVertical() ? mdirDown : mdirRight;
    for (const ChildEntry& entry : children_) {
        if (!ElementVisible(entry.element.Get()))
            continue;
        HRESULT hr = S_FALSE;
        ComPtr<IControlInput> input;
        if (entry.group) {
            if (entry.group->isOverlay_)
                continue;
            hr = entry.group->FocusById(id);
            input = entry.group.Get();
        } else {
            ComPtr<IControlSite> site;
            entry.element->GetSite(&site);
            Bstr current;
            // The id is read from the control's site, whereas SetFocus compares the one stored in
            // the child entry.
            if (!site || FAILED(site->GetId(&current)) || !SameId(current.Get(), id))
                continue;
            if (FAILED(entry.element->QueryInterface(IControlInput::Iid, reinterpret_cast<void**>(&input))) || !input)
                continue;
            hr = input->Activate(mode, 0, 0);
        }
        if (FAILED(hr))
            return hr;
        if (hr == S_OK) {
            // The children and the focus list are separate lists, so the position has to be looked
            // up.
            focusIndex_ = IndexOf(input.Get());
            return S_OK;
        }
    }
    return S_FALSE;
}

// Looks for a control by id through the nested groups, without testing visibility here. The first
// control that matches decides the result, even when it refuses the focus.
HRESULT Group::SetFocus(const wchar_t* id)
{
    Deactivate();
    for (const ChildEntry& entry : children_) {
        const bool same = SameId(entry.id.c_str(), id);
        if (entry.group) {
            if (same)
                continue;
            const HRESULT hr = entry.group->SetFocus(id);
            if (FAILED(hr))
                return hr;
            if (hr == S_OK) {
                focusIndex_ = IndexOf(entry.group.Get());
                return S_OK;
            }
            continue;
        }
        if (!same)
            continue;
        ComPtr<IControlInput> input;
        if (FAILED(entry.element->QueryInterface(IControlInput::Iid, reinterpret_cast<void**>(&input))) || !input)
            return S_FALSE;
        const HRESULT hr = input->Activate(kModeAtPoint, 0, 0);
        if (hr == S_OK) {
            OnChildFocused(input.Get());
            focusIndex_ = IndexOf(input.Get());
        }
        return hr;
    }
    return S_FALSE;
}

// Follows the focused entries down to the innermost control. With nothing focused it returns S_OK
// and leaves the output unwritten, so the caller must initialize it.
HRESULT Group::GetFocusedId(BSTR* id)
{
    if (!id)
        return E_POINTER;
    IControlInput* focused = Focused();
    if (!focused)
        return S_OK;
    ComPtr<ILayoutGroup> group;
    if (SUCCEEDED(focused->QueryInterface(ILayoutGroup::Iid, reinterpret_cast<void**>(&group))) && group)
        return group->GetFocusedId(id);
    ComPtr<ILumaroControl> control;
    if (SUCCEEDED(focused->QueryInterface(ILumaroControl::Iid, reinterpret_cast<void**>(&control))) && control)
        return control->get_id(id);
    return S_OK;
}
