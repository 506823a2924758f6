// The list's input: focus moves in rows and pages, the three zones, the pane and its
// buttons, commands, typed characters, the pointer and the wheel.
#include "LumaroControls/List.h"

#include "LumaroControls/PaneButtons.h"
#include "idl/Vmsg.h"

#include <algorithm>

namespace {

constexpr LONG kWheelNotch = 120;

} // namespace

void List::ClearPointerStates()
{
    // Deactivate relies on this to drop a press or thumb drag in progress, so that a later
    // PointerUp finds nothing to finish.
    pointerPressed_ = false;
    thumb_ = {};
    hoverDirection_ = 0;
    hoverTime_ = 0;
}

bool List::RefusesInput()
{
    return !CanTakeInput() || RowCount() == 0 || progressMode_;
}

HRESULT List::GetInputRect(LONG* x, LONG* y, LONG* width, LONG* height)
{
    if (RowCount() == 0)
        return S_FALSE;
    return SkinControl::GetInputRect(x, y, width, height);
}

void List::StartRowEffect(StateEffect kind)
{
    // The kind is recorded even when StateEffectOf yields no effect to start.
    effects_.row = kind;
    if (SkinEffect* effect = StateEffectOf(kind, values_.focusInEffect, values_.focusOutEffect, &values_.pressedEffect))
        effect->Start();
}

void List::StartRowFocusEffects()
{
    StartRowEffect(StateEffect::FocusIn);
    // The focus-out effect belongs to the row that lost focus, so callers set
    // effects_.previousFocusRow before calling this.
    values_.focusOutEffect.Start();
}

// Moves the focus by rows, negative for up, and scrolls as needed. Row mode moves the focus and
// lets the top row follow; page mode moves the top row and lets the focus follow. Both work on
// local copies that are stored together, and only then do effects and notifications start.
bool List::MoveFocus(LONG rows, bool pageMode)
{
    const LONG count = RowCount();
    const LONG view = Geometry().ViewRows();
    const LONG shown = std::min(view, count);
    if (rows != 0)
        SetUserMoved();
    const LONG oldFocus = FocusRow();
    const LONG oldTop = TopRow();
    LONG focus = oldFocus;
    LONG top = oldTop;
    bool moved = false;
    if (!pageMode) {
        if (rows < 0 && focus > 0) {
            focus = std::max(LONG{0}, focus + rows);
            // Keeps one row visible above the focus, except at the list's start: with top 5 and
            // focus going from 6 to 5, top becomes 4.
            if (top > 0 && focus < top + 1)
                top = std::max(LONG{0}, focus - 1);
            moved = true;
        } else if (rows > 0 && focus + 1 < count) {
            focus = std::min(count - 1, focus + rows);
            // The same rule downwards: with 20 rows, 5 shown and top 0, focus 4 is the last row in
            // view, so top becomes 4 - 5 + 2 = 1. The limit count - shown stops the scrolling at
            // the list's end.
            if (top < count - shown && focus >= top + shown - 1)
                top = std::max(LONG{0}, std::min(focus - shown + 2, count - shown));
            moved = true;
        }
        if (top != oldTop) {
            LONG disabled = 0;
            // Without a site, or when the query fails, animation counts as enabled.
            if (!site_ || FAILED(site_->IsAnimationDisabled(&disabled)) || !disabled)
                slide_ = rows < 0 ? -1 : 1;
        }
    } else if (view < count) {
        if (rows < 0) {
            if (top > 0) {
                top = std::max(LONG{0}, top + rows);
                // The focus stays put while still in view; otherwise it moves by as many rows as
                // the top really did, which near the start can be fewer than asked.
                if (focus < top || focus >= top + shown)
                    focus = std::max(LONG{0}, focus + top - oldTop);
                // Keeps the focus off the edge next to the rows just left: with 5 shown, going
                // from top 5 and focus 9 to top 0 gives focus 4, then 3. With two rows or fewer
                // there is no inner row to use.
                if (focus == top + shown - 1 && focus > 0 && shown > 2)
                    --focus;
            } else if (focus > 0) {
                // The top can't go further, so the page move takes the focus to the first row
                // instead.
                focus = 0;
            }
        } else if (rows > 0) {
            if (top < count - shown) {
                top = std::min(top + rows, count - shown);
                if (focus < top || focus >= top + shown)
                    focus = std::min(count - 1, focus + top - oldTop);
                // Mirrors the upward case: from top 0 and focus 0, a page of 5 gives top 5 and
                // focus 5, then 6. The last row is exempt because no row follows it.
                if (focus == top && focus != count - 1 && shown > 2)
                    ++focus;
            } else if (focus < count - 1) {
                focus = count - 1;
            }
        }
        PlaySkinSound(values_.scrollSound);
        moved = true;
    }
    // Stored before the effects below, because OpenPane reads the focus row to place the pane.
    SetFocusRow(focus);
    SetTopRow(top);
    if (focus != oldFocus) {
        if (zone_ == ListZone::Rows) {
            effects_.previousFocusRow = oldFocus;
            StartRowFocusEffects();
        } else if (zone_ == ListZone::Pane) {
            // The pane belongs to one row, so moving the focus to another closes it.
            OpenPane(false);
        }
    }
    if (top != oldTop) {
        // Starting from the position drawn last, not from the old top row, lets a scroll that
        // interrupts another go on without a jump.
        scrollFrom_ = drawnPosition_;
        values_.scrollEffect.Start();
    }
    if (focus != oldFocus) {
        RefreshTexts();
        NotifyFocusChange();
    }
    return moved;
}

