// The thumbnail grid's input: pixel scrolling, focus moves by rows and items, the three
// zones, the pane and its buttons, commands, typed characters, the pointer and the wheel.
#include "LumaroControls/grid/Thumbnail.h"

#include "LumaroControls/PaneButtons.h"
#include "idl/Vmsg.h"

#include <algorithm>

namespace {

// Windows reports one wheel detent as 120. Finer wheels send smaller deltas, which OnInput()
// collects in wheelRemainder_ until they reach this.
constexpr LONG kWheelNotch = 120;

} // namespace

// Deactivate() calls this so that a press, a thumb drag or part of a wheel notch from before the
// loss of focus can't be completed afterwards.
void Thumbnail::ClearPointerStates()
{
    pointerPressed_ = false;
    thumb_ = {};
    wheelRemainder_ = 0;
}

bool Thumbnail::RefusesInput()
{
    return !CanTakeInput() || RowCount() == 0;
}

HRESULT Thumbnail::GetInputRect(LONG* x, LONG* y, LONG* width, LONG* height)
{
    if (RowCount() == 0)
        return S_FALSE;
    return SkinControl::GetInputRect(x, y, width, height);
}

// Layout() runs before Grid() is read, as in the other methods here that depend on the geometry. A
// content that fits its view has no scroll bar to focus.
bool Thumbnail::CanEnterScrollBar()
{
    Layout();
    return !Grid().Fits() && !values_.noScrollFocus;
}

// ---- Effects and zones ----

void Thumbnail::StartCellEffect(StateEffect kind)
{
    // The state is recorded even when StateEffectOf() has no effect to start for the kind.
    effects_.cell = kind;
    if (SkinEffect* effect = StateEffectOf(kind, values_.focusInEffect, values_.focusOutEffect, &values_.pressedEffect))
        effect->Start();
}

// A focus move concerns two cells: the new one plays focus-in and previousFocusRow plays
// focus-out. The focus-out effect is started directly, because StartCellEffect() would replace the
// FocusIn state just set.
void Thumbnail::StartCellFocusEffects()
{
    StartCellEffect(StateEffect::FocusIn);
    values_.focusOutEffect.Start();
    values_.focusMoveEffect.Start();
}

// The pane isn't touched here, so a caller that may have it open closes it first, as PointerMove()
// does.
void Thumbnail::EnterScrollBar()
{
    zone_ = GridZone::ScrollBar;
    effects_.scrollBar = StateEffect::FocusIn;
    values_.scrollFocusInEffect.Start();
    StartCellEffect(StateEffect::FocusOut);
    PlaySkinSound(values_.focusScrollSound);
}

// No sound is played here; Move() and PointerMove() play the focus sound themselves.
void Thumbnail::LeaveScrollBar()
{
    zone_ = GridZone::Cells;
    effects_.scrollBar = StateEffect::FocusOut;
    values_.scrollFocusOutEffect.Start();
    StartCellEffect(StateEffect::FocusIn);
}

// Opening and closing the pane both begin here, so effects of the zone being left don't run on
// into the new one. All three states go back to None, and the caller then sets those it needs.
void Thumbnail::StopZoneEffects()
{
    for (SkinEffect* effect :
         {&values_.focusInEffect, &values_.focusOutEffect, &values_.pressedEffect, &values_.scrollFocusInEffect,
          &values_.scrollFocusOutEffect, &values_.paneOnEffect, &values_.paneOffEffect, &values_.paneFocusInEffect,
          &values_.paneFocusOutEffect, &values_.panePressedEffect})
        effect->Stop();
    effects_.cell = StateEffect::None;
    effects_.scrollBar = StateEffect::None;
    effects_.paneButton = StateEffect::None;
}

void Thumbnail::ShowButtonTooltip()
{
    if (!site_)
        return;
    const std::vector<PaneButton>& buttons = buttons_.Records();
    // IsPaneButtonUsable() is tested before the index is used, since paneButton_ may be negative
    // or out of date. A closed pane or an unusable button sends an empty text instead.
    Bstr text(paneOpen_ && IsPaneButtonUsable(buttons, paneButton_)
                  ? buttons[static_cast<std::size_t>(paneButton_)].tooltip.Get()
                  : L"");
    site_->ShowTooltipText(text.Get());
}

