#include "LumaroControls/List.h"

#include "LumaroControls/ItemSiteQueries.h"
#include "LumaroControls/PaneButtons.h"
#include "platform/com/AsciiCase.h"

#include <algorithm>

namespace {

using V = ListValues;

const PropertyTable kListRecords[] = {
    {L"image-back", ptImage, SKIN_FIELD(V, imageBack)},
    {L"image-nosel", ptImage, SKIN_FIELD(V, imageNosel)},
    {L"image-nosel-alt", ptImage, SKIN_FIELD(V, imageNoselAlt)},
    {L"image-sel", ptImage, SKIN_FIELD(V, imageSel)},
    {L"image-focus", ptImage, SKIN_FIELD(V, imageFocus)},
    {L"image-pressed", ptImage, SKIN_FIELD(V, imagePressed)},
    {L"font-nosel", ptFont, SKIN_FIELD(V, fontNosel)},
    {L"font-sel", ptFont, SKIN_FIELD(V, fontSel)},
    {L"font-focus", ptFont, SKIN_FIELD(V, fontFocus)},
    {L"font-pressed", ptFont, SKIN_FIELD(V, fontPressed)},
    {L"image-highlight", ptImage, SKIN_FIELD(V, imageHighlight)},
    {L"image-divider", ptImage, SKIN_FIELD(V, imageDivider)},
    {L"margin-divider", ptMargin, SKIN_FIELD(V, marginDivider)},
    {L"image-group", ptImage, SKIN_FIELD(V, imageGroup)},
    {L"font-group", ptFont, SKIN_FIELD(V, fontGroup)},
    {L"margin-group", ptMargin, SKIN_FIELD(V, marginGroup)},
    {L"margin", ptPosition, SKIN_FIELD(V, margin)},
    {L"margin-text", ptMargin, SKIN_FIELD(V, marginText)},
    {L"margin-image", ptMargin, SKIN_FIELD(V, marginImage)},
    {L"showThumbnail", ptBoolean, SKIN_FIELD(V, showThumbnail)},
    {L"image-mat", ptImage, SKIN_FIELD(V, imageMat)},
    {L"image-mat-mask", ptImage, SKIN_FIELD(V, imageMatMask)},
    {L"margin-mat", ptMargin, SKIN_FIELD(V, marginMat)},
    {L"crop", ptBoolean, SKIN_FIELD(V, crop)},
    {L"image-switch-effect", ptEffect, SKIN_FIELD(V, switchEffect)},
    {L"margin-pane", ptMargin, SKIN_FIELD(V, marginPane)},
    {L"margin-overlay", ptMargin, SKIN_FIELD(V, marginOverlay)},
    {L"margin-nowplaying", ptMargin, SKIN_FIELD(V, marginNowPlaying)},
    {L"image-overlay1", ptImage, SKIN_FIELD(V, imageOverlay1)},
    {L"image-overlay2", ptImage, SKIN_FIELD(V, imageOverlay2)},
    {L"image-overlay3", ptImage, SKIN_FIELD(V, imageOverlay3)},
    {L"image-nowplaying", ptImage, SKIN_FIELD(V, imageNowPlaying)},
    {L"image-loading", ptImage, SKIN_FIELD(V, imageLoading)},
    {L"rowheight", ptInteger, SKIN_FIELD(V, rowHeight)},
    {L"scrollwidth", ptInteger, SKIN_FIELD(V, scrollWidth)},
    {L"margin-scroll", ptMargin, SKIN_FIELD(V, marginScroll)},
    {L"hidescrollbar", ptBoolean, SKIN_FIELD(V, hideScrollBar)},
    {L"image-scroll-back", ptImage, SKIN_FIELD(V, imageScrollBack)},
    {L"image-scroll-nosel", ptImage, SKIN_FIELD(V, imageScrollNosel)},
    {L"image-scroll-focus", ptImage, SKIN_FIELD(V, imageScrollFocus)},
    {L"noscrollfocus", ptBoolean, SKIN_FIELD(V, noScrollFocus)},
    {L"sliding-start", ptInteger, SKIN_FIELD(V, slidingStart)},
    {L"sliding-stop", ptInteger, SKIN_FIELD(V, slidingStop)},
    {L"sliding-step", ptInteger, SKIN_FIELD(V, slidingStep)},
    {L"font-nocontent", ptFont, SKIN_FIELD(V, fontNoContent)},
    {L"margin-nocontent", ptMargin, SKIN_FIELD(V, marginNoContent)},
    {L"text-nocontent", ptString, SKIN_FIELD(V, textNoContent)},
    {L"action", ptString, SKIN_FIELD(V, action)},
    {L"image-star-back", ptImage, SKIN_FIELD(V, imageStarBack)},
    {L"image-star-half", ptImage, SKIN_FIELD(V, imageStarHalf)},
    {L"image-star-on", ptImage, SKIN_FIELD(V, imageStarOn)},
    {L"count-star", ptInteger, SKIN_FIELD(V, countStar)},
    {L"spacing-star", ptInteger, SKIN_FIELD(V, spacingStar)},
    {L"margin-stars", ptMargin, SKIN_FIELD(V, marginStars)},
    {L"image-progress-marker", ptImage, SKIN_FIELD(V, imageProgressMarker)},
    {L"margin-progress-marker", ptMargin, SKIN_FIELD(V, marginProgressMarker)},
    {L"font-progress", ptFont, SKIN_FIELD(V, fontProgress)},
    {L"marker-move-effect", ptEffect, SKIN_FIELD(V, markerMoveEffect)},
    {L"scroll-effect", ptEffect, SKIN_FIELD(V, scrollEffect)},
    {L"highlight-effect", ptEffect, SKIN_FIELD(V, highlightEffect)},
    {L"item-delete-effect", ptEffect, SKIN_FIELD(V, itemDeleteEffect)},
    {L"item-replace-effect", ptEffect, SKIN_FIELD(V, itemReplaceEffect)},
    {L"item-insert-effect", ptEffect, SKIN_FIELD(V, itemInsertEffect)},
    {L"item-move-effect", ptEffect, SKIN_FIELD(V, itemMoveEffect)},
    {L"focus-in-effect", ptEffect, SKIN_FIELD(V, focusInEffect)},
    {L"focus-out-effect", ptEffect, SKIN_FIELD(V, focusOutEffect)},
    {L"pressed-effect", ptEffect, SKIN_FIELD(V, pressedEffect)},
    {L"scroll-focus-in-effect", ptEffect, SKIN_FIELD(V, scrollFocusInEffect)},
    {L"scroll-focus-out-effect", ptEffect, SKIN_FIELD(V, scrollFocusOutEffect)},
    {L"scroll-sound", ptSound, SKIN_FIELD(V, scrollSound)},
    {L"focus-scroll-sound", ptSound, SKIN_FIELD(V, focusScrollSound)},
    {L"delete-sound", ptSound, SKIN_FIELD(V, deleteSound)},
    {L"searchfromstart", ptBoolean, SKIN_FIELD(V, searchFromStart)},
};

const PropertyTable kPaneRecords[] = {
    {L"image-back", ptImage, SKIN_FIELD(V, paneImageBack)},
    {L"margin-text", ptMargin, SKIN_FIELD(V, paneMarginText)},
    {L"margin-image", ptMargin, SKIN_FIELD(V, paneMarginImage)},
    {L"margin-overlay", ptMargin, SKIN_FIELD(V, paneMarginOverlay)},
    {L"margin-nowplaying", ptMargin, SKIN_FIELD(V, paneMarginNowPlaying)},
    {L"font", ptFont, SKIN_FIELD(V, paneFont)},
    {L"image-button-nosel", ptImage, SKIN_FIELD(V, paneImageButtonNosel)},
    {L"image-button-focus", ptImage, SKIN_FIELD(V, paneImageButtonFocus)},
    {L"image-button-pressed", ptImage, SKIN_FIELD(V, paneImageButtonPressed)},
    {L"margin-button-icon", ptMargin, SKIN_FIELD(V, paneMarginButtonIcon)},
    {L"margin-button-group", ptMargin, SKIN_FIELD(V, paneMarginButtonGroup)},
    {L"button-spacing", ptInteger, SKIN_FIELD(V, paneButtonSpacing)},
    {L"button-width", ptInteger, SKIN_FIELD(V, paneButtonWidth)},
    {L"button-align", ptAlignment, SKIN_FIELD(V, paneButtonAlign)},
    {L"text-adjust", ptAlignment, SKIN_FIELD(V, paneTextAdjust)},
    {L"pane-on-effect", ptEffect, SKIN_FIELD(V, paneOnEffect)},
    {L"pane-off-effect", ptEffect, SKIN_FIELD(V, paneOffEffect)},
    {L"focus-in-effect", ptEffect, SKIN_FIELD(V, paneFocusInEffect)},
    {L"focus-out-effect", ptEffect, SKIN_FIELD(V, paneFocusOutEffect)},
    {L"pressed-effect", ptEffect, SKIN_FIELD(V, panePressedEffect)},
    {L"open-sound", ptSound, SKIN_FIELD(V, paneOpenSound)},
    {L"close-sound", ptSound, SKIN_FIELD(V, paneCloseSound)},
    {L"focus-sound", ptSound, SKIN_FIELD(V, paneFocusSound)},
    {L"select-sound", ptSound, SKIN_FIELD(V, paneSelectSound)},
};

const ChildPropertyTable kListTables[] = {
    {nullptr, kListRecords, SKIN_RECORD_COUNT(kListRecords), 0},
    {L"pane", kPaneRecords, SKIN_RECORD_COUNT(kPaneRecords), 0},
    {L"button", kPaneButtonRecords, SKIN_RECORD_COUNT(kPaneButtonRecords), 1},
    {L"image", kClassImageRecords, SKIN_RECORD_COUNT(kClassImageRecords), 1},
    {L"column", kListColumnRecords, SKIN_RECORD_COUNT(kListColumnRecords), 1},
};

bool SameName(const wchar_t* name, std::wstring_view wanted)
{
    return name && EqualsIgnoringAsciiCase(std::wstring_view(name), wanted);
}

} // namespace

