/*
 * Keeps a horizontal strip of item cells: it fits cells to the width, answers keys and pointer,
 * and takes rows from script. The item store holds the rows, and TopRow and FocusRow are the
 * shared state that input and script change and that Draw reads on the next frame. A move notes
 * the old rows, sets the new ones and then starts effects from the difference, so that order has
 * to stay. Pictures and captions are a cache: ReleaseResources drops them and the next Draw builds
 * them again.
 */
#include "LumaroControls/grid/Selector.h"

#include "LumaroControls/ItemSiteQueries.h"
#include "LumaroControls/items/MarginRect.h"
#include "idl/Vmsg.h"

#include <algorithm>

namespace {

using V = SelectorValues;

const PropertyTable kSelectorRecords[] = {
    {L"image-mat", ptImage, SKIN_FIELD(V, imageMat)},
    {L"image-mat-sel", ptImage, SKIN_FIELD(V, imageMatSel)},
    {L"image-mat-mask", ptImage, SKIN_FIELD(V, imageMatMask)},
    {L"margin-mat", ptMargin, SKIN_FIELD(V, marginMat)},
    {L"font-nosel", ptFont, SKIN_FIELD(V, fontNosel)},
    {L"font-sel", ptFont, SKIN_FIELD(V, fontSel)},
    {L"margin", ptPosition, SKIN_FIELD(V, margin)},
    {L"margin-text", ptMargin, SKIN_FIELD(V, marginText)},
    {L"margin-image", ptMargin, SKIN_FIELD(V, marginImage)},
    {L"margin-image-sel", ptMargin, SKIN_FIELD(V, marginImageSel)},
    {L"src-empty", ptImageSource, SKIN_FIELD(V, srcEmpty)},
    {L"cellwidth", ptInteger, SKIN_FIELD(V, cellWidth)},
    {L"cellwidth-sel", ptInteger, SKIN_FIELD(V, cellWidthSel)},
    {L"cellpadmin", ptInteger, SKIN_FIELD(V, cellPadMin)},
    {L"margin-nowplaying", ptMargin, SKIN_FIELD(V, marginNowPlaying)},
    {L"image-nowplaying", ptImage, SKIN_FIELD(V, imageNowPlaying)},
    {L"sliding-start", ptInteger, SKIN_FIELD(V, slidingStart)},
    {L"sliding-stop", ptInteger, SKIN_FIELD(V, slidingStop)},
    {L"sliding-step", ptInteger, SKIN_FIELD(V, slidingStep)},
    {L"action", ptString, SKIN_FIELD(V, action)},
    {L"scroll-effect", ptEffect, SKIN_FIELD(V, scrollEffect)},
    {L"focus-move-effect", ptEffect, SKIN_FIELD(V, focusMoveEffect)},
    {L"focus-in-effect", ptEffect, SKIN_FIELD(V, focusInEffect)},
    {L"focus-out-effect", ptEffect, SKIN_FIELD(V, focusOutEffect)},
    {L"pressed-effect", ptEffect, SKIN_FIELD(V, pressedEffect)},
    {L"scroll-sound", ptSound, SKIN_FIELD(V, scrollSound)},
    {L"image-switch-effect", ptEffect, SKIN_FIELD(V, switchEffect)},
    {L"crop", ptBoolean, SKIN_FIELD(V, crop)},
};
// A property added to or taken from the table needs the same change here, so a record lost by
// accident stops the build.
static_assert(SKIN_RECORD_COUNT(kSelectorRecords) == 28);

const ChildPropertyTable kSelectorTables[] = {
    {nullptr, kSelectorRecords, SKIN_RECORD_COUNT(kSelectorRecords), 0},
};

} // namespace