// ---- Zones ----

bool List::CanEnterScrollBar()
{
    // The scroll bar can take focus only when some rows are out of view and the skin doesn't rule
    // it out.
    return !Geometry().AllFit(RowCount()) && !values_.noScrollFocus;
}

void List::EnterScrollBar()
{
    zone_ = ListZone::ScrollBar;
    effects_.scrollBar = StateEffect::FocusIn;
    values_.scrollFocusInEffect.Start();
    StartRowEffect(StateEffect::FocusOut);
    PlaySkinSound(values_.focusScrollSound);
}

void List::LeaveScrollBar()
{
    zone_ = ListZone::Rows;
    effects_.scrollBar = StateEffect::FocusOut;
    values_.scrollFocusOutEffect.Start();
    StartRowEffect(StateEffect::FocusIn);
}

void List::StopZoneEffects()
{
    // Stops the row, scroll-bar and pane effects together, and the kinds are reset below so that
    // none is left naming a stopped effect. OpenPane calls this first, so whatever effect should
    // accompany a zone change has to start afterwards.
    for (SkinEffect* effect :
         {&values_.focusInEffect, &values_.focusOutEffect, &values_.pressedEffect, &values_.scrollFocusInEffect,
          &values_.scrollFocusOutEffect, &values_.paneOnEffect, &values_.paneOffEffect, &values_.paneFocusInEffect,
          &values_.paneFocusOutEffect, &values_.panePressedEffect})
        effect->Stop();
    effects_.row = StateEffect::None;
    effects_.scrollBar = StateEffect::None;
    effects_.paneButton = StateEffect::None;
}

bool List::IsButtonUsable(LONG button) const
{
    return IsPaneButtonUsable(buttons_.Records(), button);
}

bool List::HasEnabledButton() const
{
    return HasEnabledPaneButton(buttons_.Records());
}

LONG List::ButtonById(std::wstring_view id) const
{
    return PaneButtonById(buttons_.Records(), id);
}

LONG List::NearestEnabledButton(LONG from, int direction) const
{
    return NearestEnabledPaneButton(buttons_.Records(), from, direction);
}

void List::ShowButtonTooltip()
{
    if (!site_)
        return;
    Bstr text(IsButtonUsable(paneButton_) ? buttons_.Records()[static_cast<std::size_t>(paneButton_)].tooltip.Get()
                                          : L"");
    site_->ShowTooltipText(text.Get());
}

void List::SetPaneButton(LONG button)
{
    // Taken before paneButton_ is overwritten, since the focus-out effect started below is for the
    // button being left.
    effects_.previousPaneButton = paneButton_;
    paneButton_ = button;
    PlaySkinSound(values_.paneFocusSound);
    effects_.paneButton = StateEffect::FocusIn;
    values_.paneFocusInEffect.Start();
    values_.paneFocusOutEffect.Start();
    ShowButtonTooltip();
}