List::List() : SkinControl(kListTables, SKIN_RECORD_COUNT(kListTables))
{}

void List::CopyValuesTo(List& other)
{
    other.values_ = values_;
    other.buttons_ = buttons_;
    other.images_ = images_;
    other.columns_ = columns_;
}

// ---- Element ----

HRESULT List::Attach()
{
    ControlElement::Attach(Self());
    imageIndex_.Build(images_.Records());
    values_.rowHeight = std::max(values_.rowHeight, LONG{1});
    values_.countStar = std::max(values_.countStar, LONG{1});
    MakeStacks();
    return S_OK;
}

HRESULT List::Detach()
{
    Reset();
    for (ComPtr<IEffectStack>& stack : stacks_)
        stack.Reset();
    return ControlElement::Detach();
}

HRESULT List::ReleaseResources()
{
    ReleaseTexts();
    return S_OK;
}

void List::ReleaseTexts()
{
    rowCache_.Clear();
    paneText_.Release();
    panePicture_ = {};
    noContentText_.Reset();
}

HRESULT List::ResetState()
{
    ClearPointerStates();
    return S_OK;
}

HRESULT List::RunAction()
{
    if (!site_)
        return S_OK;
    const wchar_t* action = values_.action.Get();
    if (!buttons_.Records().empty()) {
        if (paneButton_ < 0 || paneButton_ >= static_cast<LONG>(buttons_.Records().size()))
            return S_OK;
        action = buttons_.Records()[static_cast<std::size_t>(paneButton_)].action.Get();
    }
    if (!action || !*action)
        return S_OK;
    Bstr text(action);
    return site_->RunAction(text.Get(), static_cast<ILumaroList*>(this));
}

