/*
 * Sets up the thumbnail grid control, works out its geometry and puts its script methods on top of
 * the ItemData base. The tables bind skin property names to the fields of values_, which the rest
 * of the code reads. Layout() caches the cell arrangement, and the rectangle methods derive cells,
 * scroll thumb and pane from it and from the scroll offset. Script calls mostly normalize their
 * arguments and pass them to the ItemData method of the same name. Calls that replace the content
 * go through Reset() first, which drops rows, view state and pictures together.
 */
#include "LumaroControls/grid/Thumbnail.h"

#include "LumaroControls/ItemSiteQueries.h"
#include "LumaroControls/ListGeometry.h"
#include "LumaroControls/PaneButtons.h"
#include "LumaroControls/items/MarginRect.h"
#include "platform/com/AsciiCase.h"

#include <algorithm>

namespace {

using V = ThumbnailValues;

// A record ties a skin property name to its type and to the field that receives it, so the type
// must suit the field: ptInteger goes with LONG, ptBoolean with BYTE, ptString with SkinText and
// ptEffect with SkinEffect.
const PropertyTable kThumbnailRecords[] = {
    {L"image-back", ptImage, SKIN_FIELD(V, imageBack)},
    {L"image-nosel", ptImage, SKIN_FIELD(V, imageNosel)},
    {L"image-sel", ptImage, SKIN_FIELD(V, imageSel)},
    {L"image-focus", ptImage, SKIN_FIELD(V, imageFocus)},
    {L"image-pressed", ptImage, SKIN_FIELD(V, imagePressed)},
    {L"image-mat", ptImage, SKIN_FIELD(V, imageMat)},
    {L"image-mat-mask", ptImage, SKIN_FIELD(V, imageMatMask)},
    {L"margin-mat", ptMargin, SKIN_FIELD(V, marginMat)},
    {L"font-nosel", ptFont, SKIN_FIELD(V, fontNosel)},
    {L"font-sel", ptFont, SKIN_FIELD(V, fontSel)},
    {L"font-focus", ptFont, SKIN_FIELD(V, fontFocus)},
    {L"font-pressed", ptFont, SKIN_FIELD(V, fontPressed)},
    {L"margin", ptMargin, SKIN_FIELD(V, margin)},
    {L"margin-text", ptMargin, SKIN_FIELD(V, marginText)},
    {L"margin-image", ptMargin, SKIN_FIELD(V, marginImage)},
    {L"margin-overlay", ptMargin, SKIN_FIELD(V, marginOverlay)},
    {L"margin-nowplaying", ptMargin, SKIN_FIELD(V, marginNowPlaying)},
    {L"margin-pane", ptMargin, SKIN_FIELD(V, marginPane)},
    {L"cellwidth", ptInteger, SKIN_FIELD(V, cellWidth)},
    {L"cellheight", ptInteger, SKIN_FIELD(V, cellHeight)},
    {L"cellpadxmin", ptInteger, SKIN_FIELD(V, cellPadXMin)},
    {L"cellpadymin", ptInteger, SKIN_FIELD(V, cellPadYMin)},
    {L"cColMin", ptInteger, SKIN_FIELD(V, columnsMin)},
    {L"cRowMin", ptInteger, SKIN_FIELD(V, rowsMin)},
    {L"scrollwidth", ptInteger, SKIN_FIELD(V, scrollWidth)},
    {L"margin-scroll", ptMargin, SKIN_FIELD(V, marginScroll)},
    {L"image-scroll-back", ptImage, SKIN_FIELD(V, imageScrollBack)},
    {L"image-scroll-nosel", ptImage, SKIN_FIELD(V, imageScrollNosel)},
    {L"image-scroll-focus", ptImage, SKIN_FIELD(V, imageScrollFocus)},
    {L"hidescrollbar", ptBoolean, SKIN_FIELD(V, hideScrollBar)},
    {L"image-overlay1", ptImage, SKIN_FIELD(V, imageOverlay1)},
    {L"image-overlay2", ptImage, SKIN_FIELD(V, imageOverlay2)},
    {L"image-overlay3", ptImage, SKIN_FIELD(V, imageOverlay3)},
    {L"image-nowplaying", ptImage, SKIN_FIELD(V, imageNowPlaying)},
    {L"image-loading", ptImage, SKIN_FIELD(V, imageLoading)},
    {L"font-nocontent", ptFont, SKIN_FIELD(V, fontNoContent)},
    {L"margin-nocontent", ptMargin, SKIN_FIELD(V, marginNoContent)},
    {L"text-nocontent", ptString, SKIN_FIELD(V, textNoContent)},
    {L"sliding-start", ptInteger, SKIN_FIELD(V, slidingStart)},
    {L"sliding-stop", ptInteger, SKIN_FIELD(V, slidingStop)},
    {L"sliding-step", ptInteger, SKIN_FIELD(V, slidingStep)},
    {L"image-group-nosel", ptImage, SKIN_FIELD(V, imageGroupNosel)},
    {L"image-group-sel", ptImage, SKIN_FIELD(V, imageGroupSel)},
    {L"image-group-focus", ptImage, SKIN_FIELD(V, imageGroupFocus)},
    {L"image-group-pressed", ptImage, SKIN_FIELD(V, imageGroupPressed)},
    {L"image-group-divider", ptImage, SKIN_FIELD(V, imageGroupDivider)},
    {L"margin-group-divider", ptMargin, SKIN_FIELD(V, marginGroupDivider)},
    {L"font-group", ptFont, SKIN_FIELD(V, fontGroup)},
    {L"margin-group", ptMargin, SKIN_FIELD(V, marginGroup)},
    {L"grouprowheight", ptInteger, SKIN_FIELD(V, groupRowHeight)},
    {L"groupmargin", ptInteger, SKIN_FIELD(V, groupMargin)},
    {L"image-star-back", ptImage, SKIN_FIELD(V, imageStarBack)},
    {L"image-star-half", ptImage, SKIN_FIELD(V, imageStarHalf)},
    {L"image-star-on", ptImage, SKIN_FIELD(V, imageStarOn)},
    {L"count-star", ptInteger, SKIN_FIELD(V, countStar)},
    {L"spacing-star", ptInteger, SKIN_FIELD(V, spacingStar)},
    {L"margin-stars", ptMargin, SKIN_FIELD(V, marginStars)},
    {L"action", ptString, SKIN_FIELD(V, action)},
    {L"scroll-effect", ptEffect, SKIN_FIELD(V, scrollEffect)},
    {L"focus-move-effect", ptEffect, SKIN_FIELD(V, focusMoveEffect)},
    {L"focus-in-effect", ptEffect, SKIN_FIELD(V, focusInEffect)},
    {L"focus-out-effect", ptEffect, SKIN_FIELD(V, focusOutEffect)},
    {L"pressed-effect", ptEffect, SKIN_FIELD(V, pressedEffect)},
    {L"scroll-focus-in-effect", ptEffect, SKIN_FIELD(V, scrollFocusInEffect)},
    {L"scroll-focus-out-effect", ptEffect, SKIN_FIELD(V, scrollFocusOutEffect)},
    {L"image-switch-effect", ptEffect, SKIN_FIELD(V, switchEffect)},
    {L"scroll-sound", ptSound, SKIN_FIELD(V, scrollSound)},
    {L"focus-scroll-sound", ptSound, SKIN_FIELD(V, focusScrollSound)},
    {L"delete-sound", ptSound, SKIN_FIELD(V, deleteSound)},
    {L"crop", ptBoolean, SKIN_FIELD(V, crop)},
    {L"noscrollfocus", ptBoolean, SKIN_FIELD(V, noScrollFocus)},
    {L"searchfromstart", ptBoolean, SKIN_FIELD(V, searchFromStart)},
};
// Adding or removing a record stops the build until this count is changed too, so a record cannot
// get lost unnoticed.
static_assert(SKIN_RECORD_COUNT(kThumbnailRecords) == 72);

// Several names repeat those of the grid's own table but land in other fields: "image-back" fills
// paneImageBack here and imageBack above. The child name in kThumbnailTables keeps the two apart.
const PropertyTable kThumbnailPaneRecords[] = {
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

// The entry without a name holds the grid's own properties. The first two tables write into the
// one ThumbnailValues, while "button" and "image" describe the records kept in buttons_ and
// images_.
const ChildPropertyTable kThumbnailTables[] = {
    {nullptr, kThumbnailRecords, SKIN_RECORD_COUNT(kThumbnailRecords), 0},
    {L"pane", kThumbnailPaneRecords, SKIN_RECORD_COUNT(kThumbnailPaneRecords), 0},
    {L"button", kPaneButtonRecords, SKIN_RECORD_COUNT(kPaneButtonRecords), 1},
    {L"image", kClassImageRecords, SKIN_RECORD_COUNT(kClassImageRecords), 1},
};

bool IsButtonChild(const wchar_t* name)
{
    // The null test comes first because a wstring_view must not be built from a null pointer. A
    // null name therefore counts as not a button, and the child methods send it to the class
    // images.
    return name && EqualsIgnoringAsciiCase(std::wstring_view(name), L"button");
}

} // namespace

Thumbnail::Thumbnail() : SkinControl(kThumbnailTables, SKIN_RECORD_COUNT(kThumbnailTables), kGridLayerCount)
{
    SetGridMode(true);
}

// Hands over what the skin defined: values, buttons and class images. imageIndex_ is left out
// because Attach() builds it from the receiver's own images_.
void Thumbnail::CopyValuesTo(Thumbnail& other)
{
    other.values_ = values_;
    other.buttons_ = buttons_;
    other.images_ = images_;
}

// ---- Element ----

HRESULT Thumbnail::Attach()
{
    // The base attaches first, as the pane layers are created from site_. The class image index is
    // built here, from the image records present at this point.
    SkinControl::Attach();
    paneLayers_.Create(site_.Get(), kPaneLayerCount, true);
    imageIndex_.Build(images_.Records());
    // Fields that the skin leaves at their default 0, or sets negative, become 1, so Sizes() gives
    // the layout no empty cell and no minimum of zero columns or rows. A "cellwidth" of 0 becomes
    // 1, and 120 stays 120.
    for (LONG* value :
         {&values_.cellWidth, &values_.cellHeight, &values_.columnsMin, &values_.rowsMin, &values_.countStar})
        *value = std::max(*value, LONG{1});
    return S_OK;
}

// Goes in the reverse order of Attach(): content and running effects end first, then the pane
// layers go, and the base detaches last.
HRESULT Thumbnail::Detach()
{
    Reset();
    paneLayers_.Release();
    return SkinControl::Detach();
}

// Leaves captions_ and pictureSlots_ empty. CaptionOf() and SlotOf() take a row modulo the
// vector's size, so a caller that may run after this must check for an empty vector first, as
// OnTimeElapsed() does.
HRESULT Thumbnail::ReleaseResources()
{
    pictureSlots_.clear();
    captions_.clear();
    panePicture_ = {};
    paneCaption_.Release();
    return S_OK;
}

// Ends the short-lived press and slide display but leaves focus, zone and scroll offset as they
// are.
HRESULT Thumbnail::ResetState()
{
    pressed_ = false;
    pointerPressed_ = false;
    slide_ = 0;
    return S_OK;
}

HRESULT Thumbnail::RunAction()
{
    if (!site_)
        return S_OK;
    // The grid's own "action" wins. The focused pane button's action is a fallback for when the
    // grid has none and the focus is in the pane.
    const wchar_t* action = values_.action.Get();
    // paneButton_ may be -1, so the usable test has to stand before the cast and the indexing in
    // the next line.
    if ((!action || !*action) && zone_ == GridZone::Pane && IsPaneButtonUsable(buttons_.Records(), paneButton_))
        action = buttons_.Records()[static_cast<std::size_t>(paneButton_)].action.Get();
    if (!action || !*action)
        return S_OK;
    Bstr text(action);
    return site_->RunAction(text.Get(), static_cast<ILumaroThumbnail*>(this));
}

// Advances the time-driven state by one tick and reports through refresh whether the press marks,
// the slide or a sliding caption need a new frame. The caller may pass null for refresh.
HRESULT Thumbnail::OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh)
{
    BOOL redraw = FALSE;
    keyRepeat_.Tick(elapsedMilliseconds);
    Tick(elapsedMilliseconds);
    // A press shows until the next tick: the flags are cleared here, and the redraw brings back
    // the normal look.
    if (pressed_ || pointerPressed_) {
        pressed_ = false;
        pointerPressed_ = false;
        redraw = TRUE;
    }
    // The slide moves one step towards 0 per call, whatever time has passed: 3 goes to 2, 1 and 0
    // in three calls, and -2 goes to -1 and 0. The call that reaches 0 still asks for a redraw.
    if (slide_ != 0) {
        slide_ += slide_ > 0 ? -1 : 1;
        redraw = TRUE;
    }
    // The row and size checks guard CaptionOf(), which would otherwise convert -1 to a huge index
    // or divide by zero. This and the pane caption's test are separate statements so that both
    // captions advance even when redraw is already set.
    if (FocusRow() >= 0 && !captions_.empty() && CaptionOf(FocusRow()).Tick(elapsedMilliseconds))
        redraw = TRUE;
    if (paneCaption_.Tick(elapsedMilliseconds))
        redraw = TRUE;
    if (refresh)
        *refresh = redraw;
    return S_OK;
}