SelectorLayout LayOutSelector(LONG width, LONG marginLeft, LONG marginRight, LONG cellWidth, LONG cellWidthSel,
                              LONG padMin)
{
    SelectorLayout layout;
    layout.width = width;
    // With n cells there are n + 1 gaps, so n * cellWidth + (n + 1) * padMin must fit into inner,
    // which gives the division below. Width 1000, margins 20 and 20, cells of 100 and a least gap
    // of 10 leave inner 960 and (960 - 10) / 110 = 8 cells.
    const LONG inner = width - marginLeft - marginRight;
    // A pitch below 1 (a negative least gap as wide as a cell) counts as 1.
    layout.cells = std::max((inner - padMin) / std::max(cellWidth + padMin, LONG{1}), LONG{1});
    // A single cell keeps the least gap instead of being spread over the width, and may be wider
    // than the strip.
    if (layout.cells == 1) {
        layout.gap = padMin;
        layout.wideGap = padMin;
        return layout;
    }
    // What the cells leave over is shared among all gaps, the outer two included: (960 - 800) / 9
    // = 17. With one cell 140 wide, wideGap is (960 - 700 - 140) / 9 = 13, so the strip still
    // fills the same width when the control becomes active. Pixels lost in the division stay at
    // the right end. A very wide focused cell can make wideGap negative, and cells then overlap.
    layout.gap = (inner - layout.cells * cellWidth) / (layout.cells + 1);
    layout.wideGap = (inner - (layout.cells - 1) * cellWidth - cellWidthSel) / (layout.cells + 1);
    return layout;
}

// The layer count has to cover all SelectorLayer values, because drawing indexes layers_ with
// them.
Selector::Selector() : SkinControl(kSelectorTables, SKIN_RECORD_COUNT(kSelectorTables), kStripLayerCount)
{}

// ---- Element ----

HRESULT Selector::Attach()
{
    SkinControl::Attach();
    // Both widths are raised to at least 1 after the base class has attached, so the layout and
    // the drawing loop work with cells of real width.
    values_.cellWidth = std::max(values_.cellWidth, LONG{1});
    values_.cellWidthSel = std::max(values_.cellWidthSel, LONG{1});
    return S_OK;
}

HRESULT Selector::Detach()
{
    Reset();
    return SkinControl::Detach();
}

HRESULT Selector::ReleaseResources()
{
    // Draw fills all three again through GrowPictureSlots and RequestSrcEmpty. Until then
    // captions_ is empty, and CaptionOf and SlotOf must not be called, since they take a row
    // modulo the size.
    pictureSlots_.clear();
    captions_.clear();
    srcEmpty_ = {};
    return S_OK;
}

HRESULT Selector::ResetState()
{
    pressed_ = false;
    slide_ = 0;
    return S_OK;
}

HRESULT Selector::OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh)
{
    BOOL redraw = FALSE;
    Tick(elapsedMilliseconds);
    // A press lasts until the first tick after it, which asks for one more frame to show the cell
    // released.
    if (pressed_) {
        pressed_ = false;
        redraw = TRUE;
    }
    // AfterMove sets slide_ to 1 or -1, so one tick brings it back to 0 and has the strip redrawn
    // at its resting place.
    if (slide_ != 0) {
        slide_ += slide_ > 0 ? -1 : 1;
        redraw = TRUE;
    }
    // The check for empty captions keeps CaptionOf from dividing by zero before the first draw or
    // after a release.
    if (FocusRow() >= 0 && !captions_.empty() && CaptionOf(FocusRow()).Tick(elapsedMilliseconds))
        redraw = TRUE;
    if (refresh)
        *refresh = redraw;
    return S_OK;
}

HRESULT Selector::RunAction()
{
    const wchar_t* action = values_.action.Get();
    if (!site_ || !action || !*action)
        return S_OK;
    Bstr text(action);
    return site_->RunAction(text.Get(), static_cast<ILumaroSelector*>(this));
}

HRESULT Selector::OnLayoutChanged()
{
    const LONG cells = Layout().cells;
    const LONG count = RowCount();
    const LONG oldFocus = FocusRow();
    if (count == 0)
        return S_OK;
    // Here the window stays and the focus gives way, the reverse of UpdateLayout. With 20 rows,
    // the window at 10 and the cells shrinking from 8 to 5, first stays 10 and a focus of 16 is
    // pulled back to 14. The outer max covers fewer rows than cells, where count - cells is
    // negative.
    const LONG first = std::max(std::min(TopRow(), count - cells), LONG{0});
    SetTopRow(first);
    SetFocusRow(std::clamp(FocusRow(), first, std::min(first + cells, count) - 1));
    if (FocusRow() != oldFocus)
        RefreshTexts();
    return S_OK;
}