HRESULT List::OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh)
{
    BOOL redraw = FALSE;
    keyRepeat_.Tick(elapsedMilliseconds);
    Tick(elapsedMilliseconds);
    if (pressed_ || pointerPressed_) {
        pressed_ = false;
        pointerPressed_ = false;
        redraw = TRUE;
    }
    if (slide_ != 0) {
        slide_ += slide_ > 0 ? -1 : 1;
        redraw = TRUE;
    }
    // The focus row's text and the pane's slide while they do not fit.
    if (FocusRow() >= 0 && rowCache_.Size() > 0 && rowCache_.EntryOf(FocusRow()).text.Tick(elapsedMilliseconds))
        redraw = TRUE;
    if (paneText_.Tick(elapsedMilliseconds))
        redraw = TRUE;
    LONG chrome = 0;
    if (hoverDirection_ != 0 && site_ && SUCCEEDED(site_->IsChromeShown(&chrome)) && chrome) {
        if (hoverTime_ < kHoverStepMilliseconds)
            hoverTime_ += elapsedMilliseconds;
        if (hoverTime_ >= kHoverStepMilliseconds) {
            hoverTime_ -= kHoverStepMilliseconds;
            MoveFocus(hoverDirection_ == 1 ? -1 : 1, false);
            redraw = TRUE;
        }
    }
    if (refresh)
        *refresh = redraw;
    return S_OK;
}