// Rebuilds the grid for the new size, then repairs what depended on the old one. Layout() has to
// run first, because aligning the top row needs the new column count. The view may end up with
// another focused row, which the comparison with oldFocus detects.
HRESULT Thumbnail::OnLayoutChanged()
{
    const LONG oldFocus = FocusRow();
    Layout();
    AlignTopToRowStart();
    UpdateLayout();
    if (FocusRow() != oldFocus) {
        // The pane belongs to the item that had the focus, so it closes at once, without its
        // closing effect, and the focus returns to the cells. The site is then told through
        // YieldPage(0).
        if (zone_ == GridZone::Pane) {
            StopZoneEffects();
            zone_ = GridZone::Cells;
            paneOpen_ = false;
            if (site_)
                site_->YieldPage(0);
        }
        RefreshTexts();
        NotifyFocusChange();
    }
    return S_OK;
}

// ---- Layout ----

ThumbnailSizes Thumbnail::Sizes() const
{
    ThumbnailSizes sizes;
    sizes.scrollWidth = values_.scrollWidth;
    sizes.margin = values_.margin;
    sizes.cellWidth = values_.cellWidth;
    sizes.cellHeight = values_.cellHeight;
    sizes.cellPadXMin = values_.cellPadXMin;
    sizes.cellPadYMin = values_.cellPadYMin;
    sizes.columnsMin = values_.columnsMin;
    sizes.rowsMin = values_.rowsMin;
    sizes.groupRowHeight = values_.groupRowHeight;
    return sizes;
}