void Thumbnail::SetPaneButton(LONG button)
{
    // The old button is saved before paneButton_ is overwritten, because the focus-out effect
    // started below belongs to it.
    effects_.previousPaneButton = paneButton_;
    paneButton_ = button;
    PlaySkinSound(values_.paneFocusSound);
    effects_.paneButton = StateEffect::FocusIn;
    values_.paneFocusInEffect.Start();
    values_.paneFocusOutEffect.Start();
    ShowButtonTooltip();
}

void Thumbnail::OpenPane()
{
    StopZoneEffects();
    const std::vector<PaneButton>& buttons = buttons_.Records();
    // The search starts at the remembered button, capped to the last index, and goes down; only if
    // that finds nothing does it go up. With three buttons, only button 2 enabled and paneButton_
    // at 0, the first search fails and the second gives 2.
    LONG button = NearestEnabledPaneButton(buttons, std::min(paneButton_, static_cast<LONG>(buttons.size()) - 1), -1);
    if (button < 0)
        button = NearestEnabledPaneButton(buttons, std::max(paneButton_, LONG{0}), 1);
    paneButton_ = button;
    zone_ = GridZone::Pane;
    paneOpen_ = true;
    effects_.paneButton = StateEffect::FocusIn;
    SetPaneRow(FocusRow());
    SetUserMoved();
    // YieldPage(1) is paired with YieldPage(0) in ClosePane(), so every way out of an open pane
    // has to go through that method.
    if (site_)
        site_->YieldPage(1);
    PlaySkinSound(values_.paneOpenSound);
    values_.paneOnEffect.Start();
    values_.paneFocusInEffect.Start();
    ShowButtonTooltip();
}

// With returnToCells false, zone_ stays at Pane while paneOpen_ turns false. That is why other
// methods test both before they treat the pane as open; AfterMove() brings the zone back to Cells
// at the next focus change.
void Thumbnail::ClosePane(bool returnToCells)
{
    StopZoneEffects();
    if (returnToCells)
        zone_ = GridZone::Cells;
    paneOpen_ = false;
    // Deactivate() clears active_ before it closes the pane, so a grid losing focus doesn't play
    // focus-in here.
    if (active_)
        StartCellEffect(StateEffect::FocusIn);
    if (site_)
        site_->YieldPage(0);
    PlaySkinSound(values_.paneCloseSound);
    values_.paneOffEffect.Start();
    if (site_) {
        Bstr empty(L"");
        site_->ShowTooltipText(empty.Get());
    }
}

void Thumbnail::PressCell()
{
    pressed_ = true;
    StartCellEffect(StateEffect::Pressed);
    PlaySound(kSelectSound);
}

// ---- Scrolling and focus moves ----

void Thumbnail::AfterMove(LONG oldFocus, LONG oldOffset, LONG sign)
{
    const bool focusChanged = FocusRow() != oldFocus;
    if (focusChanged) {
        SetUserMoved();
        // ClosePane() starts the effects for the return to the cells itself, so this branch
        // doesn't start the cell focus effects as the next one does.
        if (zone_ == GridZone::Pane) {
            if (paneOpen_)
                ClosePane(true);
            zone_ = GridZone::Cells;
        } else if (zone_ == GridZone::Cells) {
            effects_.previousFocusRow = oldFocus;
            StartCellFocusEffects();
        }
    }
    if (ScrollOffset() != oldOffset) {
        // The scroll starts from the drawn offset and not from oldOffset, so a scroll begun while
        // another is still running goes on from the position on screen.
        scrollFrom_ = drawnOffset_;
        values_.scrollEffect.Start();
        LONG disabled = 0;
        // Without a site, or when the query fails, animation counts as enabled.
        if (!site_ || FAILED(site_->IsAnimationDisabled(&disabled)) || !disabled)
            slide_ = sign < 0 ? -1 : 1;
    }
    // Texts and the notification come last, when zone, effects and scroll state already match the
    // new focus row.
    if (focusChanged) {
        RefreshTexts();
        NotifyFocusChange();
    }
}