HRESULT List::OnLayoutChanged()
{
    const LONG rows = RowCount();
    const LONG view = Geometry().ViewRows();
    const LONG oldFocus = FocusRow();
    LONG top = std::max(std::min(TopRow(), rows - view), LONG{0});
    LONG focus = oldFocus;
    if (focus < top)
        focus = top + 1;
    else if (focus >= top + view)
        focus = top + view - 2;
    focus = rows == 0 ? -1 : std::clamp(focus, LONG{0}, rows - 1);
    SetTopRow(top);
    SetFocusRow(focus);
    if (focus != oldFocus) {
        ClosePaneIfOpen();
        NotifyFocusChange();
    }
    return S_OK;
}

ListGeometry List::Geometry()
{
    ListGeometry geometry;
    geometry.site = Rect();
    geometry.marginTop = values_.margin[0];
    geometry.marginBottom = values_.margin[1];
    geometry.rowHeight = std::max(values_.rowHeight, LONG{1});
    geometry.scrollWidth = values_.scrollWidth;
    geometry.marginScroll = values_.marginScroll;
    return geometry;
}

// ---- Children ----

HRESULT List::AddChild(BSTR childName, BSTR id, void** item)
{
    if (!item)
        return E_POINTER;
    if (SameName(childName, L"button"))
        *item = buttons_.Add(id);
    else if (SameName(childName, L"image"))
        *item = images_.Add(id);
    else
        *item = columns_.Add(id);
    return S_OK;
}

HRESULT List::FindChild(BSTR childName, BSTR id, void** item)
{
    if (!item)
        return E_POINTER;
    if (SameName(childName, L"button"))
        *item = buttons_.Find(id);
    else if (SameName(childName, L"image"))
        *item = images_.Find(id);
    else
        *item = columns_.Find(id);
    return *item ? S_OK : S_FALSE;
}

HRESULT List::RemoveChild(BSTR childName, BSTR id)
{
    if (SameName(childName, L"button"))
        return buttons_.Remove(id);
    if (SameName(childName, L"image"))
        return images_.Remove(id);
    return columns_.Remove(id);
}

HRESULT List::MoveChild(BSTR childName, BSTR id, BSTR otherId, BOOL before)
{
    if (SameName(childName, L"button"))
        return buttons_.Move(id, otherId, before != FALSE);
    if (SameName(childName, L"image"))
        return images_.Move(id, otherId, before != FALSE);
    return columns_.Move(id, otherId, before != FALSE);
}

HRESULT List::GetChildArray(BSTR childName, LONG* count, void** first, LONG* itemSize)
{
    if (!count || !first || !itemSize)
        return E_POINTER;
    if (SameName(childName, L"button"))
        return buttons_.Array(count, first, itemSize);
    if (SameName(childName, L"image"))
        return images_.Array(count, first, itemSize);
    return columns_.Array(count, first, itemSize);
}