// Returns a reference to the cached member, so a later call may change what an earlier caller
// still holds. Copy the layout if it must outlast another call.
const ThumbnailLayout& Thumbnail::Layout()
{
    const ControlRect site = Rect();
    const ThumbnailSizes sizes = Sizes();
    LONG width = 0;
    LONG height = 0;
    GridArea(sizes, site.width, site.height, &width, &height);
    // Width and height alone are not enough: changed rows or groups can need a new grid at the
    // same size, and the dirty flag covers that case.
    if (width != layout_.width || height != layout_.height || Grid().IsDirty()) {
        layout_ = LayOutThumbnails(sizes, width, height);
        SetGridLayout(layout_.columns, layout_.RowPitch(), values_.groupRowHeight, layout_.ViewHeight());
    }
    return layout_;
}

// Brings top row, focus and scroll offset back into range after the rows or the size changed.
void Thumbnail::UpdateLayout()
{
    Layout();
    // An empty list has no valid focus, so the focus becomes -1. Code that indexes by FocusRow()
    // has to check for this.
    if (RowCount() == 0) {
        SetTopRow(0);
        SetFocusRow(-1);
        ClampToRows();
        return;
    }
    // The order matters: the rows are clamped first so that the focus is a real row, then the view
    // moves to show it, and the offset is limited last, after that move.
    ClampToRows();
    KeepFocusInView();
    ClampScroll();
}