// Scrolls the content while there is room that way, and otherwise moves the focus to the first or
// last row. The result is false only when neither happened.
bool Thumbnail::ScrollByPixels(LONG delta)
{
    Layout();
    const GridGeometry& grid = Grid();
    if (grid.Fits() || delta == 0)
        return false;
    const LONG oldFocus = FocusRow();
    const LONG oldOffset = ScrollOffset();
    const LONG maximum = grid.ContentHeight() - grid.ViewHeight();
    bool handled = false;
    if (delta < 0 && oldOffset > 0) {
        SetScrollOffset(std::max(oldOffset + delta, LONG{0}), true, 1);
        handled = true;
    } else if (delta > 0 && oldOffset < maximum) {
        // The target is capped at the bottom, and the second argument is false just for that case.
        // With content 1000, view 400 and offset 500, a delta of 400 wants 900, gets the maximum
        // of 600 and passes false.
        const LONG wanted = std::min(oldOffset + delta, maximum);
        SetScrollOffset(wanted, wanted < maximum, -1);
        handled = true;
    }
    if (handled) {
        // The focus follows the scrolled view before AfterMove() compares rows, so a focus change
        // caused by scrolling is noticed too.
        BringFocusToView();
        PlaySkinSound(values_.scrollSound);
    } else {
        // The content already stands at this edge, so the focus goes to the outermost row in its
        // present column. It counts as handled only if the row changed.
        if (delta < 0)
            FocusFirstRow(FocusColumn());
        else
            FocusLastRow(FocusColumn());
        handled = FocusRow() != oldFocus;
    }
    AfterMove(oldFocus, oldOffset, delta);
    return handled;
}

// KeepFocusInView() must come before AfterMove(), which detects the scroll it causes and animates
// it. The focus sound plays even when the focus couldn't move; the result tells the caller which
// it was.
bool Thumbnail::MoveByRows(LONG rows)
{
    Layout();
    const LONG oldFocus = FocusRow();
    const LONG oldOffset = ScrollOffset();
    const bool moved = MoveFocusByRows(rows);
    KeepFocusInView();
    PlaySound(kFocusSound);
    AfterMove(oldFocus, oldOffset, rows);
    return moved;
}

bool Thumbnail::MoveByItems(LONG items)
{
    Layout();
    const LONG oldFocus = FocusRow();
    const LONG oldOffset = ScrollOffset();
    const bool moved = MoveFocusInRow(items);
    KeepFocusInView();
    PlaySound(kFocusSound);
    AfterMove(oldFocus, oldOffset, items);
    return moved;
}

// ---- Focus ----

HRESULT Thumbnail::Activate(LONG direction, LONG, LONG)
{
    // An empty grid accepts activation only with direction 0.
    if (!CanTakeInput() || (RowCount() == 0 && direction != 0))
        return S_FALSE;
    Layout();
    active_ = true;
    // The scroll bar is reached from the cells by moving right, so a focus that arrives moving
    // left meets it first. Directions 5 and 6 go back to it only if it was the zone last used,
    // which Deactivate() leaves in place.
    const bool toScrollBar =
        direction == mdirLeft || ((direction == 5 || direction == 6) && zone_ == GridZone::ScrollBar);
    if (toScrollBar && CanEnterScrollBar()) {
        zone_ = GridZone::ScrollBar;
        effects_.scrollBar = StateEffect::FocusIn;
        values_.scrollFocusInEffect.Start();
        PlaySkinSound(values_.focusScrollSound);
        RefreshTexts();
        return S_OK;
    }
    // These directions keep the focus row and scroll offset as they were.
    if (direction == 5 || direction == 6) {
        StartCellEffect(StateEffect::FocusIn);
        PlaySound(kFocusSound);
        RefreshTexts();
        return S_OK;
    }
    zone_ = GridZone::Cells;
    const LONG oldFocus = FocusRow();
    // Moving up enters the grid from below, so the last row takes the focus. The content height is
    // deliberately too large an offset, which ClampScroll() then limits, and JumpDrawnOffset()
    // shows the result without a scroll animation.
    if (direction == mdirUp && RowCount() > 0) {
        FocusLastRow(FocusColumn());
        SetScrollOffset(Grid().ContentHeight(), false, 0);
        ClampScroll();
        JumpDrawnOffset();
    } else if (direction == mdirDown && RowCount() > 0) {
        FocusFirstRow(FocusColumn());
        SetScrollOffset(0, false, 0);
        JumpDrawnOffset();
    }
    if (FocusRow() != oldFocus)
        NotifyFocusChange();
    StartCellEffect(StateEffect::FocusIn);
    PlaySound(kFocusSound);
    RefreshTexts();
    return S_OK;
}

