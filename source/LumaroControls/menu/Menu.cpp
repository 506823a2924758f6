/*
 * Keeps a menu's items and answers the scripts that change them. Records stay in document order,
 * and everything else refers to them by raw index: customOrder_ holds the script's order, shown_
 * is that order without the hidden items, and sortedIds_ serves lookups by id. Focus, selection
 * and top row are positions in shown_, not raw indices. A change to the records must be followed
 * by RebuildOrders, a change to order or hiding by RebuildShown.
 */
#include "LumaroControls/menu/Menu.h"

#include <algorithm>
#include <numeric>

namespace {

using V = MenuValues;

// The kind must suit the field's type: ptMargin goes with SkinMargin, ptInteger with LONG,
// ptBoolean with BYTE, ptEffect with SkinEffect, ptImage and ptFont with SkinHandle.
const PropertyTable kMenuRecords[] = {
    {L"margin-text", ptMargin, SKIN_FIELD(V, marginText)},
    {L"margin-icon", ptMargin, SKIN_FIELD(V, marginIcon)},
    {L"margin-icon2", ptMargin, SKIN_FIELD(V, marginIcon2)},
    {L"image-nosel", ptImage, SKIN_FIELD(V, imageNosel)},
    {L"image-sel", ptImage, SKIN_FIELD(V, imageSel)},
    {L"image-focus", ptImage, SKIN_FIELD(V, imageFocus)},
    {L"image-pressed", ptImage, SKIN_FIELD(V, imagePressed)},
    {L"image-divider", ptImage, SKIN_FIELD(V, imageDivider)},
    {L"margin-divider", ptMargin, SKIN_FIELD(V, marginDivider)},
    {L"font-nosel", ptFont, SKIN_FIELD(V, fontNosel)},
    {L"font-sel", ptFont, SKIN_FIELD(V, fontSel)},
    {L"font-focus", ptFont, SKIN_FIELD(V, fontFocus)},
    {L"font-pressed", ptFont, SKIN_FIELD(V, fontPressed)},
    {L"font-disabled", ptFont, SKIN_FIELD(V, fontDisabled)},
    {L"rowheight", ptInteger, SKIN_FIELD(V, rowHeight)},
    {L"keepselect", ptBoolean, SKIN_FIELD(V, keepSelect)},
    {L"sliding-start", ptInteger, SKIN_FIELD(V, slidingStart)},
    {L"sliding-stop", ptInteger, SKIN_FIELD(V, slidingStop)},
    {L"sliding-step", ptInteger, SKIN_FIELD(V, slidingStep)},
    {L"scroll-effect", ptEffect, SKIN_FIELD(V, scrollEffect)},
    {L"focus-in-effect", ptEffect, SKIN_FIELD(V, focusInEffect)},
    {L"focus-out-effect", ptEffect, SKIN_FIELD(V, focusOutEffect)},
    {L"pressed-effect", ptEffect, SKIN_FIELD(V, pressedEffect)},
    {L"icon-in-effect", ptEffect, SKIN_FIELD(V, iconInEffect)},
    {L"icon-out-effect", ptEffect, SKIN_FIELD(V, iconOutEffect)},
};
// Adding or removing a record stops the build until this number is changed too.
static_assert(SKIN_RECORD_COUNT(kMenuRecords) == 25);

// The item table is defined further down; its count can be taken here because the header declares
// the array with its size.
const ChildPropertyTable kMenuTables[] = {
    {nullptr, kMenuRecords, SKIN_RECORD_COUNT(kMenuRecords), 0},
    {L"item", kMenuItemRecords, SKIN_RECORD_COUNT(kMenuItemRecords), 1},
};

// A string view must not be built from a null pointer, so a null id is treated as the empty id.
std::wstring_view IdOf(BSTR id)
{
    return id ? std::wstring_view(id) : std::wstring_view();
}

// The caller owns the new string and frees it. Null text comes out as an empty string, so S_OK
// always means a valid BSTR.
HRESULT CopyOut(const wchar_t* text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocString(text ? text : L"");
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

// The record without a name fills the item's text, from which RebuildOrders makes the caption.
const PropertyTable kMenuItemRecords[8] = {
    {L"action", ptString, SKIN_FIELD(MenuItem, action)},
    {L"icon-nosel", ptIcon, SKIN_FIELD(MenuItem, iconNosel)},
    {L"icon-sel", ptIcon, SKIN_FIELD(MenuItem, iconSel)},
    {L"icon-focus", ptIcon, SKIN_FIELD(MenuItem, iconFocus)},
    {L"icon2-nosel", ptIcon, SKIN_FIELD(MenuItem, icon2Nosel)},
    {L"icon2-sel", ptIcon, SKIN_FIELD(MenuItem, icon2Sel)},
    {L"icon2-focus", ptIcon, SKIN_FIELD(MenuItem, icon2Focus)},
    {nullptr, ptString, SKIN_FIELD(MenuItem, text)},
};

Menu::Menu() : SkinControl(kMenuTables, SKIN_RECORD_COUNT(kMenuTables), kMenuLayerCount)
{}

// The items are appended to those the other menu already has. Its orders are built afresh, so a
// custom order or a caption set by a script is not carried over, while the flags in the records
// are.
void Menu::CopyValuesTo(Menu& other)
{
    other.values_ = values_;
    for (const MenuItem& item : items_.Records())
        other.items_.Records().push_back(item);
    other.RebuildOrders();
}

// ---- Orders ----

void Menu::RebuildOrders()
{
    std::vector<MenuItem>& items = items_.Records();
    for (MenuItem& item : items)
        item.caption.Assign(item.text.Get());
    // Raw indices may now mean other items, so the old labels are dropped rather than reused.
    captions_.clear();
    captions_.resize(items.size());
    customOrder_.resize(items.size());
    std::iota(customOrder_.begin(), customOrder_.end(), std::size_t{0});
    sortedIds_ = customOrder_;
    // The stable sort keeps items with equal ids in document order, so the lower bound in
    // SortedRawWithId lands on the first of them.
    std::stable_sort(sortedIds_.begin(), sortedIds_.end(), [&](std::size_t a, std::size_t b) {
        return std::wstring_view(items[a].id.Get()) < std::wstring_view(items[b].id.Get());
    });
    RebuildShown();
}

// Focus, selection and top row keep their numbers here, so they may point at another item or past
// the end afterwards; RunAction and ItemEnabled check the range for that reason.
void Menu::RebuildShown()
{
    shown_.clear();
    for (const std::size_t raw : customOrder_) {
        if (!items_.Records()[raw].customHidden)
            shown_.push_back(raw);
    }
}

// The scan also finds items added since the last rebuild, which the sorted index does not know
// yet.
LONG Menu::FirstRawWithId(BSTR id) const
{
    const std::vector<MenuItem>& items = items_.Records();
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (IdOf(id) == items[index].id.Get())
            return static_cast<LONG>(index);
    }
    return -1;
}

LONG Menu::SortedRawWithId(BSTR id) const
{
    const std::vector<MenuItem>& items = items_.Records();
    const auto found = std::lower_bound(
        sortedIds_.begin(), sortedIds_.end(), IdOf(id),
        [&](std::size_t raw, std::wstring_view wanted) { return std::wstring_view(items[raw].id.Get()) < wanted; });
    // The lower bound is only the first id not less than the wanted one, so it still has to be
    // compared.
    if (found == sortedIds_.end() || IdOf(id) != items[*found].id.Get())
        return -1;
    return static_cast<LONG>(*found);
}

// The index is not checked: callers must pass 0 to ShownCount() - 1.
const MenuItem& Menu::ShownItem(LONG index) const
{
    return items_.Records()[shown_[static_cast<std::size_t>(index)]];
}

bool Menu::ItemEnabled(LONG shownIndex) const
{
    return shownIndex >= 0 && shownIndex < ShownCount() && ShownItem(shownIndex).enabled;
}

ControlLabel& Menu::CaptionOf(LONG shownIndex)
{
    // Items added after the last rebuild get their captions here.
    if (captions_.size() < items_.Records().size())
        captions_.resize(items_.Records().size());
    // The reference holds only until captions_ is resized or cleared.
    return captions_[shown_[static_cast<std::size_t>(shownIndex)]];
}

void Menu::RestartCaptions()
{
    for (LONG index = 0; index < ShownCount(); ++index)
        CaptionOf(index).Slide(active_ && index == focus_, values_.slidingStart, values_.slidingStop,
                               values_.slidingStep);
}

// ---- Element ----

HRESULT Menu::Attach()
{
    SkinControl::Attach();
    // Rebuilding here brings in the items added before, since AddChild leaves the orders alone.
    values_.rowHeight = std::max(values_.rowHeight, LONG{1});
    RebuildOrders();
    return S_OK;
}

HRESULT Menu::Detach()
{
    captions_.clear();
    return SkinControl::Detach();
}

HRESULT Menu::ReleaseResources()
{
    for (ControlLabel& caption : captions_)
        caption.Release();
    return S_OK;
}

HRESULT Menu::ResetState()
{
    slide_ = 0;
    pressed_ = false;
    return S_OK;
}

HRESULT Menu::RunAction()
{
    // In an empty menu the focus is still 0, so the upper bound matters too. Having nothing to run
    // counts as success.
    if (!site_ || focus_ < 0 || focus_ >= ShownCount())
        return S_OK;
    const wchar_t* action = ShownItem(focus_).action.Get();
    if (!action || !*action)
        return S_OK;
    Bstr text(action);
    return site_->RunAction(text.Get(), static_cast<ILumaroMenu*>(this));
}

HRESULT Menu::OnLayoutChanged()
{
    const LONG shown = ShownCount();
    // RowHeight() is at least 1, so this division can't be by zero.
    const LONG fit = Rect().height / RowHeight();
    const LONG oldFocus = focus_;
    // With 10 rows shown and 5 fitting, a top of 7 becomes 5. A focus of 2 then moves to 6 and one
    // of 10 to 8, each leaving a row of context at the edge.
    top_ = std::max(LONG{0}, std::min(top_, shown - fit));
    if (focus_ < top_)
        focus_ = top_ + 1;
    else if (focus_ >= top_ + fit)
        focus_ = top_ + fit - 2;
    // Brings the focus back into the list when it is short; an empty list gives 0.
    focus_ = std::clamp(focus_, LONG{0}, std::max(shown - 1, LONG{0}));
    if (focus_ != oldFocus) {
        RestartCaptions();
        // Without "keepselect" GetSelection answers from focus_, so it gives the new row even
        // before selection_ follows.
        Notify(CTRLN_ListItemFocusChange);
        if (!values_.keepSelect)
            selection_ = focus_;
    }
    return S_OK;
}

float Menu::DrawnPosition() const
{
    const float top = static_cast<float>(top_);
    return values_.scrollEffect.IsRunning() ? values_.scrollEffect.ApplyScroll(scrollFrom_, top) : top;
}

LONG Menu::RowsInView()
{
    return std::min(ShownCount(), Rect().height / RowHeight());
}

// ---- Children ----

HRESULT Menu::AddChild(BSTR, BSTR id, void** item)
{
    if (!item)
        return E_POINTER;
    *item = items_.Add(id);
    // The new item is not shown until the orders are rebuilt.
    return S_OK;
}

HRESULT Menu::FindChild(BSTR, BSTR id, void** item)
{
    if (!item)
        return E_POINTER;
    *item = items_.Find(id);
    // An unknown id is no error: the pointer is null and the result S_FALSE.
    return *item ? S_OK : S_FALSE;
}

HRESULT Menu::RemoveChild(BSTR, BSTR id)
{
    const HRESULT hr = items_.Remove(id);
    // Done whatever the result, since stored indices could otherwise name the wrong record or lie
    // past the end. It also puts the custom order back to document order.
    RebuildOrders();
    return hr;
}

HRESULT Menu::MoveChild(BSTR, BSTR id, BSTR otherId, BOOL before)
{
    const HRESULT hr = items_.Move(id, otherId, before != FALSE);
    RebuildOrders();
    return hr;
}

HRESULT Menu::GetChildArray(BSTR, LONG* count, void** first, LONG* itemSize)
{
    if (!count || !first || !itemSize)
        return E_POINTER;
    return items_.Array(count, first, itemSize);
}

// ---- Script ----

HRESULT Menu::SetSelection(LONG index)
{
    // With 5 items shown, 9 becomes 4 and -3 becomes 0. Neither the top row nor the captions'
    // sliding is updated here, and no notification is sent.
    const LONG clamped = std::clamp(index, LONG{0}, std::max(ShownCount() - 1, LONG{0}));
    selection_ = clamped;
    focus_ = clamped;
    return S_OK;
}

HRESULT Menu::GetSelection(LONG* index)
{
    if (!index)
        return E_POINTER;
    *index = values_.keepSelect ? selection_ : focus_;
    return S_OK;
}

// Only shown items are searched. A hidden or unknown id changes nothing and still answers S_OK.
HRESULT Menu::SetSelectionById(BSTR id)
{
    for (LONG index = 0; index < ShownCount(); ++index) {
        if (IdOf(id) == ShownItem(index).id.Get()) {
            selection_ = index;
            focus_ = index;
            break;
        }
    }
    return S_OK;
}

HRESULT Menu::GetItemId(LONG index, BSTR* id)
{
    if (index < 0 || index >= ShownCount())
        return E_INVALIDARG;
    return CopyOut(ShownItem(index).id.Get(), id);
}

HRESULT Menu::GetItemText(LONG index, BSTR* text)
{
    if (index < 0 || index >= ShownCount())
        return E_INVALIDARG;
    // The caption, not the element text, so a script reads back what SetItemText wrote.
    return CopyOut(ShownItem(index).caption.Get(), text);
}

HRESULT Menu::GetCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = ShownCount();
    return S_OK;
}