ControlRect Thumbnail::CellRectAt(LONG row, LONG offset)
{
    const ThumbnailLayout& layout = Layout();
    const ControlRect site = Rect();
    const LONG left = site.x + values_.margin.left + layout.xOffset;
    const LONG y = site.y + values_.margin.top + layout.yOffset + Grid().RowY(row) - offset;
    // A header starts half a column gap left of the first cell and spans the grid width. With left
    // at 115 and a gap of 8 it starts at 111. Its band is groupRowHeight less groupMargin high,
    // which leaves that margin free below it.
    if (Grid().IsHeader(row))
        return {left - layout.columnGap / 2, y, layout.gridWidth, values_.groupRowHeight - values_.groupMargin};
    // The column step is cell width plus gap: with left at 115, width 90 and gap 8, column 2
    // starts at 115 + 2 * 98 = 311.
    return {left + Grid().ColumnOf(row) * (layout.cellWidth + layout.columnGap), y, layout.cellWidth,
            layout.cellHeight};
}

// Takes the full height of the control at its right edge and ignores "margin". Thumb() applies
// "margin-scroll" inside it.
ControlRect Thumbnail::ScrollStrip()
{
    const ControlRect site = Rect();
    return {site.x + site.width - values_.scrollWidth, site.y, values_.scrollWidth, site.height};
}