void List::OpenPane(bool open)
{
    StopZoneEffects();
    if (open) {
        // Starts at the button used last, limited to the last record, and looks backwards; only if
        // that finds nothing does it search forwards from the first. With only button 1 enabled
        // and paneButton_ at 0, the second search is the one that finds it.
        LONG button = NearestEnabledButton(std::min(paneButton_, static_cast<LONG>(buttons_.Records().size()) - 1), -1);
        if (button < 0)
            button = NearestEnabledButton(0, 1);
        paneButton_ = button;
        zone_ = ListZone::Pane;
        values_.paneOnEffect.Start();
        effects_.paneButton = StateEffect::FocusIn;
        values_.paneFocusInEffect.Start();
        SetUserMoved();
    } else {
        zone_ = ListZone::Rows;
        values_.paneOffEffect.Start();
        // Deactivate clears active_ before it closes the pane, so the row doesn't get a focus-in
        // effect while the list is losing focus.
        if (active_)
            StartRowEffect(StateEffect::FocusIn);
    }
    // Reads the current focus row, so callers that move the focus must store it before calling.
    SetPaneRow(FocusRow());
    if (site_)
        site_->YieldPage(open ? 1 : 0);
    PlaySkinSound(open ? values_.paneOpenSound : values_.paneCloseSound);
    ShowButtonTooltip();
}

void List::ClosePaneIfOpen()
{
    if (zone_ == ListZone::Pane)
        OpenPane(false);
}

void List::PressRow()
{
    pressed_ = true;
    StartRowEffect(StateEffect::Pressed);
    PlaySound(kSelectSound);
}

// ---- Focus ----

HRESULT List::Activate(LONG direction, LONG, LONG)
{
    // An empty list still accepts direction 0, but no other.
    if (!CanTakeInput() || (RowCount() == 0 && direction != 0) || progressMode_)
        return S_FALSE;
    // These two directions keep the zone and the focus row as they were; the others choose them
    // anew below.
    if (direction == 5 || direction == 6) {
        active_ = true;
        if (zone_ == ListZone::ScrollBar) {
            effects_.scrollBar = StateEffect::FocusIn;
            values_.scrollFocusInEffect.Start();
            PlaySkinSound(values_.focusScrollSound);
        } else {
            StartRowEffect(StateEffect::FocusIn);
            PlaySound(kFocusSound);
        }
        return S_OK;
    }
    active_ = true;
    // The strip lies at the right edge, so a leftward move into the list meets the scroll bar
    // first.
    if (direction == mdirLeft && CanEnterScrollBar()) {
        zone_ = ListZone::ScrollBar;
        effects_.scrollBar = StateEffect::FocusIn;
        values_.scrollFocusInEffect.Start();
        PlaySkinSound(values_.focusScrollSound);
        return S_OK;
    }
    zone_ = ListZone::Rows;
    const LONG oldFocus = FocusRow();
    const LONG rows = RowCount();
    // Coming from below enters at the last row, scrolled to the end; coming from above enters at
    // the first. Other directions keep the focus row.
    if (direction == mdirUp) {
        SetFocusRow(rows - 1);
        SetTopRow(std::max(rows - Geometry().ViewRows(), LONG{0}));
    } else if (direction == mdirDown) {
        SetFocusRow(rows > 0 ? 0 : -1);
        SetTopRow(0);
    }
    RefreshTexts();
    if (FocusRow() != oldFocus)
        NotifyFocusChange();
    StartRowEffect(StateEffect::FocusIn);
    PlaySound(kFocusSound);
    return S_OK;
}

HRESULT List::GetCenter(LONG* x, LONG* y)
{
    if (!x || !y)
        return E_POINTER;
    const ListGeometry geometry = Geometry();
    if (zone_ == ListZone::ScrollBar && !progressMode_) {
        const ControlRect thumb = geometry.Thumb(RowCount(), TopRow());
        *x = thumb.x + thumb.width / 2;
        *y = thumb.y + thumb.height / 2;
        return S_OK;
    }
    *x = geometry.site.x + (geometry.site.width - values_.scrollWidth) / 2;
    // The focus row can be -1, in which case the first row's place is used.
    const ControlRect row = geometry.RowRect(std::max(FocusRow(), LONG{0}), static_cast<float>(TopRow()));
    *y = row.y + row.height / 2;
    return S_OK;
}