HRESULT Menu::SetItemText(BSTR id, BSTR text)
{
    const LONG raw = FirstRawWithId(id);
    if (raw < 0)
        return E_INVALIDARG;
    // The element text stays as it was, and the next RebuildOrders assigns it to the caption
    // again.
    items_.Records()[static_cast<std::size_t>(raw)].caption.Assign(text ? text : L"");
    return S_OK;
}

HRESULT Menu::ShowItemIcon(BSTR id, VARIANT_BOOL show)
{
    const LONG raw = FirstRawWithId(id);
    if (raw < 0)
        return E_INVALIDARG;
    // Compared with VARIANT_FALSE because VARIANT_TRUE is -1; any other value counts as true.
    items_.Records()[static_cast<std::size_t>(raw)].showIcon = show != VARIANT_FALSE;
    return S_OK;
}

HRESULT Menu::ShowItemIcon2(BSTR id, VARIANT_BOOL show)
{
    const LONG raw = FirstRawWithId(id);
    if (raw < 0)
        return E_INVALIDARG;
    items_.Records()[static_cast<std::size_t>(raw)].showIcon2 = show != VARIANT_FALSE;
    return S_OK;
}

HRESULT Menu::EnableItem(BSTR id, VARIANT_BOOL enable)
{
    const LONG raw = FirstRawWithId(id);
    if (raw < 0)
        return E_INVALIDARG;
    items_.Records()[static_cast<std::size_t>(raw)].enabled = enable != VARIANT_FALSE;
    return S_OK;
}