HRESULT Thumbnail::GetCenter(LONG* x, LONG* y)
{
    if (!x || !y)
        return E_POINTER;
    const ThumbnailLayout& layout = Layout();
    const ControlRect site = Rect();
    if (zone_ == GridZone::ScrollBar) {
        const ControlRect thumb = Thumb();
        *x = thumb.x + thumb.width / 2;
        *y = thumb.y + thumb.height / 2;
        return S_OK;
    }
    const LONG gridLeft = site.x + values_.margin.left;
    const LONG gridTop = site.y + values_.margin.top;
    // Without a focused row the middle of the grid area stands in.
    if (FocusRow() < 0) {
        *x = gridLeft + layout.width / 2;
        *y = gridTop + layout.height / 2;
        return S_OK;
    }
    const ControlRect cell = CellRect(FocusRow());
    // A header takes a whole band and not one cell, so its centre is the middle of the grid width
    // and half the header height.
    if (Grid().IsHeader(FocusRow())) {
        *x = gridLeft + layout.width / 2;
        *y = cell.y + values_.groupRowHeight / 2;
        return S_OK;
    }
    *x = cell.x + cell.width / 2;
    *y = cell.y + cell.height / 2;
    return S_OK;
}

HRESULT Thumbnail::Deactivate()
{
    // This has to be cleared before ClosePane(), which tests it. The scroll bar zone is kept,
    // unlike the pane, so that Activate() can return to it.
    active_ = false;
    ClearPointerStates();
    if (zone_ == GridZone::Pane) {
        if (paneOpen_)
            ClosePane(true);
        zone_ = GridZone::Cells;
        StartCellEffect(StateEffect::FocusOut);
    } else if (zone_ == GridZone::ScrollBar) {
        effects_.scrollBar = StateEffect::FocusOut;
        values_.scrollFocusOutEffect.Start();
    } else {
        StartCellEffect(StateEffect::FocusOut);
    }
    RefreshTexts();
    return S_OK;
}