HRESULT List::Deactivate()
{
    active_ = false;
    ClearPointerStates();
    if (!progressMode_) {
        if (zone_ == ListZone::Pane) {
            OpenPane(false);
            // Has to follow OpenPane, which stops the row effects.
            StartRowEffect(StateEffect::FocusOut);
        } else if (zone_ == ListZone::ScrollBar) {
            effects_.scrollBar = StateEffect::FocusOut;
            values_.scrollFocusOutEffect.Start();
        } else {
            StartRowEffect(StateEffect::FocusOut);
        }
    }
    RefreshTexts();
    return S_OK;
}

HRESULT List::Move(MoveDir direction)
{
    if (RefusesInput())
        return S_FALSE;
    const LONG view = Geometry().ViewRows();
    const bool vertical = direction == mdirUp || direction == mdirDown;
    const LONG sign = direction == mdirUp ? -1 : 1;
    if (zone_ == ListZone::ScrollBar) {
        if (vertical) {
            const LONG step = keyRepeat_.NextStep(view, direction);
            // One page is view rows, multiplied by the step that key repeat gives: 6 rows in view
            // and a step of 2 ask for 12. MoveFocus cuts that down at the list's ends.
            MoveFocus(sign * view * step, true);
            return S_OK;
        }
        if (direction == mdirLeft) {
            LeaveScrollBar();
            PlaySound(kFocusSound);
            return S_OK;
        }
        return S_FALSE;
    }
    if (vertical) {
        const LONG step = keyRepeat_.NextStep(view, direction);
        const bool moved = MoveFocus(sign * step, false);
        // At the list's end a single step returns S_FALSE, while a repeat step of 2 or more still
        // returns S_OK.
        return moved || step >= 2 ? S_OK : S_FALSE;
    }
    if (zone_ == ListZone::Pane) {
        // The search starts beside the current button, so that button can't be found again.
        const LONG next =
            NearestEnabledButton(paneButton_ + (direction == mdirLeft ? -1 : 1), direction == mdirLeft ? -1 : 1);
        if (next >= 0) {
            SetPaneButton(next);
            return S_OK;
        }
        // Past the last button on the right the focus goes on to the scroll bar; on the left there
        // is nowhere to go.
        if (direction == mdirLeft || !CanEnterScrollBar())
            return S_FALSE;
        // The order matters: OpenPane sets the zone to Rows and gives the row a focus-in effect,
        // and EnterScrollBar then replaces both.
        OpenPane(false);
        EnterScrollBar();
        return S_OK;
    }
    if (direction == mdirRight && CanEnterScrollBar()) {
        EnterScrollBar();
        return S_OK;
    }
    return S_FALSE;
}

HRESULT List::OnCommand(LONG vmsg)
{
    if (RefusesInput())
        return S_FALSE;
    if (vmsg >= vmsg1 && vmsg <= vmsg9) {
        // A match moves focus and top row only: no notification, text refresh, effect
        // or sound.
        JumpByDigit(static_cast<int>(vmsg - vmsg0));
        return S_OK;
    }
    if (vmsg == vmsgPageUp || vmsg == vmsgPageDown) {
        const LONG view = Geometry().ViewRows();
        const LONG step = keyRepeat_.NextStep(view, vmsg == vmsgPageUp ? mdirUp : mdirDown);
        MoveFocus((vmsg == vmsgPageUp ? -1 : 1) * view * step, true);
        return S_OK;
    }
    if (vmsg == vmsgClearAll) {
        const LONG button = ButtonById(L"delete");
        if (zone_ != ListZone::Rows || !IsButtonUsable(button))
            return S_FALSE;
        // The button and rowSelected_ are set before SelectControl, so the choice is already in
        // place when the site is called.
        paneButton_ = button;
        rowSelected_ = false;
        PlaySkinSound(values_.deleteSound);
        if (site_)
            site_->SelectControl(static_cast<ILumaroList*>(this));
        return S_OK;
    }
    return S_FALSE;
}

HRESULT List::OnKey(LONG character)
{
    if (character < 32)
        return S_FALSE;
    const std::wstring typed = TypeCharacter(static_cast<wchar_t>(character));
    FindByPrefix(typed, true);
    return S_OK;
}