// The thumb's length shows the visible share of the content, and its position the share scrolled
// so far. With a track of 380, a view of 300 and content of 1200 the length is 380 * 300 / 1200 =
// 95. At offset 450 of a range of 900 it sits (380 - 95) * 450 / 900 = 142 below the top of the
// track.
ControlRect Thumbnail::Thumb()
{
    Layout();
    const GridGeometry& grid = Grid();
    if (grid.Fits() || values_.scrollWidth <= 0)
        return {};
    const ControlRect strip = ScrollStrip();
    const SkinMargin& inset = values_.marginScroll;
    const LONG track = strip.height - inset.top - inset.bottom;
    // The products are formed in long long because track times view height can exceed a LONG on
    // long lists. The length is at least 16, or the whole track when that is shorter. These bounds
    // also keep the lower limit from passing the upper one when the insets make the track
    // negative, which std::clamp requires.
    const LONG length = std::clamp(
        static_cast<LONG>(static_cast<long long>(track) * grid.ViewHeight() / std::max(grid.ContentHeight(), LONG{1})),
        std::min(track, LONG{16}), std::max(track, LONG{0}));
    const LONG range = grid.ContentHeight() - grid.ViewHeight();
    const LONG position =
        range > 0 ? static_cast<LONG>(static_cast<long long>(track - length) * ScrollOffset() / range) : 0;
    return {strip.x + inset.left, strip.y + inset.top + position, strip.width - inset.left - inset.right, length};
}

ControlRect Thumbnail::PaneRect()
{
    const ControlRect site = Rect();
    ControlRect pane = InsideMargin(CellRect(PaneRow()), values_.marginPane);
    const LONG right = site.x + site.width - values_.margin.right;
    const LONG bottom = site.y + site.height - values_.margin.bottom;
    // The right or bottom limit is applied first and the left or top one last, so a pane too large
    // for the control keeps its left and top edges inside. With limits 10 and 700, a pane 300 wide
    // at 500 moves to 400, while one 900 wide first gets -200 and then 10.
    pane.x = std::max(std::min(pane.x, right - pane.width), site.x + values_.margin.left);
    pane.y = std::max(std::min(pane.y, bottom - pane.height), site.y + values_.margin.top);
    return pane;
}

std::vector<ControlRect> Thumbnail::PaneButtonRects()
{
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no arguments.
    return ::PaneButtonRects(InsideMargin(PaneRect(), values_.paneMarginButtonGroup),
                             PaneButtonsEnabled(buttons_.Records()), values_.paneButtonWidth, values_.paneButtonSpacing,
                             values_.paneButtonAlign);
}

ControlRect Thumbnail::PaneTextRect()
{
    return PaneTextBox(PaneRect(), PaneButtonsEnabled(buttons_.Records()), values_.paneButtonWidth,
                       values_.paneButtonSpacing, values_.paneTextAdjust);
}

float Thumbnail::DrawnOffset() const
{
    const float offset = static_cast<float>(ScrollOffset());
    return values_.scrollEffect.IsRunning() ? values_.scrollEffect.ApplyScroll(scrollFrom_, offset) : offset;
}

// Makes the next frame show the current offset directly. Both stored positions have to move along,
// as a later scroll animation would otherwise start from the old place.
void Thumbnail::JumpDrawnOffset()
{
    values_.scrollEffect.Stop();
    scrollFrom_ = static_cast<float>(ScrollOffset());
    drawnOffset_ = scrollFrom_;
}