const SelectorLayout& Selector::Layout()
{
    // The width is the one key of this cache: code that changes a margin or a cell width has to
    // invalidate layout_.width too. The initial width of -10000 makes the first call compute the
    // layout.
    const LONG width = Rect().width;
    if (width != layout_.width)
        layout_ = LayOutSelector(width, values_.margin[0], values_.margin[1], values_.cellWidth, values_.cellWidthSel,
                                 values_.cellPadMin);
    return layout_;
}

float Selector::DrawnPosition() const
{
    const float first = static_cast<float>(TopRow());
    return values_.scrollEffect.IsRunning() ? values_.scrollEffect.ApplyScroll(scrollFrom_, first) : first;
}

ControlRect Selector::PictureBox(LONG row)
{
    const SelectorLayout& layout = Layout();
    const LONG first = TopRow();
    if (row < first || row >= std::min(first + layout.cells, RowCount()))
        return {};
    const ControlRect site = Rect();
    const LONG gap = active_ ? layout.wideGap : layout.gap;
    // Cells are added up from the left because the focused one may be wider and shifts those after
    // it. With the strip at x 0, margin 20, gap 13, widths 100 and 140 and the focus on the second
    // cell, the third starts at 33 + 113 + 153 = 299.
    LONG x = site.x + values_.margin[0] + gap;
    for (LONG entry = first; entry < row; ++entry)
        x += (active_ && entry == FocusRow() ? values_.cellWidthSel : values_.cellWidth) + gap;
    const bool wide = active_ && row == FocusRow();
    const ControlRect cell{x, site.y, wide ? values_.cellWidthSel : values_.cellWidth, site.height};
    return InsideMargin(cell, wide ? values_.marginImageSel : values_.marginImage);
}

// ---- Item store hooks ----

void Selector::UpdateLayout()
{
    const LONG count = RowCount();
    if (count == 0) {
        SetTopRow(0);
        SetFocusRow(-1);
        return;
    }
    const LONG cells = Layout().cells;
    // The focus is kept and the window follows by the shortest way. With 8 cells and 20 rows, a
    // focus of 10 moves a window at 0 to 3, so the focused entry becomes the last one visible.
    const LONG focus = std::clamp(FocusRow(), LONG{0}, count - 1);
    LONG first = TopRow();
    if (focus < first)
        first = focus;
    else if (focus >= first + cells)
        first = focus - cells + 1;
    SetFocusRow(focus);
    SetTopRow(std::max(std::min(first, count - cells), LONG{0}));
}

void Selector::GetListItemInfo(LONG index, LONG* info)
{
    AskListItemInfo(site_.Get(), Self(), index, info);
}

std::wstring Selector::TranslateText(const std::wstring& text)
{
    return LookupSiteText(site_.Get(), text);
}

void Selector::FocusMoved(LONG oldFocusRow)
{
    if (active_)
        StartFocusEffects(oldFocusRow);
}

void Selector::RefreshTexts()
{
    // Rows share captions modulo their count, so with 32 captions row 40 slides caption 8. The
    // focus is tested against 0 before the cast, as -1 would turn into a huge index.
    for (std::size_t slot = 0; slot < captions_.size(); ++slot)
        captions_[slot].Slide(
            active_ && FocusRow() >= 0 && slot == static_cast<std::size_t>(FocusRow()) % captions_.size(), values_);
}

// ---- Effects and moves ----

void Selector::StartCellEffect(StateEffect kind)
{
    // The kind is kept because LoadLayers and CaptionFont look up the same effect from it when the
    // frame is drawn.
    cellEffect_ = kind;
    if (SkinEffect* effect = StateEffectOf(kind, values_.focusInEffect, values_.focusOutEffect, &values_.pressedEffect))
        effect->Start();
}

void Selector::StartFocusEffects(LONG oldFocus)
{
    // Draw puts this row on the layer that carries the focus-out effect. That effect is started
    // directly below, since StartCellEffect(FocusOut) would overwrite cellEffect_ and give the
    // newly focused cell the wrong effect.
    previousFocusRow_ = oldFocus;
    StartCellEffect(StateEffect::FocusIn);
    values_.focusOutEffect.Start();
    values_.focusMoveEffect.Start();
}

bool Selector::RefusesInput()
{
    return !CanTakeInput() || RowCount() == 0;
}