HRESULT Thumbnail::Move(MoveDir direction)
{
    if (RefusesInput())
        return S_FALSE;
    const ThumbnailLayout& layout = Layout();
    const bool vertical = direction == mdirUp || direction == mdirDown;
    const LONG sign = direction == mdirUp || direction == mdirLeft ? -1 : 1;
    if (zone_ == GridZone::ScrollBar) {
        if (vertical) {
            const LONG step = keyRepeat_.NextStep(3 * layout.rows, direction);
            // In the scroll bar zone a step is a whole grid height: step 2 upwards at height 400
            // scrolls by -800.
            ScrollByPixels(sign * step * layout.height);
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
        const LONG step = keyRepeat_.NextStep(3 * layout.rows, direction);
        const bool moved = MoveByRows(sign * step);
        // S_FALSE reports the move as not taken. A step of 2 or more returns S_OK even at the
        // edge, so a repeating key that runs into the first or last row is still consumed here.
        return moved || step >= 2 ? S_OK : S_FALSE;
    }
    if (zone_ == GridZone::Pane && paneOpen_) {
        // The search starts beside the current button in the direction of the move. When no
        // enabled button is left that way, the pane closes and the same key press goes on as a
        // move between cells.
        const LONG next = NearestEnabledPaneButton(buttons_.Records(), paneButton_ + sign, static_cast<int>(sign));
        if (next >= 0) {
            SetPaneButton(next);
            return S_OK;
        }
        ClosePane(true);
    }
    if (direction == mdirLeft)
        return MoveByItems(-1) ? S_OK : S_FALSE;
    // The neighbour is checked before moving, so a right press on the last cell of a band, or on a
    // header, goes on to the scroll bar.
    if (Grid().HasRightNeighbour(FocusRow()))
        return MoveByItems(1) ? S_OK : S_FALSE;
    if (CanEnterScrollBar()) {
        zone_ = GridZone::Cells;
        EnterScrollBar();
        return S_OK;
    }
    return S_FALSE;
}

HRESULT Thumbnail::OnCommand(LONG vmsg)
{
    if (RefusesInput())
        return S_FALSE;
    // The difference to vmsg0 is the digit itself, 1 to 9; zero is left out of the range.
    if (vmsg >= vmsg1 && vmsg <= vmsg9) {
        JumpByDigit(static_cast<int>(vmsg - vmsg0));
        return S_OK;
    }
    if (vmsg == vmsgPageUp || vmsg == vmsgPageDown) {
        const ThumbnailLayout& layout = Layout();
        const LONG step = keyRepeat_.NextStep(3 * layout.rows, vmsg == vmsgPageUp ? mdirUp : mdirDown);
        ScrollByPixels((vmsg == vmsgPageUp ? -1 : 1) * step * layout.height);
        return S_OK;
    }
    if (vmsg == vmsgClearAll) {
        const LONG button = PaneButtonById(buttons_.Records(), L"delete");
        // The command works only from the cells and only while the item offers a usable delete
        // button, so it can't do more than the pane would.
        if (zone_ != GridZone::Cells || !IsPaneButtonUsable(buttons_.Records(), button))
            return S_FALSE;
        // The button and cellSelected_ are set before SelectControl(), so they are already in
        // place when the site acts on the call.
        paneButton_ = button;
        cellSelected_ = false;
        PlaySkinSound(values_.deleteSound);
        if (site_)
            site_->SelectControl(static_cast<ILumaroThumbnail*>(this));
        return S_OK;
    }
    return S_FALSE;
}

HRESULT Thumbnail::OnKey(LONG character)
{
    // Codes below 32 are control characters, such as Backspace (8) and Enter (13), and take no
    // part in the search by typed prefix.
    if (character < 32)
        return S_FALSE;
    const std::wstring typed = TypeCharacter(static_cast<wchar_t>(character));
    FindByPrefix(typed, true);
    return S_OK;
}

HRESULT Thumbnail::Select(LONG, LONG more, LONG play)
{
    if (RefusesInput() || zone_ == GridZone::ScrollBar)
        return S_FALSE;
    const std::vector<PaneButton>& buttons = buttons_.Records();
    // With no enabled pane button, or on a header, just the plain press is left; the more and play
    // variants have nothing to act on.
    if (!HasEnabledPaneButton(buttons) || Grid().IsHeader(FocusRow())) {
        if (more || play)
            return S_FALSE;
        PressCell();
        return S_OK;
    }
    if (play) {
        const LONG button = PaneButtonById(buttons, L"play");
        if (!IsPaneButtonUsable(buttons, button))
            return S_FALSE;
        paneButton_ = button;
        // With the pane closed, play presses the cell with the play button chosen. With it open,
        // control falls through to the button press at the end.
        if (!paneOpen_) {
            cellSelected_ = false;
            PressCell();
            return S_OK;
        }
    } else if (!paneOpen_) {
        if (more) {
            OpenPane();
            RefreshTexts();
            PlaySound(kSelectSound);
            // The value 2 is a success code but differs from S_OK, which lets a caller tell an
            // opened pane from a completed press.
            return 2;
        }
        // A plain press stands for the first enabled button, and cellSelected_ marks that it came
        // from the cell.
        paneButton_ = NearestEnabledPaneButton(buttons, 0, 1);
        cellSelected_ = true;
        PressCell();
        return S_OK;
    } else if (more) {
        return S_FALSE;
    }
    pressed_ = true;
    effects_.paneButton = StateEffect::Pressed;
    values_.panePressedEffect.Start();
    PlaySkinSound(values_.paneSelectSound);
    ClosePane(false);
    cellSelected_ = false;
    return S_OK;
}

// ---- Pointer and wheel ----

LONG Thumbnail::CellAtPoint(LONG x, LONG y)
{
    const ThumbnailLayout& layout = Layout();
    const ControlRect site = Rect();
    // The point is taken relative to the first cell's corner: the margin and the layout's offset
    // are both subtracted, as spare space lies before that cell.
    const LONG gridX = x - (site.x + values_.margin.left + layout.xOffset);
    const LONG gridY = y - (site.y + values_.margin.top + layout.yOffset);
    if (gridX < 0 || gridX >= layout.gridWidth || gridY < 0 || gridY >= Grid().ViewHeight())
        return -1;
    LONG row = 0;
    LONG inBand = 0;
    // CellAt() gives the header or the leftmost cell of the band; the column is added below.
    Grid().CellAt(ScrollOffset() + gridY, &row, &inBand);
    if (row >= RowCount())
        return -1;
    if (Grid().IsHeader(row))
        return row;
    // The gap after a cell counts as part of it. With cells of 100 and gaps of 10, gridX 105 is
    // still column 0 and 230 is column 2.
    row += std::min(gridX / std::max(layout.cellWidth + layout.columnGap, LONG{1}), layout.columns - 1);
    return row <= Grid().LastOfGroup(row - Grid().ColumnOf(row)) ? row : -1;
}

bool Thumbnail::OnFocusedPaneButton(LONG x, LONG y)
{
    if (zone_ != GridZone::Pane || !paneOpen_ || !IsPaneButtonUsable(buttons_.Records(), paneButton_))
        return false;
    return PaneButtonRects()[static_cast<std::size_t>(paneButton_)].Contains(x, y);
}

HRESULT Thumbnail::PointerMoveOverlay(LONG x, LONG y)
{
    if (RefusesInput() || zone_ != GridZone::Pane || !paneOpen_ || !PaneRect().Contains(x, y))
        return S_FALSE;
    const std::vector<ControlRect> rects = PaneButtonRects();
    for (std::size_t button = 0; button < rects.size(); ++button) {
        const LONG index = static_cast<LONG>(button);
        // The current button is skipped, so its effects and sound don't restart with each pointer
        // move over it.
        if (index != paneButton_ && IsPaneButtonUsable(buttons_.Records(), index) && rects[button].Contains(x, y))
            SetPaneButton(index);
    }
    return S_OK;
}

HRESULT Thumbnail::PointerMove(LONG x, LONG y)
{
    if (RefusesInput())
        return S_FALSE;
    Layout();
    const GridGeometry& grid = Grid();
    // While the thumb is held, the drag takes every move, even when the pointer has left the
    // strip.
    if (thumb_.held) {
        const ControlRect thumb = Thumb();
        const LONG track = ScrollStrip().height - values_.marginScroll.top - values_.marginScroll.bottom;
        // A thumb that fills its track has nowhere to go.
        if (track <= thumb.height)
            return S_OK;
        // Thumb travel is scaled to content travel from the start of the drag, so rounding doesn't
        // add up. With range 1500, track 400 and thumb 100, a drag of 20 pixels adds 1500 * 20 /
        // 300 = 100 to the starting offset. The product is taken in long long because it could
        // overflow a LONG.
        const LONG range = grid.ContentHeight() - grid.ViewHeight();
        const LONG wanted =
            static_cast<LONG>(static_cast<long long>(range) * (y - thumb_.y) / (track - thumb.height)) + thumb_.offset;
        const LONG oldFocus = FocusRow();
        const LONG oldOffset = ScrollOffset();
        SetScrollOffset(std::clamp(wanted, LONG{0}, std::max(range, LONG{0})), false, 0);
        BringFocusToView();
        AfterMove(oldFocus, oldOffset, wanted - oldOffset);
        return S_OK;
    }
    const LONG row = CellAtPoint(x, y);
    if (row >= 0) {
        // Moving within the focused cell changes nothing, so effects, sound and notification don't
        // repeat.
        if (active_ && zone_ == GridZone::Cells && row == FocusRow())
            return S_OK;
        const LONG oldFocus = FocusRow();
        SetFocusRow(row);
        ClampToRows();
        SetUserMoved();
        if (zone_ == GridZone::ScrollBar)
            LeaveScrollBar();
        else if (zone_ == GridZone::Pane && paneOpen_)
            ClosePane(true);
        else {
            effects_.previousFocusRow = oldFocus;
            StartCellFocusEffects();
        }
        active_ = true;
        zone_ = GridZone::Cells;
        PlaySound(kFocusSound);
        RefreshTexts();
        if (FocusRow() != oldFocus)
            NotifyFocusChange();
        return S_OK;
    }
    if (ScrollStrip().Contains(x, y) && CanEnterScrollBar()) {
        if (zone_ != GridZone::ScrollBar) {
            if (paneOpen_)
                ClosePane(true);
            EnterScrollBar();
        }
        active_ = true;
        return S_OK;
    }
    return S_FALSE;
}

HRESULT Thumbnail::PointerDown(LONG x, LONG y)
{
    // A press needs an active grid, so Activate() or a PointerMove() that takes the focus has to
    // come first.
    if (RefusesInput() || !active_)
        return S_FALSE;
    if (zone_ == GridZone::Pane && paneOpen_) {
        if (!OnFocusedPaneButton(x, y))
            return S_FALSE;
        pointerPressed_ = true;
        return S_OK;
    }
    const LONG row = CellAtPoint(x, y);
    if (row >= 0) {
        if (row != FocusRow()) {
            effects_.previousFocusRow = FocusRow();
            SetFocusRow(row);
            ClampToRows();
            KeepFocusInView();
            SetUserMoved();
            StartCellFocusEffects();
            PlaySound(kFocusSound);
        }
        pointerPressed_ = true;
        return S_OK;
    }
    if (!ScrollStrip().Contains(x, y) || Grid().Fits())
        return S_FALSE;
    const ControlRect thumb = Thumb();
    if (y >= thumb.y && y < thumb.y + thumb.height) {
        // The pointer's y and the offset at the press are the origin PointerMove() measures the
        // drag from.
        thumb_ = {true, y, ScrollOffset()};
        return S_OK;
    }
    // A press on the strip outside the thumb scrolls one view height towards the pointer.
    ScrollByPixels(y < thumb.y ? -Grid().ViewHeight() : Grid().ViewHeight());
    return S_OK;
}

HRESULT Thumbnail::PointerUp(LONG x, LONG y)
{
    // Ending a drag is handled before the press test, so it doesn't count as a click.
    if (thumb_.held) {
        thumb_ = {};
        return S_OK;
    }
    if (!pointerPressed_)
        return S_FALSE;
    pointerPressed_ = false;
    if (zone_ == GridZone::Pane)
        return OnFocusedPaneButton(x, y) ? S_OK : S_FALSE;
    return active_ && zone_ == GridZone::Cells && CellAtPoint(x, y) >= 0 ? S_OK : S_FALSE;
}

HRESULT Thumbnail::OnInput(LONG wheelDelta)
{
    if (RefusesInput() || !active_)
        return S_FALSE;
    wheelRemainder_ += wheelDelta;
    // A positive delta scrolls up, hence the negative divisor. Three deltas of -50 make -150: one
    // notch down, with -30 carried over, since % keeps the sign of the remainder.
    const LONG notches = wheelRemainder_ / -kWheelNotch;
    wheelRemainder_ %= kWheelNotch;
    if (notches != 0)
        ScrollByPixels(Layout().RowPitch() * notches);
    return S_OK;
}
