// The edit box's dropdown list: opening and closing, its geometry below the box, the
// rows kept in view as the item layer changes, scrolling by rows and by pages, the row
// and scroll-bar effects, keys and the pointer with its hover auto-scroll.
#include "LumaroControls/edit/Editbox.h"

#include <algorithm>

namespace {

// The first step of a hover auto-scroll comes at the next tick.
constexpr DWORD kAutoScrollMilliseconds = 300;

} // namespace

// Asking for the state the list is already in does nothing, so the effect and the sound do not
// start over.
HRESULT Editbox::ShowDropdown(VARIANT_BOOL show)
{
    const bool open = show != VARIANT_FALSE;
    if (!HasDropdown() || dropdownShown_ == open)
        return S_OK;
    EditDropdownValues& dropdown = values_.dropdown;
    if (open) {
        // The opposite effect is stopped first, so a list closed while still opening does not run
        // both. DrawOverlay follows dropdownEffect_ and keeps drawing until the hide effect ends,
        // even though dropdownShown_ is already false.
        dropdown.hideEffect.Stop();
        dropdown.showEffect.Start();
        dropdownEffect_ = &dropdown.showEffect;
        PlaySkinSound(dropdown.openSound);
    } else {
        dropdown.showEffect.Stop();
        dropdown.hideEffect.Start();
        dropdownEffect_ = &dropdown.hideEffect;
        PlaySkinSound(dropdown.closeSound);
    }
    dropdownShown_ = open;
    dropdownActive_ = open;
    if (!open)
        ItemData::SetFilter(L"", false);
    // Without focus, the row, bar and box effects have nothing to show. The open or close effect
    // just started is not among those released here.
    if (!focused_)
        ReleaseDropdownEffects();
    // Whether a row's text slides depends on dropdownActive_, so this has to follow the change
    // above.
    RefreshTexts();
    return S_OK;
}

HRESULT Editbox::ToggleDropdown()
{
    return ShowDropdown(dropdownShown_ ? VARIANT_FALSE : VARIANT_TRUE);
}

// The show, hide and scroll effects are left running. rowEffect_ and barEffect_ still point at the
// stopped effects, so callers set or clear them afterwards.
void Editbox::StopDropdownEffects()
{
    EditDropdownValues& dropdown = values_.dropdown;
    for (SkinEffect* effect : {&dropdown.focusInEffect, &dropdown.focusOutEffect, &dropdown.pressedEffect,
                               &dropdown.scrollFocusInEffect, &dropdown.scrollFocusOutEffect})
        effect->Stop();
}

// Clearing the held effects also nulls their pointers, and the drawing passes then attach nothing
// for them.
void Editbox::ReleaseDropdownEffects()
{
    values_.focusInEffect.Stop();
    values_.focusOutEffect.Stop();
    editEffect_ = {};
    StopDropdownEffects();
    rowEffect_ = {};
    barEffect_ = {};
}

// Counts whole rows only: a height of 200 with margins of 5 and 5 and rows of 30 gives 190 / 30 =
// 6. Margins larger than the height give 0.
LONG Editbox::VisibleRows() const
{
    const EditDropdownValues& dropdown = values_.dropdown;
    const LONG rowHeight = std::max<LONG>(dropdown.rowHeight, 1);
    return std::max<LONG>(0, (dropdown.height - dropdown.margin.top - dropdown.margin.bottom) / rowHeight);
}

// The height is rebuilt from whole rows, so a configured 200 with 6 rows of 30 and margins of 5
// becomes 190. The configured width is added to the box's: with 40, the list reaches 40 past the
// right edge if alignLeft is set, and 40 past the left edge otherwise.
ControlRect Editbox::DropdownRect()
{
    const EditDropdownValues& dropdown = values_.dropdown;
    const ControlRect box = Rect();
    const LONG height =
        dropdown.margin.top + VisibleRows() * std::max<LONG>(dropdown.rowHeight, 1) + dropdown.margin.bottom;
    return ControlRect{dropdown.alignLeft ? box.x : box.x - dropdown.width, box.y + box.height,
                       box.width + dropdown.width, height};
}