const ClassImage* List::ClassImageFor(std::wstring_view itemClass) const
{
    return imageIndex_.Find(images_.Records(), itemClass);
}

// ---- Item store hooks ----

void List::UpdateLayout()
{
    const LONG rows = RowCount();
    if (rows == 0) {
        SetTopRow(0);
        SetFocusRow(-1);
        return;
    }
    const LONG view = Geometry().ViewRows();
    if (view < 1) {
        SetFocusRow(std::clamp(FocusRow(), LONG{0}, rows - 1));
        SetTopRow(FocusRow());
        return;
    }
    const LONG focus = std::clamp(FocusRow(), LONG{0}, rows - 1);
    LONG top = TopRow();
    if (focus < top + 1)
        top = focus - 1;
    if (focus >= top + view - 1)
        top = focus - view + 2;
    top = std::max(std::min(top, rows - view), LONG{0});
    SetFocusRow(focus);
    SetTopRow(top);
}

void List::StopItemEffects()
{
    values_.itemDeleteEffect.Stop();
    values_.itemReplaceEffect.Stop();
    values_.itemInsertEffect.Stop();
    values_.itemMoveEffect.Stop();
}

void List::AnimateDelete(LONG row)
{
    StopItemEffects();
    effects_.itemEffectRow = row;
    values_.itemDeleteEffect.Start();
}

void List::AnimateInsert(LONG row)
{
    StopItemEffects();
    effects_.itemEffectRow = row;
    values_.itemInsertEffect.Start();
}

void List::AnimateMove(LONG row, bool up)
{
    StopItemEffects();
    effects_.itemEffectRow = row;
    effects_.itemMoveUp = up;
    values_.itemMoveEffect.Start();
}

void List::RefreshTexts()
{
    const bool slides = active_ && zone_ == ListZone::Rows && values_.slidingStep > 0;
    for (LONG index = 0; index < rowCache_.Size(); ++index) {
        rowCache_.EntryOf(index).text.Slide(slides && FocusRow() >= 0 && index == FocusRow() % rowCache_.Size(),
                                            values_);
    }
    rowCache_.MarkAllForLayout();
    paneText_.Slide(active_ && IsPaneOpen(), values_);
}

void List::GetListItemInfo(LONG index, LONG* info)
{
    AskListItemInfo(site_.Get(), Self(), index, info);
}

void List::RowRemoved(LONG row)
{
    if (zone_ == ListZone::Pane && row == PaneRow())
        OpenPane(false);
}

void List::FocusMoved(LONG oldFocusRow)
{
    if (active_ && zone_ != ListZone::Pane) {
        effects_.previousFocusRow = oldFocusRow;
        StartRowFocusEffects();
    }
}

void List::SetColumnBinding(LONG column, const ItemBinding& binding)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    columnBindings_.resize(columns_.Records().size());
    columnBindings_[static_cast<std::size_t>(column)].main = binding;
}

void List::SetColumnAltBinding(LONG column, const ItemBinding& binding)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    columnBindings_.resize(columns_.Records().size());
    columnBindings_[static_cast<std::size_t>(column)].alternate = binding;
}

ItemBinding List::GetColumnBinding(LONG column)
{
    if (column < 0 || column >= static_cast<LONG>(columnBindings_.size()))
        return {};
    return columnBindings_[static_cast<std::size_t>(column)].main;
}

ItemBinding List::GetColumnAltBinding(LONG column)
{
    if (column < 0 || column >= static_cast<LONG>(columnBindings_.size()))
        return {};
    return columnBindings_[static_cast<std::size_t>(column)].alternate;
}

std::wstring List::TranslateText(const std::wstring& text)
{
    return LookupSiteText(site_.Get(), text);
}

// ---- Script ----

HRESULT List::BindColumn(LONG column, BSTR property, BSTR format, ListStringFormat kind)
{
    return ItemData::BindColumn(column, property, format, kind);
}