void Selector::AfterMove(LONG oldFirst, LONG oldFocus, LONG sign)
{
    // Callers set the new rows first and pass the old ones, so an unchanged window starts no
    // scroll. The scroll begins at the position the last frame drew, which lets a second page move
    // during a running scroll go on without a jump.
    if (TopRow() != oldFirst) {
        scrollFrom_ = drawnPosition_;
        values_.scrollEffect.Start();
        // A missing site or a failed query counts as animation allowed.
        LONG disabled = 0;
        if (!site_ || FAILED(site_->IsAnimationDisabled(&disabled)) || !disabled)
            slide_ = sign < 0 ? -1 : 1;
    }
    if (FocusRow() != oldFocus) {
        SetUserMoved();
        RefreshTexts();
    }
}

void Selector::MoveWindow(LONG sign)
{
    const LONG cells = Layout().cells;
    const LONG count = RowCount();
    if (count == 0)
        return;
    const LONG oldFirst = TopRow();
    const LONG oldFocus = FocusRow();
    // The place of the focus inside the window is kept over a page move, also when the page is cut
    // short at either end.
    const LONG place = oldFocus - oldFirst;
    LONG first = oldFirst;
    LONG focus = oldFocus;
    if (sign < 0) {
        if (first <= 0) {
            focus = 0;
            PlaySound(kFocusSound);
        } else {
            first -= cells;
            focus -= cells;
            if (first < 0) {
                first = 0;
                focus = place;
            }
            PlaySkinSound(values_.scrollSound);
        }
    } else if (first + cells < count) {
        first += cells;
        focus += cells;
        // The last page is pulled back so that the window stays full. With 20 rows, 8 cells, the
        // window at 8 and the focus at 10, a page down first gives 16 and 18, then 12 and 2 + 12 =
        // 14. Another page down finds 12 + 8 = 20 rows covered and just moves the focus to 19.
        if (first + cells > count) {
            first = count - cells;
            focus = place + count - cells;
        }
        PlaySkinSound(values_.scrollSound);
    } else {
        focus = count - 1;
        PlaySound(kFocusSound);
    }
    SetTopRow(first);
    SetFocusRow(std::clamp(focus, LONG{0}, count - 1));
    AfterMove(oldFirst, oldFocus, sign);
}

// ---- Input ----

HRESULT Selector::GetInputRect(LONG* x, LONG* y, LONG* width, LONG* height)
{
    if (RowCount() == 0)
        return S_FALSE;
    return SkinControl::GetInputRect(x, y, width, height);
}

HRESULT Selector::Activate(LONG direction, LONG, LONG)
{
    if (RefusesInput())
        return S_FALSE;
    const LONG cells = Layout().cells;
    // Entering towards the right lands on the first visible entry, towards the left on the last
    // one; the min covers a window that is not full. Other directions keep the focus where it was.
    if (direction == mdirRight)
        SetFocusRow(TopRow());
    else if (direction == mdirLeft)
        SetFocusRow(std::min(TopRow() + cells, RowCount()) - 1);
    // Has to come before RefreshTexts, which lets the focused caption slide when active_ is set.
    active_ = true;
    RefreshTexts();
    StartCellEffect(StateEffect::FocusIn);
    PlaySound(kFocusSound);
    return S_OK;
}

HRESULT Selector::GetCenter(LONG* x, LONG* y)
{
    if (!x || !y)
        return E_POINTER;
    // The box is empty when there is no focus or it lies outside the window; a point is reported
    // all the same.
    const ControlRect box = PictureBox(FocusRow());
    if (box.width == 0 && box.height == 0) {
        const ControlRect site = Rect();
        *x = site.x + (site.width - values_.margin[0] - values_.margin[1]) / 2;
        *y = site.y + site.height / 2;
        return S_OK;
    }
    *x = box.x + box.width / 2;
    *y = box.y + box.height / 2;
    return S_OK;
}

HRESULT Selector::Deactivate()
{
    active_ = false;
    // A press begun before the focus left must not count as a click when the pointer is released
    // later.
    pressInside_ = false;
    StartCellEffect(StateEffect::FocusOut);
    RefreshTexts();
    return S_OK;
}