// ---- Children ----

HRESULT Thumbnail::AddChild(BSTR childName, BSTR id, void** item)
{
    if (!item)
        return E_POINTER;
    *item = IsButtonChild(childName) ? static_cast<void*>(buttons_.Add(id)) : static_cast<void*>(images_.Add(id));
    return S_OK;
}

HRESULT Thumbnail::FindChild(BSTR childName, BSTR id, void** item)
{
    if (!item)
        return E_POINTER;
    *item = IsButtonChild(childName) ? static_cast<void*>(buttons_.Find(id)) : static_cast<void*>(images_.Find(id));
    // An unknown id is no error: the pointer is null and the result S_FALSE, which the SUCCEEDED
    // macro accepts, so callers must test the pointer or compare with S_OK.
    return *item ? S_OK : S_FALSE;
}

HRESULT Thumbnail::RemoveChild(BSTR childName, BSTR id)
{
    return IsButtonChild(childName) ? buttons_.Remove(id) : images_.Remove(id);
}

HRESULT Thumbnail::MoveChild(BSTR childName, BSTR id, BSTR otherId, BOOL before)
{
    return IsButtonChild(childName) ? buttons_.Move(id, otherId, before != FALSE)
                                    : images_.Move(id, otherId, before != FALSE);
}

HRESULT Thumbnail::GetChildArray(BSTR childName, LONG* count, void** first, LONG* itemSize)
{
    if (!count || !first || !itemSize)
        return E_POINTER;
    return IsButtonChild(childName) ? buttons_.Array(count, first, itemSize) : images_.Array(count, first, itemSize);
}

const ClassImage* Thumbnail::ClassImageFor(std::wstring_view itemClass) const
{
    return imageIndex_.Find(images_.Records(), itemClass);
}

// ---- Item store hooks ----

void Thumbnail::GetListItemInfo(LONG index, LONG* info)
{
    AskListItemInfo(site_.Get(), Self(), index, info);
}

std::wstring Thumbnail::TranslateText(const std::wstring& text)
{
    return LookupSiteText(site_.Get(), text);
}

// Matters when the removed row is the one the pane belongs to while the pane has the focus; other
// removals leave the zone alone.
void Thumbnail::RowRemoved(LONG row)
{
    if (zone_ != GridZone::Pane || row != PaneRow())
        return;
    // Closing comes before the zone changes, and the zone is set back even when the pane was not
    // open.
    if (paneOpen_)
        ClosePane(true);
    zone_ = GridZone::Cells;
}

void Thumbnail::FocusMoved(LONG oldFocusRow)
{
    // Without activation, or with the focus in the scroll bar or pane, no cell shows the
    // highlight, so no focus effect starts. The old row is stored before the start because the
    // focus-out side needs to know which cell was left.
    if (active_ && zone_ == GridZone::Cells) {
        effects_.previousFocusRow = oldFocusRow;
        StartCellFocusEffects();
    }
}

void Thumbnail::RefreshTexts()
{
    const bool cellsFocused = active_ && zone_ == GridZone::Cells && FocusRow() >= 0;
    // Captions are shared by rows modulo their count: with 12 captions, focus row 30 uses slot 30
    // % 12 = 6. cellsFocused is tested first so that a focus of -1 is not converted to an unsigned
    // index.
    for (std::size_t slot = 0; slot < captions_.size(); ++slot)
        captions_[slot].Slide(cellsFocused && slot == static_cast<std::size_t>(FocusRow()) % captions_.size(), values_);
    paneCaption_.Slide(active_ && zone_ == GridZone::Pane, values_);
}

// ---- Script ----

HRESULT Thumbnail::BindColumn(BSTR property, BSTR format, ListStringFormat kind)
{
    // This interface has no column argument, so the caption is bound as column 0.
    return ItemData::BindColumn(0, property, format, kind);
}

HRESULT Thumbnail::BindColumnAlt(BSTR property, BSTR format, ListStringFormat kind)
{
    return ItemData::BindColumnAlt(0, property, format, kind);
}