// Without an enabled button only a plain select works, and it presses the row. With one, more
// opens the pane from the rows, play uses the button with the id "play", and a plain select
// presses the row, or the current button when the pane is open.
HRESULT List::Select(LONG, LONG more, LONG play)
{
    if (RefusesInput() || zone_ == ListZone::ScrollBar)
        return S_FALSE;
    if (!HasEnabledButton()) {
        if (more || play)
            return S_FALSE;
        PressRow();
        return S_OK;
    }
    if (play) {
        const LONG button = ButtonById(L"play");
        if (!IsButtonUsable(button))
            return S_FALSE;
        paneButton_ = button;
        if (zone_ != ListZone::Pane) {
            rowSelected_ = false;
            PressRow();
            return S_OK;
        }
    } else if (zone_ == ListZone::Rows) {
        if (more) {
            OpenPane(true);
            // A value apart from S_OK and S_FALSE: the pane opened, but nothing was pressed.
            return 2;
        }
        // A plain press on a row also picks the first enabled button; rowSelected_ tells it apart
        // from a press meant for a button.
        paneButton_ = NearestEnabledButton(0, 1);
        rowSelected_ = true;
        PressRow();
        return S_OK;
    } else if (more) {
        return S_FALSE;
    }
    pressed_ = true;
    effects_.paneButton = StateEffect::Pressed;
    values_.panePressedEffect.Start();
    PlaySkinSound(values_.paneSelectSound);
    OpenPane(false);
    // Closing the pane leaves paneButton_ alone, so together with this it still names the pressed
    // button.
    rowSelected_ = false;
    return S_OK;
}

// ---- Pointer and wheel ----

HRESULT List::PointerMove(LONG x, LONG y)
{
    if (RefusesInput())
        return S_FALSE;
    const ListGeometry geometry = Geometry();
    const LONG rows = RowCount();
    const LONG view = geometry.ViewRows();
    if (thumb_.held) {
        // Measured from where the thumb was grabbed, not from the previous move, so rounding
        // doesn't add up during a long drag.
        const LONG wanted = geometry.DraggedTopRow(rows, thumb_.y, thumb_.topRow, y);
        if (wanted != TopRow())
            MoveFocus(wanted - TopRow(), true);
        return S_OK;
    }
    const LONG row = geometry.RowAt(x, y, TopRow());
    if (row >= 0) {
        // The first and last rows in view act as scroll zones while rows lie beyond them: with 5
        // in view, top 3 and 20 rows, row 3 gives 1, row 7 gives 2 and rows 4 to 6 give 0.
        const LONG hover = row == TopRow() && TopRow() > 0 ? 1 : row == TopRow() + view - 1 && row + 1 < rows ? 2 : 0;
        if (hover != 0) {
            // The first step comes at the next tick.
            if (hover != hoverDirection_)
                hoverTime_ = kHoverStepMilliseconds;
            // Since the time is set only on a change of direction, moving about within the same
            // edge row doesn't restart the wait.
            hoverDirection_ = hover;
            return S_OK;
        }
        hoverDirection_ = 0;
        // The view can hold more rows than the list has; the space below the last one isn't a
        // target.
        if (row >= rows)
            return S_FALSE;
        if (active_ && zone_ == ListZone::Rows && row == FocusRow())
            return S_OK;
        const LONG oldFocus = FocusRow();
        // The focus is stored before the pane is closed below, so that OpenPane takes over the new
        // row.
        SetFocusRow(row);
        SetUserMoved();
        values_.scrollEffect.Stop();
        if (zone_ == ListZone::ScrollBar)
            LeaveScrollBar();
        else if (zone_ == ListZone::Pane)
            OpenPane(false);
        else {
            effects_.previousFocusRow = oldFocus;
            StartRowEffect(StateEffect::FocusIn);
        }
        active_ = true;
        zone_ = ListZone::Rows;
        PlaySound(kFocusSound);
        RefreshTexts();
        NotifyFocusChange();
        return S_OK;
    }
    hoverDirection_ = 0;
    if (geometry.InStrip(x, y) && CanEnterScrollBar()) {
        // Entering only on a change of zone keeps further moves within the strip from restarting
        // the effects and the sound.
        if (zone_ != ListZone::ScrollBar) {
            ClosePaneIfOpen();
            EnterScrollBar();
        }
        active_ = true;
        return S_OK;
    }
    return S_FALSE;
}