// The scroll bar's column is left out even when all rows fit. Drawing and hit testing both take
// that column to start at this rectangle's right edge.
ControlRect Editbox::RowArea()
{
    const EditDropdownValues& dropdown = values_.dropdown;
    const ControlRect area = DropdownRect();
    return ControlRect{area.x + dropdown.margin.left, area.y + dropdown.margin.top,
                       area.width - dropdown.margin.left - dropdown.margin.right - dropdown.scrollWidth,
                       VisibleRows() * std::max<LONG>(dropdown.rowHeight, 1)};
}

// A fractional top gives positions in mid-scroll: row 3 with a top of 2.5 and rows of 30 lies 15
// below the area's start. Rows out of view get positions outside the area, as nothing is clipped
// here.
ControlRect Editbox::RowRect(LONG row, float top)
{
    const ControlRect area = RowArea();
    const LONG rowHeight = std::max<LONG>(values_.dropdown.rowHeight, 1);
    return ControlRect{area.x,
                       area.y + static_cast<LONG>((static_cast<float>(row) - top) * static_cast<float>(rowHeight)),
                       area.width, rowHeight};
}

ControlRect Editbox::DropdownThumbRect()
{
    const LONG count = RowCount();
    const LONG rows = VisibleRows();
    // Besides hiding the thumb when all rows fit, this makes range at least 1 for the division
    // below.
    if (rows >= count)
        return {};
    const EditDropdownValues& dropdown = values_.dropdown;
    const ControlRect area = RowArea();
    const LONG track = area.height - dropdown.marginScroll.top - dropdown.marginScroll.bottom;
    // With 20 rows, 6 in view and a track of 180, the thumb is 54 high. At top row 7 it sits 126 *
    // 7 / 14 = 63 down the track, and at the last top row, 14, it ends exactly at the track's end.
    // The minimum of 16 gives way when the track is shorter.
    LONG height = count > 0 ? std::max<LONG>(16, track * rows / count) : 16;
    height = std::min(height, track);
    const LONG range = count - rows;
    const LONG y = area.y + dropdown.marginScroll.top + (track - height) * TopRow() / range;
    return ControlRect{area.x + area.width + dropdown.marginScroll.left, y,
                       dropdown.scrollWidth - dropdown.marginScroll.left - dropdown.marginScroll.right, height};
}

// Repairs the focus and the top row after the number of rows changes. An empty list has focus -1,
// and the clamp turns that into row 0 once there are rows.
void Editbox::UpdateLayout()
{
    const LONG count = RowCount();
    if (count == 0) {
        SetTopRow(0);
        SetFocusRow(-1);
        return;
    }
    const LONG rows = VisibleRows();
    const LONG focus = std::clamp<LONG>(FocusRow(), 0, count - 1);
    LONG top = TopRow();
    // The focused row stays one row inside the view where it can.
    if (focus < top + 1)
        top = focus - 1;
    else if (focus >= top + rows - 1)
        top = focus - rows + 2;
    // The ends of the list win over the spare row: with 20 rows and 6 in view, focus 19 asks for
    // top 15 and gets 14. Taking the maximum last yields 0 when there are fewer rows than fit.
    top = std::max<LONG>(0, std::min(top, count - rows));
    SetFocusRow(focus);
    SetTopRow(top);
}

// Needs to run after a change to the focused row, the focus flags or the number of text objects,
// since all of them decide which text slides. At most one object slides, and the others are told
// to stop.
void Editbox::RefreshTexts()
{
    const EditDropdownValues& dropdown = values_.dropdown;
    const LONG focus = FocusRow();
    const bool slides = focused_ && dropdownActive_ && !barFocused_ && dropdown.slidingStep > 0;
    for (std::size_t i = 0; i < rowTexts_.size(); ++i) {
        // The test for a negative focus comes first because -1 converted to size_t would pick an
        // arbitrary object.
        const bool focusedRow = focus >= 0 && static_cast<std::size_t>(focus) % rowTexts_.size() == i;
        rowTexts_[i].Slide(slides && focusedRow, dropdown);
    }
}

// When the rows do not have the input, the focus changes without any row animation.
void Editbox::FocusMoved(LONG oldRow)
{
    if (focused_ && dropdownActive_ && !barFocused_)
        MoveRowEffects(oldRow);
}