HRESULT Selector::Move(MoveDir direction)
{
    if (RefusesInput() || (direction != mdirLeft && direction != mdirRight))
        return S_FALSE;
    const LONG cells = Layout().cells;
    const LONG focus = FocusRow();
    const LONG place = focus - TopRow();
    // At the edge of the window the move is refused even if more rows follow: with 8 cells and the
    // window at 4, a focus of 11 has place 7 and cannot go right. Paging is the way to those rows.
    const bool inside = direction == mdirLeft ? place > 0 && focus > 0 : place < cells - 1 && focus < RowCount() - 1;
    if (!inside)
        return S_FALSE;
    SetFocusRow(focus + (direction == mdirLeft ? -1 : 1));
    StartFocusEffects(focus);
    PlaySound(kFocusSound);
    // The current top row is passed as the old one, so AfterMove starts no scroll and just marks
    // the user's move and restarts the captions.
    AfterMove(TopRow(), focus, direction == mdirLeft ? -1 : 1);
    return S_OK;
}

HRESULT Selector::OnCommand(LONG vmsg)
{
    if (vmsg != vmsgPageUp && vmsg != vmsgPageDown)
        return S_FALSE;
    MoveWindow(vmsg == vmsgPageUp ? -1 : 1);
    return S_OK;
}

HRESULT Selector::OnKey(LONG character)
{
    // Characters from 32 up get S_OK although nothing is done with them; control characters such
    // as 13 get S_FALSE.
    return character < 32 ? S_FALSE : S_OK;
}

HRESULT Selector::Select(LONG, LONG more, LONG)
{
    if (more)
        return S_FALSE;
    // Select shows and sounds the press but does not run the action, which is left to RunAction.
    pressed_ = true;
    StartCellEffect(StateEffect::Pressed);
    PlaySound(kSelectSound);
    return S_OK;
}

LONG Selector::EntryAt(LONG x, LONG y)
{
    const LONG first = TopRow();
    const LONG end = std::min(first + Layout().cells, RowCount());
    for (LONG row = first; row < end; ++row) {
        // Only the picture box counts, so a point in a gap or margin hits nothing. The test uses
        // the window at rest, even while a scroll is still running on screen.
        if (PictureBox(row).Contains(x, y))
            return row;
    }
    return -1;
}

HRESULT Selector::PointerMove(LONG x, LONG y)
{
    if (RefusesInput())
        return S_FALSE;
    const LONG row = EntryAt(x, y);
    if (row < 0)
        return S_FALSE;
    // Without this, each small pointer movement over the focused cell would restart its effects
    // and sound.
    if (row == FocusRow() && active_)
        return S_OK;
    const LONG oldFocus = FocusRow();
    SetFocusRow(row);
    SetUserMoved();
    // Coming in from outside, no cell loses the focus, so the focus-out and focus-move effects are
    // not started.
    if (!active_) {
        active_ = true;
        StartCellEffect(StateEffect::FocusIn);
    } else {
        StartFocusEffects(oldFocus);
    }
    PlaySound(kFocusSound);
    RefreshTexts();
    return S_OK;
}

HRESULT Selector::PointerDown(LONG x, LONG y)
{
    if (RefusesInput())
        return S_FALSE;
    const LONG row = EntryAt(x, y);
    if (row < 0)
        return S_FALSE;
    // Only a press on the entry that already has the focus can become a click; a press elsewhere
    // just moves the focus there.
    if (row == FocusRow()) {
        pressInside_ = true;
    } else {
        SetFocusRow(row);
        SetUserMoved();
    }
    return S_OK;
}

HRESULT Selector::PointerUp(LONG x, LONG y)
{
    if (RefusesInput() || !active_ || !pressInside_)
        return S_FALSE;
    // Cleared before the hit test so that one press yields one click at most. S_OK is returned
    // just for a release on the focused entry; a release on another entry moves the focus and
    // returns S_FALSE.
    pressInside_ = false;
    const LONG row = EntryAt(x, y);
    if (row >= 0 && row == FocusRow())
        return S_OK;
    if (row >= 0) {
        SetFocusRow(row);
        SetUserMoved();
    }
    return S_FALSE;
}

// ---- Script ----

HRESULT Selector::BindColumn(BSTR property, BSTR format, ListStringFormat kind)
{
    // The strip has a single text column, so the column number is fixed at 0.
    return ItemData::BindColumn(0, property, format, kind);
}

HRESULT Selector::BindColumnAlt(BSTR property, BSTR format, ListStringFormat kind)
{
    return ItemData::BindColumnAlt(0, property, format, kind);
}