HRESULT List::BindColumnAlt(LONG column, BSTR property, BSTR format, ListStringFormat kind)
{
    return ItemData::BindColumnAlt(column, property, format, kind);
}

HRESULT List::BindData(IDispatch* object, VARIANT_BOOL group, BSTR noGroupTitle)
{
    Reset();
    ItemData::BindData(object, group != VARIANT_FALSE);
    noGroupTitle_ = noGroupTitle ? noGroupTitle : L"";
    return S_OK;
}

HRESULT List::BindGroup(VARIANT_BOOL group, BSTR noGroupTitle)
{
    Reset();
    noGroupTitle_ = noGroupTitle ? noGroupTitle : L"";
    SetGrouping(group != VARIANT_FALSE);
    return S_OK;
}

HRESULT List::SetFilter(BSTR filter)
{
    ItemData::SetFilter(filter ? filter : L"", values_.searchFromStart != 0);
    return S_OK;
}

HRESULT List::SetFilterGroup(VARIANT_BOOL group)
{
    ItemData::SetFilterGroup(group != VARIANT_FALSE);
    return S_OK;
}

HRESULT List::AddItem(BSTR text, BSTR group, BSTR itemClass, ListItemInfo info, VARIANT_BOOL sort, VARIANT data,
                      LONG* index)
{
    return ItemData::AddItem(text, group, itemClass, info, sort != VARIANT_FALSE, data, index);
}

HRESULT List::InsertItemAt(BSTR text, BSTR group, BSTR itemClass, ListItemInfo info, VARIANT data, LONG index)
{
    return ItemData::InsertItemAt(text, group, itemClass, info, data, index);
}

HRESULT List::SetItemAt(BSTR text, BSTR group, BSTR itemClass, ListItemInfo info, VARIANT data, LONG index)
{
    return ItemData::SetItemAt(text, group, itemClass, info, data, index);
}

HRESULT List::SetColumnText(LONG index, LONG column, BSTR text)
{
    return ItemData::SetColumnText(index, column, text);
}

void List::ResetViewState()
{
    StopZoneEffects();
    values_.scrollEffect.Stop();
    values_.markerMoveEffect.Stop();
    zone_ = ListZone::Rows;
    paneButton_ = -1;
    effects_.previousPaneButton = -1;
    markerOffset_ = 0;
    markerFrom_ = 0;
    scrollFrom_ = static_cast<float>(TopRow());
    drawnPosition_ = scrollFrom_;
    ClearPointerStates();
}

HRESULT List::Reset()
{
    ResetItems();
    ClearSavedSelection();
    ReleaseTexts();
    ResetViewState();
    noGroupTitle_.clear();
    return S_OK;
}

HRESULT List::GetProgressMode(LONG* on)
{
    if (!on)
        return E_POINTER;
    *on = progressMode_ ? 1 : 0;
    return S_OK;
}

HRESULT List::SetProgressMode(LONG on)
{
    progressMode_ = on != 0;
    ResetViewState();
    return S_OK;
}

HRESULT List::GetSelectStateStart(LONG* top)
{
    if (!top)
        return E_POINTER;
    *top = TopRow();
    return S_OK;
}

HRESULT List::GetSelectStateSelect(LONG* focus)
{
    if (!focus)
        return E_POINTER;
    *focus = FocusRow();
    return S_OK;
}

HRESULT List::SetSelectState(LONG top, LONG focus)
{
    const LONG oldTop = TopRow();
    const LONG oldDistance = FocusRow() - TopRow();
    ItemData::SetSelectState(top, focus);
    if (RowCount() == 0)
        return S_OK;
    UpdateLayout();
    RefreshTexts();
    NotifyFocusChange();
    if (!progressMode_) {
        values_.scrollEffect.Stop();
        scrollFrom_ = static_cast<float>(TopRow());
        drawnPosition_ = scrollFrom_;
        return S_OK;
    }
    if (TopRow() != oldTop) {
        scrollFrom_ = drawnPosition_;
        values_.scrollEffect.Start();
    }
    const LONG distance = FocusRow() - TopRow();
    if (distance != oldDistance) {
        markerFrom_ = values_.markerMoveEffect.IsRunning()
            ? values_.markerMoveEffect.ApplyScroll(markerFrom_, static_cast<float>(markerOffset_))
            : static_cast<float>(markerOffset_);
        markerOffset_ = distance;
        values_.markerMoveEffect.Start();
    }
    return S_OK;
}