// Plays one effect on the focused row alone; with previousRow_ at -1 no other row takes part. The
// kind tells DrawDropdownRows which look is being left. The pointer is kept, so the effect must
// outlive the call.
void Editbox::SetRowEffect(SkinEffect& effect, int kind)
{
    EditDropdownValues& dropdown = values_.dropdown;
    dropdown.focusInEffect.Stop();
    dropdown.focusOutEffect.Stop();
    dropdown.pressedEffect.Stop();
    effect.Start();
    rowEffect_ = HeldSkinEffect{&effect, kind};
    previousRow_ = -1;
}

// Two effects run side by side: focus-in on the new row and focus-out on oldRow, which
// DrawDropdownRows draws on its own layer. An oldRow of -1 simply matches no row.
void Editbox::MoveRowEffects(LONG oldRow)
{
    EditDropdownValues& dropdown = values_.dropdown;
    dropdown.focusInEffect.Stop();
    dropdown.focusOutEffect.Stop();
    dropdown.pressedEffect.Stop();
    dropdown.focusInEffect.Start();
    rowEffect_ = HeldSkinEffect{&dropdown.focusInEffect, 1};
    dropdown.focusOutEffect.Start();
    previousRow_ = oldRow;
}

// The row keeps the list's focus but plays focus-out itself, so there is no previous row. Setting
// barFocused_ is left to the caller, here and in SwitchDropdownToRows.
void Editbox::SwitchDropdownToBar()
{
    EditDropdownValues& dropdown = values_.dropdown;
    StopDropdownEffects();
    dropdown.focusOutEffect.Start();
    rowEffect_ = HeldSkinEffect{&dropdown.focusOutEffect, 2};
    dropdown.scrollFocusInEffect.Start();
    barEffect_ = HeldSkinEffect{&dropdown.scrollFocusInEffect, 1};
    previousRow_ = -1;
}

void Editbox::SwitchDropdownToRows()
{
    EditDropdownValues& dropdown = values_.dropdown;
    StopDropdownEffects();
    dropdown.focusInEffect.Start();
    rowEffect_ = HeldSkinEffect{&dropdown.focusInEffect, 1};
    dropdown.scrollFocusOutEffect.Start();
    barEffect_ = HeldSkinEffect{&dropdown.scrollFocusOutEffect, 2};
    previousRow_ = -1;
}

void Editbox::CloseDropdownByKey()
{
    // ShowDropdown returns early if the list is already closed, so the flag is cleared here as
    // well.
    dropdownActive_ = false;
    ShowDropdown(VARIANT_FALSE);
}

// The sign of amount gives the direction. A page scroll moves the top row and pulls the focus
// along; otherwise the focus moves and the top row follows. Returns whether either of them
// changed.
bool Editbox::ScrollList(LONG amount, bool page)
{
    const LONG count = RowCount();
    const LONG rows = std::min(VisibleRows(), count);
    const LONG oldTop = TopRow();
    const LONG oldFocus = FocusRow();
    LONG top = oldTop;
    LONG focus = oldFocus;
    if (amount != 0)
        SetUserMoved();
    if (page) {
        if (count <= rows)
            return false;
        // With 6 rows in view, top 10, focus 12 and amount -6, the top becomes 4 and the focus,
        // now below the view, moves by the same 6 to row 6. A focus that lands on the view's last
        // row steps one inward, provided there are more than two rows.
        if (amount < 0 && top > 0) {
            top = std::max<LONG>(0, top + amount);
            if (focus >= top + rows)
                focus += top - oldTop;
            if (focus == top + rows - 1 && focus > 0 && rows > 2)
                --focus;
        } else if (amount > 0 && top < count - rows) {
            // The mirror case, stopped at the last full view: with 20 rows, top 10 plus 6 becomes
            // 14, and a focus of 12 moves by the same 4 to 16.
            top = std::min(top + amount, count - rows);
            if (focus < top)
                focus = std::min(focus + top - oldTop, count - 1);
            if (focus == top && focus != count - 1 && rows > 2)
                ++focus;
        }
        PlaySkinSound(values_.dropdown.scrollSound);
    } else {
        LONG disabled = 0;
        // Animation counts as enabled when there is no site or the query fails.
        const bool animate = !site_ || FAILED(site_->IsAnimationDisabled(&disabled)) || !disabled;
        if (amount < 0 && focus > 0) {
            focus = std::max<LONG>(0, focus + amount);
            if (top > 0 && focus < top + 1) {
                top = std::max<LONG>(0, focus - 1);
                if (animate)
                    overshoot_ = -1;
            }
        } else if (amount > 0 && focus + 1 < count) {
            focus = std::min(focus + amount, count - 1);
            // The top row moves once the focus reaches the last row in view: with 6 in view, top 0
            // and focus going from 4 to 5, the top becomes 1 and one more row shows below the
            // focus.
            if (top < count - rows && focus >= top + rows - 1) {
                top = std::max<LONG>(0, std::min(focus - rows + 2, count - rows));
                if (animate)
                    overshoot_ = 1;
            }
        }
        if (focus != oldFocus && !barFocused_)
            MoveRowEffects(oldFocus);
        PlaySound(kFocusSound);
    }
    bool moved = false;
    if (top != oldTop) {
        SetTopRow(top);
        values_.dropdown.scrollEffect.Start();
        // The glide starts from the position last drawn, which may lie between two rows if an
        // earlier scroll was still running.
        effectStartTop_ = drawnTop_;
        moved = true;
    }
    if (focus != oldFocus) {
        SetFocusRow(focus);
        RefreshTexts();
        moved = true;
    }
    return moved;
}