HRESULT Selector::BindData(IDispatch* object)
{
    // Rows, scroll state and pictures of the former source go before the new one is bound.
    Reset();
    return ItemData::BindData(object, false);
}

HRESULT Selector::AddItem(BSTR text, VARIANT data, LONG* index)
{
    return ItemData::AddItem(text, L"", L"", liiNil, false, data, index);
}

HRESULT Selector::InsertItemAt(BSTR text, VARIANT data, LONG index)
{
    return ItemData::InsertItemAt(text, L"", L"", liiNil, data, index);
}

HRESULT Selector::SetItemAt(BSTR text, VARIANT data, LONG index)
{
    return ItemData::SetItemAt(text, L"", L"", liiNil, data, index);
}

HRESULT Selector::Reset()
{
    // Leaves active_ as it is, so a strip that holds the focus stays active while it is refilled.
    // The scroll is stopped and its positions zeroed so that new rows do not slide in from the old
    // place.
    ResetItems();
    ClearSavedSelection();
    values_.scrollEffect.Stop();
    scrollFrom_ = 0;
    drawnPosition_ = 0;
    slide_ = 0;
    pressed_ = false;
    pressInside_ = false;
    ReleaseResources();
    return S_OK;
}

HRESULT Selector::UnbindData()
{
    const HRESULT result = ItemData::UnbindData();
    ReleaseResources();
    return result;
}

HRESULT Selector::GetSelectStateStart(LONG* first)
{
    if (!first)
        return E_POINTER;
    *first = TopRow();
    return S_OK;
}

HRESULT Selector::GetSelectStateSelect(LONG* focus)
{
    if (!focus)
        return E_POINTER;
    *focus = FocusRow();
    return S_OK;
}

HRESULT Selector::SetSelectState(LONG first, LONG focus)
{
    ItemData::SetSelectState(first, focus);
    SetTopRow(std::max(first, LONG{0}));
    SetFocusRow(std::max(focus, LONG{0}));
    // The rows asked for are fitted to the store here, and the focus wins over the window: with 20
    // rows and 8 cells, first 15 and focus 3 end as a window at 3.
    UpdateLayout();
    values_.scrollEffect.Stop();
    // Both positions jump to the new window, so the restored state appears without a scroll and
    // the next move starts from it.
    scrollFrom_ = static_cast<float>(TopRow());
    drawnPosition_ = scrollFrom_;
    RefreshTexts();
    NotifyFocusChange();
    return S_OK;
}

HRESULT Selector::GetDataIndex(LONG row, LONG* index)
{
    if (!index)
        return E_POINTER;
    *index = DataIndex(row);
    return S_OK;
}

HRESULT Selector::GetDataDisplayIndex(LONG index, LONG* row)
{
    if (!row)
        return E_POINTER;
    *row = DataDisplayIndex(index);
    return S_OK;
}

HRESULT Selector::GetCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = RowCount();
    return S_OK;
}

HRESULT Selector::PageUp()
{
    MoveWindow(-1);
    return S_OK;
}

HRESULT Selector::PageDown()
{
    MoveWindow(1);
    return S_OK;
}

HRESULT Selector::SetSrcEmpty(BSTR source)
{
    values_.srcEmpty.Assign(source ? source : L"");
    // The next draw asks for the new picture.
    srcEmpty_ = {};
    return S_OK;
}

HRESULT Selector::ShowNowPlaying()
{
    if (!site_)
        return S_OK;
    // Kind 1 is searched through all rows before kind 0, so its match wins even if kind 0 would
    // match an earlier row. A failed query passes on to the next kind, and with no match the focus
    // stays.
    for (const LONG kind : {LONG{1}, LONG{0}}) {
        Bstr first;
        Bstr second;
        LONG opening = 0;
        if (FAILED(site_->GetPlayerItemInfo(kind, &first, &second, &opening)))
            continue;
        for (LONG row = 0; row < RowCount(); ++row) {
            const std::wstring& res = Rows()[static_cast<std::size_t>(row)].item->res;
            // Empty names are left out, otherwise they would match the first row whose res is
            // empty.
            if ((!first.view().empty() && res == first.view()) || (!second.view().empty() && res == second.view())) {
                SetFocusRow(row);
                UpdateLayout();
                NotifyFocusChange();
                return S_OK;
            }
        }
    }
    return S_OK;
}