HRESULT Thumbnail::BindData(IDispatch* object, VARIANT_BOOL group, BSTR noGroupTitle)
{
    // Reset() also clears noGroupTitle_, so the new title has to be stored after it. BindGroup()
    // depends on the same order.
    Reset();
    ItemData::BindData(object, group != VARIANT_FALSE);
    noGroupTitle_ = noGroupTitle ? noGroupTitle : L"";
    return S_OK;
}

HRESULT Thumbnail::UnbindData()
{
    ReleaseResources();
    return ItemData::UnbindData();
}

HRESULT Thumbnail::BindGroup(VARIANT_BOOL group, BSTR noGroupTitle)
{
    Reset();
    noGroupTitle_ = noGroupTitle ? noGroupTitle : L"";
    SetGrouping(group != VARIANT_FALSE);
    return S_OK;
}

HRESULT Thumbnail::SetFilter(BSTR filter)
{
    // A null filter is passed on as an empty one. The skin's "searchfromstart" value goes along
    // with each call.
    ItemData::SetFilter(filter ? filter : L"", values_.searchFromStart != 0);
    return S_OK;
}

HRESULT Thumbnail::SetFilterGroup(VARIANT_BOOL group)
{
    ItemData::SetFilterGroup(group != VARIANT_FALSE);
    return S_OK;
}

HRESULT Thumbnail::AddItem(BSTR text, BSTR group, BSTR itemClass, ListItemInfo info, VARIANT_BOOL sort, VARIANT data,
                           LONG* index)
{
    return ItemData::AddItem(text, group, itemClass, info, sort != VARIANT_FALSE, data, index);
}

HRESULT Thumbnail::InsertItemAt(BSTR text, BSTR group, BSTR itemClass, ListItemInfo info, VARIANT data, LONG index)
{
    return ItemData::InsertItemAt(text, group, itemClass, info, data, index);
}

HRESULT Thumbnail::SetItemAt(BSTR text, BSTR group, BSTR itemClass, ListItemInfo info, VARIANT data, LONG index)
{
    return ItemData::SetItemAt(text, group, itemClass, info, data, index);
}

HRESULT Thumbnail::SetColumnText(LONG index, LONG column, BSTR text)
{
    return ItemData::SetColumnText(index, column, text);
}

// Puts the view back to its start for new content: focus zone in the cells, pane closed, no
// effects. Setting scrollFrom_ and drawnOffset_ to 0 keeps the next scroll from animating out of
// the previous list's position.
void Thumbnail::ResetViewState()
{
    StopZoneEffects();
    values_.scrollEffect.Stop();
    values_.focusMoveEffect.Stop();
    zone_ = GridZone::Cells;
    paneOpen_ = false;
    paneButton_ = -1;
    effects_ = {};
    pressed_ = false;
    slide_ = 0;
    scrollFrom_ = 0;
    drawnOffset_ = 0;
    ClearPointerStates();
}

// Empties the control completely: rows, saved selection, view state, group title and pictures.
// Skin values, buttons and class images stay, so the control can be filled again at once.
HRESULT Thumbnail::Reset()
{
    ResetItems();
    ClearSavedSelection();
    ResetViewState();
    noGroupTitle_.clear();
    ReleaseResources();
    return S_OK;
}

HRESULT Thumbnail::GetSelectStateStart(LONG* top)
{
    if (!top)
        return E_POINTER;
    *top = TopRow();
    return S_OK;
}

HRESULT Thumbnail::GetSelectStateSelect(LONG* focus)
{
    if (!focus)
        return E_POINTER;
    *focus = FocusRow();
    return S_OK;
}

// Restores a saved view position. Negative rows are raised to 0 here, and UpdateLayout() deals
// with rows past the end; on an empty list it sets the focus back to -1. The jump comes after
// that, when the offset is final, so the view appears in place without a scroll animation. The
// focus notification goes out even if the focus is unchanged.
HRESULT Thumbnail::SetSelectState(LONG top, LONG focus)
{
    ItemData::SetSelectState(top, focus);
    SetTopRow(std::max(top, LONG{0}));
    SetFocusRow(std::max(focus, LONG{0}));
    AlignTopToRowStart();
    UpdateLayout();
    JumpDrawnOffset();
    RefreshTexts();
    NotifyFocusChange();
    return S_OK;
}