// Raw indices follow the document: hidden items count, and MoveItem does not change them.
HRESULT Menu::GetRawItemId(LONG index, BSTR* id)
{
    if (index < 0 || index >= static_cast<LONG>(items_.Records().size()))
        return E_INVALIDARG;
    return CopyOut(items_.Records()[static_cast<std::size_t>(index)].id.Get(), id);
}

HRESULT Menu::GetRawItemText(LONG index, BSTR* text)
{
    if (index < 0 || index >= static_cast<LONG>(items_.Records().size()))
        return E_INVALIDARG;
    return CopyOut(items_.Records()[static_cast<std::size_t>(index)].caption.Get(), text);
}

HRESULT Menu::GetRawCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(items_.Records().size());
    return S_OK;
}

// The index is a place in the custom order, where hidden items count as well.
HRESULT Menu::MoveItem(BSTR id, LONG index)
{
    const LONG raw = SortedRawWithId(id);
    if (index < 0 || index >= static_cast<LONG>(items_.Records().size()) || raw < 0)
        return E_INVALIDARG;
    // The find always succeeds, as sortedIds_ and customOrder_ hold the same indices. Moving raw 0
    // to index 2 in 0, 1, 2 leaves 1, 2 and then gives 1, 2, 0.
    customOrder_.erase(std::find(customOrder_.begin(), customOrder_.end(), static_cast<std::size_t>(raw)));
    customOrder_.insert(customOrder_.begin() + index, static_cast<std::size_t>(raw));
    RebuildShown();
    return S_OK;
}

HRESULT Menu::CustomHideItem(BSTR id, VARIANT_BOOL hidden)
{
    const LONG raw = SortedRawWithId(id);
    if (raw < 0)
        return E_INVALIDARG;
    // The item keeps its place in customOrder_, so it comes back where it was: with order 2, 0, 1,
    // hiding raw 0 shows 2, 1.
    items_.Records()[static_cast<std::size_t>(raw)].customHidden = hidden != VARIANT_FALSE;
    RebuildShown();
    return S_OK;
}