// S_FALSE reports a direction that was not used, so the caller can tell it from one that was.
HRESULT Editbox::Move(MoveDir direction)
{
    if (!CanTakeInput() || !dropdownActive_)
        return S_FALSE;
    const LONG rows = VisibleRows();
    const LONG step = accelerator_.NextStep(static_cast<int>(rows), direction);
    const bool up = direction == mdirUp;
    if (barFocused_) {
        if (direction == mdirUp || direction == mdirDown) {
            // On the bar, each step counts as a full view of rows.
            ScrollList(up ? -rows * step : rows * step, true);
        } else if (direction == mdirLeft) {
            barFocused_ = false;
            SwitchDropdownToRows();
            PlaySkinSound(values_.dropdown.focusSound);
        } else {
            return S_FALSE;
        }
        return S_OK;
    }
    switch (direction) {
    case mdirUp:
    case mdirDown:
        ScrollList(up ? -step : step, false);
        break;
    case mdirRight:
        // The bar can take the focus only if some rows do not fit. Without it, right closes the
        // list just as left does.
        if (rows < RowCount()) {
            barFocused_ = true;
            SwitchDropdownToBar();
            PlaySkinSound(values_.dropdown.focusScrollSound);
            // barFocused_ is now set, so this stops the focused row's text from sliding.
            RefreshTexts();
        } else {
            CloseDropdownByKey();
        }
        break;
    case mdirLeft:
        CloseDropdownByKey();
        break;
    default:
        return S_FALSE;
    }
    return S_OK;
}

// Expects a y inside the row area. With the area at 100, rows of 30 and top row 4, a y of 165
// gives 4 + 2 = 6. Space below the last item gives -1.
LONG Editbox::RowUnderPointer(LONG, LONG y)
{
    const ControlRect area = RowArea();
    const LONG rowHeight = std::max<LONG>(values_.dropdown.rowHeight, 1);
    const LONG row = TopRow() + (y - area.y) / rowHeight;
    return row < RowCount() ? row : -1;
}

void Editbox::FocusRowByPointer(LONG row)
{
    const LONG old = FocusRow();
    // Ignoring the row that already has the focus keeps the effect and sound from restarting with
    // each small movement over it.
    if (row < 0 || row == old)
        return;
    SetUserMoved();
    SetFocusRow(row);
    MoveRowEffects(old);
    PlaySound(kFocusSound);
    RefreshTexts();
}