HRESULT List::GetDataIndex(LONG row, LONG* index)
{
    if (!index)
        return E_POINTER;
    *index = DataIndex(row);
    return S_OK;
}

HRESULT List::GetDataDisplayIndex(LONG index, LONG* row)
{
    if (!row)
        return E_POINTER;
    *row = DataDisplayIndex(index);
    return S_OK;
}

HRESULT List::SetSelected(LONG row, VARIANT_BOOL selected)
{
    return ItemData::SetSelected(row, selected != VARIANT_FALSE);
}

HRESULT List::IsSelected(LONG row, VARIANT_BOOL* selected)
{
    if (!selected)
        return E_POINTER;
    *selected = ItemData::IsSelected(row) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT List::GetCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = RowCount();
    return S_OK;
}

HRESULT List::GetFilteredCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = VisibleCount();
    return S_OK;
}

HRESULT List::GetFilteredIndex(LONG row, LONG* ordinal)
{
    if (!ordinal)
        return E_POINTER;
    *ordinal = FilteredIndex(row);
    return S_OK;
}

HRESULT List::SetHighlight(LONG row, float begin, float end)
{
    if (row < 0 || row >= RowCount())
        return E_INVALIDARG;
    DisplayRow& shown = RowAt(row);
    if (shown.highlightBegin == begin && shown.highlightEnd == end)
        return S_OK;
    if (row != effects_.highlightRow) {
        effects_.highlightOldBegin = shown.highlightBegin;
        effects_.highlightOldEnd = shown.highlightEnd;
    }
    effects_.highlightRow = row;
    shown.highlightBegin = begin;
    shown.highlightEnd = end;
    values_.highlightEffect.Start();
    return S_OK;
}

HRESULT List::EnableButtons(BSTR ids)
{
    EnablePaneButtons(buttons_.Records(), ids ? std::wstring_view(ids) : std::wstring_view());
    return S_OK;
}

HRESULT List::SetButtonTooltip(BSTR id, BSTR tooltip)
{
    const LONG button = ButtonById(id ? std::wstring_view(id) : std::wstring_view());
    if (button >= 0)
        buttons_.Records()[static_cast<std::size_t>(button)].tooltip.Assign(tooltip ? tooltip : L"");
    return S_OK;
}

HRESULT List::GetPaneButtonPressed(BSTR* id)
{
    if (!id)
        return E_POINTER;
    const wchar_t* text = L"";
    if (!rowSelected_ && IsButtonUsable(paneButton_))
        text = buttons_.Records()[static_cast<std::size_t>(paneButton_)].id.Get();
    *id = SysAllocString(text);
    return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT List::SetGroupTitleFormat(BSTR format, ListStringFormat kind)
{
    return ItemData::SetGroupTitleFormat(format ? format : L"", kind);
}

HRESULT List::SetNoContentText(BSTR text)
{
    values_.textNoContent.Assign(text ? text : L"");
    return S_OK;
}

HRESULT List::AddClassFilter(BSTR prefix)
{
    ItemData::AddClassFilter(prefix ? prefix : L"");
    return S_OK;
}

HRESULT List::RemoveClassFilter(BSTR prefix)
{
    ItemData::RemoveClassFilter(prefix ? prefix : L"");
    return S_OK;
}

HRESULT List::ClearClassFilter()
{
    ItemData::ClearClassFilter();
    return S_OK;
}

HRESULT List::SetGroupingProperties(BSTR properties)
{
    ItemData::SetGroupingProperties(properties ? properties : L"");
    return S_OK;
}