HRESULT Thumbnail::GetDataIndex(LONG row, LONG* index)
{
    if (!index)
        return E_POINTER;
    *index = DataIndex(row);
    return S_OK;
}

HRESULT Thumbnail::GetDataDisplayIndex(LONG index, LONG* row)
{
    if (!row)
        return E_POINTER;
    *row = DataDisplayIndex(index);
    return S_OK;
}

HRESULT Thumbnail::SetSelected(LONG row, VARIANT_BOOL selected)
{
    // A row out of range is ignored and still answers S_OK. Comparing with VARIANT_FALSE accepts
    // any nonzero value as true, not just VARIANT_TRUE, which is -1.
    if (row >= 0 && row < RowCount())
        ItemData::SetSelected(row, selected != VARIANT_FALSE);
    return S_OK;
}

HRESULT Thumbnail::IsSelected(LONG row, VARIANT_BOOL* selected)
{
    if (!selected)
        return E_POINTER;
    *selected = ItemData::IsSelected(row) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT Thumbnail::GetCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = RowCount();
    return S_OK;
}

HRESULT Thumbnail::GetFilteredCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = VisibleCount();
    return S_OK;
}

HRESULT Thumbnail::GetFilteredIndex(LONG row, LONG* ordinal)
{
    if (!ordinal)
        return E_POINTER;
    *ordinal = FilteredIndex(row);
    return S_OK;
}

// A null list of ids is treated as an empty one.
HRESULT Thumbnail::EnableButtons(BSTR ids)
{
    EnablePaneButtons(buttons_.Records(), ids ? std::wstring_view(ids) : std::wstring_view());
    return S_OK;
}

HRESULT Thumbnail::SetButtonTooltip(BSTR id, BSTR tooltip)
{
    const LONG button = PaneButtonById(buttons_.Records(), id ? std::wstring_view(id) : std::wstring_view());
    // PaneButtonById() answers a negative index for an id it does not find; the call then changes
    // nothing and still succeeds.
    if (button >= 0)
        buttons_.Records()[static_cast<std::size_t>(button)].tooltip.Assign(tooltip ? tooltip : L"");
    return S_OK;
}

// Answers the id of the pane button behind a selection, or an empty string when the cell itself
// was selected or no usable button has the focus. The string is newly allocated, and the caller
// frees it with SysFreeString.
HRESULT Thumbnail::GetPaneButtonPressed(BSTR* id)
{
    if (!id)
        return E_POINTER;
    const wchar_t* text = L"";
    if (!cellSelected_ && IsPaneButtonUsable(buttons_.Records(), paneButton_))
        text = buttons_.Records()[static_cast<std::size_t>(paneButton_)].id.Get();
    *id = SysAllocString(text);
    return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT Thumbnail::SetGroupTitleFormat(BSTR format, ListStringFormat kind)
{
    return ItemData::SetGroupTitleFormat(format ? format : L"", kind);
}

HRESULT Thumbnail::SetNoContentText(BSTR text)
{
    // Replaces the text that the skin gave as "text-nocontent"; null makes it empty.
    values_.textNoContent.Assign(text ? text : L"");
    return S_OK;
}

HRESULT Thumbnail::ShowNowPlaying()
{
    const LONG oldFocus = FocusRow();
    // The qualifier is needed here and in the similar wrappers below: a plain ShowNowPlaying()
    // would call this method again without end.
    ItemData::ShowNowPlaying();
    // Refreshing restarts the captions' sliding, so it is left out when the focus stayed and the
    // caption can go on undisturbed.
    if (FocusRow() != oldFocus)
        RefreshTexts();
    return S_OK;
}

HRESULT Thumbnail::AddClassFilter(BSTR prefix)
{
    ItemData::AddClassFilter(prefix ? prefix : L"");
    return S_OK;
}

HRESULT Thumbnail::RemoveClassFilter(BSTR prefix)
{
    ItemData::RemoveClassFilter(prefix ? prefix : L"");
    return S_OK;
}

HRESULT Thumbnail::ClearClassFilter()
{
    ItemData::ClearClassFilter();
    return S_OK;
}

HRESULT Thumbnail::SetGroupingProperties(BSTR properties)
{
    ItemData::SetGroupingProperties(properties ? properties : L"");
    return S_OK;
}