HRESULT Editbox::PointerDown(LONG x, LONG y)
{
    if (!CanTakeInput() || autoScroll_)
        return S_FALSE;
    const ControlRect box = Rect();
    // The outermost pixels do not count as the box: at x 0 and width 100, positions 1 to 98 hit
    // it.
    if (x > box.x && y > box.y && x < box.x + box.width - 1 && y < box.y + box.height - 1) {
        if (!focused_ || !HasDropdown())
            return S_FALSE;
        const bool open = !dropdownShown_;
        dropdownActive_ = open;
        if (open) {
            // Opening plays focus-in on the focused row with no previous row. ShowDropdown leaves
            // this effect alone because focused_ is true here.
            SetRowEffect(values_.dropdown.focusInEffect, 1);
            barFocused_ = false;
        }
        ShowDropdown(open ? VARIANT_TRUE : VARIANT_FALSE);
        return S_OK;
    }
    if (!dropdownShown_)
        return S_FALSE;
    const ControlRect area = RowArea();
    if (area.Contains(x, y)) {
        if (!focused_)
            return S_FALSE;
        pressedRow_ = true;
        FocusRowByPointer(RowUnderPointer(x, y));
        return S_OK;
    }
    const ControlRect column{area.x + area.width, area.y, values_.dropdown.scrollWidth, area.height};
    if (VisibleRows() >= RowCount() || !column.Contains(x, y))
        return S_FALSE;
    const ControlRect thumb = DropdownThumbRect();
    const LONG rows = VisibleRows();
    // A press above or below the thumb pages by one view. On the thumb it starts a drag and
    // records where the pointer and the list were, which PointerMoveOverlay measures against.
    if (y < thumb.y) {
        ScrollList(-rows, true);
    } else if (y >= thumb.y + thumb.height) {
        ScrollList(rows, true);
    } else {
        dragging_ = true;
        dragStartY_ = y;
        dragStartTop_ = TopRow();
    }
    return S_OK;
}

HRESULT Editbox::PointerUp(LONG x, LONG y)
{
    // The release that ends a drag is used up here, so it does not also count as a release over a
    // row.
    if (dragging_) {
        dragging_ = false;
        return S_OK;
    }
    pressedRow_ = false;
    return focused_ && !barFocused_ && dropdownShown_ && RowArea().Contains(x, y) ? S_OK : S_FALSE;
}

HRESULT Editbox::PointerMoveOverlay(LONG x, LONG y)
{
    if (!dropdownShown_ || !DropdownRect().Contains(x, y))
        return S_FALSE;
    // The old direction is kept for comparison before it is cleared, so auto-scroll goes on only
    // if this move finds the pointer on an edge row again.
    const int wasScrolling = autoScroll_;
    autoScroll_ = 0;
    focused_ = true;
    const ControlRect area = RowArea();
    if (y >= area.y + area.height) {
        dropdownActive_ = true;
        return S_OK;
    }
    const LONG count = RowCount();
    const LONG rows = std::min(VisibleRows(), count);
    if (area.Contains(x, y) && !dragging_) {
        if (barFocused_) {
            barFocused_ = false;
            SwitchDropdownToRows();
            PlaySound(kFocusSound);
            dropdownActive_ = true;
        }
        const LONG row = RowUnderPointer(x, y);
        const LONG top = TopRow();
        // An edge row with more rows beyond it starts auto-scroll and does not take the focus.
        // With 20 rows, 6 in view and top 4, row 4 scrolls up, row 9 scrolls down, and rows 5 to 8
        // take the focus directly.
        if (row >= 0 && row == top && top > 0) {
            autoScroll_ = 1;
        } else if (row >= 0 && row == top + rows - 1 && top + rows < count) {
            autoScroll_ = 2;
        } else {
            FocusRowByPointer(row);
            return S_OK;
        }
        // Moving about on the same edge row leaves the timer as it is; it is set only when the
        // direction changes.
        if (autoScroll_ != wasScrolling)
            autoScrollTimer_ = kAutoScrollMilliseconds;
        return S_OK;
    }
    if (barFocused_ && dragging_) {
        const ControlRect thumb = DropdownThumbRect();
        const LONG track = area.height - values_.dropdown.marginScroll.top - values_.dropdown.marginScroll.bottom;
        // A thumb that fills its track has nowhere to go.
        if (track > thumb.height) {
            // Reverses the thumb placement: with 14 hidden rows and 126 of free track, 63 down
            // means 7 rows. Measuring from the start of the drag keeps rounding from adding up,
            // and ScrollList stops targets beyond either end.
            const LONG target = (y - dragStartY_) * (count - rows) / (track - thumb.height) + dragStartTop_;
            ScrollList(target - TopRow(), true);
        }
        return S_OK;
    }
    if (rows >= count)
        return S_FALSE;
    // The switch happens once, on arrival, so further moves over the bar do not replay its effect
    // and sound.
    if (!barFocused_) {
        barFocused_ = true;
        SwitchDropdownToBar();
        PlaySkinSound(values_.dropdown.focusScrollSound);
    }
    return S_OK;
}