HRESULT List::PointerMoveOverlay(LONG x, LONG y)
{
    if (RefusesInput() || zone_ != ListZone::Pane)
        return S_FALSE;
    const std::vector<ControlRect> rects = PaneButtonRects();
    for (std::size_t button = 0; button < rects.size(); ++button) {
        if (IsButtonUsable(static_cast<LONG>(button)) && rects[button].Contains(x, y)) {
            // The effects, sound and tooltip of SetPaneButton run only when the pointer reaches a
            // different button.
            if (static_cast<LONG>(button) != paneButton_)
                SetPaneButton(static_cast<LONG>(button));
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT List::PointerDown(LONG x, LONG y)
{
    // A nonzero hover direction means the pointer rests on an edge row that scrolls, and such a
    // row takes no press.
    if (RefusesInput() || hoverDirection_ != 0)
        return S_FALSE;
    if (zone_ == ListZone::Pane) {
        const std::vector<ControlRect> rects = PaneButtonRects();
        // The usable test must come before the indexing, because paneButton_ can be negative when
        // no button is enabled.
        if (!active_ || !IsButtonUsable(paneButton_) || !rects[static_cast<std::size_t>(paneButton_)].Contains(x, y))
            return S_FALSE;
        pointerPressed_ = true;
        return S_OK;
    }
    if (!active_)
        return S_FALSE;
    const ListGeometry geometry = Geometry();
    const LONG rows = RowCount();
    const LONG row = geometry.RowAt(x, y, TopRow());
    if (row >= 0 && row < rows) {
        // Only the focus moves, not the top row, so the pressed row stays under the pointer until
        // the release.
        if (row != FocusRow()) {
            effects_.previousFocusRow = FocusRow();
            SetFocusRow(row);
            SetUserMoved();
            StartRowFocusEffects();
            PlaySound(kFocusSound);
        }
        pointerPressed_ = true;
        return S_OK;
    }
    if (!geometry.InStrip(x, y) || geometry.AllFit(rows))
        return S_FALSE;
    const ControlRect thumb = geometry.Thumb(rows, TopRow());
    if (y >= thumb.y && y < thumb.y + thumb.height) {
        // Keeps the grab's y and top row, from which PointerMove works out each drag position.
        thumb_ = {true, y, TopRow()};
        return S_OK;
    }
    const LONG view = geometry.ViewRows();
    // A press on the track beside the thumb moves one page towards the pointer.
    MoveFocus(y < thumb.y ? -view : view, true);
    return S_OK;
}

HRESULT List::PointerUp(LONG x, LONG y)
{
    if (thumb_.held) {
        // Ends the drag before pointerPressed_ is looked at, so letting go of the thumb doesn't
        // count as a press on a row.
        thumb_ = {};
        return S_OK;
    }
    if (!pointerPressed_)
        return S_FALSE;
    pointerPressed_ = false;
    if (zone_ == ListZone::Pane) {
        const std::vector<ControlRect> rects = PaneButtonRects();
        return IsButtonUsable(paneButton_) && rects[static_cast<std::size_t>(paneButton_)].Contains(x, y) ? S_OK
                                                                                                          : S_FALSE;
    }
    return active_ && zone_ == ListZone::Rows && Geometry().RowAt(x, y, TopRow()) >= 0 ? S_OK : S_FALSE;
}

HRESULT List::OnInput(LONG wheelDelta)
{
    if (RefusesInput() || !active_)
        return S_FALSE;
    wheelRemainder_ += wheelDelta;
    // A positive delta moves up, hence the negative divisor. Parts of a notch are carried over:
    // three deltas of 50 give 0, 0 and -1 rows and leave 30 for the next call.
    const LONG rows = wheelRemainder_ / -kWheelNotch;
    wheelRemainder_ %= kWheelNotch;
    if (rows != 0)
        MoveFocus(rows, true);
    return S_OK;
}

HRESULT List::DragOver(LONG, LONG, DWORD*, IControlInput**)
{
    return S_FALSE;
}

HRESULT List::Drop(DWORD*, IControlInput**)
{
    return S_FALSE;
}
