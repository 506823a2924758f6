// The grid's frame: the background, the header bands and cells in view with their looks,
// marks and captions, the focus highlight gliding from the cell it left, the scroll bar
// and the no-content text; then, over the neighbours, the action pane with its buttons.
// Everything goes through the site's drawing service into the grid's layers.
#include "LumaroControls/ControlDrawing.h"
#include "LumaroControls/ImageList.h"
#include "LumaroControls/ItemSiteQueries.h"
#include "LumaroControls/ListGeometry.h"
#include "LumaroControls/PaneButtonsDraw.h"
#include "LumaroControls/grid/Thumbnail.h"
#include "LumaroControls/items/MarginRect.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws a cell's picture waits before it counts as late and comes in through the switch
// effect, and the entries asked for ahead on either side of the view.
constexpr LONG kCellLatePictureDraws = 4;
constexpr LONG kCellPrefetchEntries = 8;

const SkinEffect* CellEffectOf(const ThumbnailValues& values, StateEffect kind)
{
    return StateEffectOf(kind, values.focusInEffect, values.focusOutEffect, &values.pressedEffect);
}

const SkinEffect* ScrollBarEffectOf(const ThumbnailValues& values, StateEffect kind)
{
    return StateEffectOf(kind, values.scrollFocusInEffect, values.scrollFocusOutEffect);
}

const SkinEffect* PaneButtonEffectOf(const ThumbnailValues& values, StateEffect kind)
{
    return StateEffectOf(kind, values.paneFocusInEffect, values.paneFocusOutEffect, &values.panePressedEffect);
}

// A null effect counts as not running, so the result of the three lookups above can be passed in
// without a check of its own.
bool Runs(const SkinEffect* effect)
{
    return effect && effect->IsRunning();
}

// The four looks of a cell or a header band, in the order of the state effects' kinds
// after the normal look: selected (1), focused (2), pressed (3).
struct LookSet {
    const SkinHandle* nosel;
    const SkinHandle* sel;
    const SkinHandle* focus;
    const SkinHandle* pressed;
};

} // namespace

// A cell the view cuts is drawn inside the view only.
void Thumbnail::ClipCell(ListPainter& painter, const DrawnCell& cell, const ControlRect& view)
{
    // The clip is set or lifted anew for each cell, so the clip of a cut cell does not carry over
    // to a whole one drawn after it.
    if (cell.cut)
        painter.ClipTo(view);
    else
        painter.Unclip();
}

// Rebuilds the grid's effect stacks from the state in effects_. Draw calls it before anything is
// painted, and only with effects enabled, because LookOf and the draw methods then pick their
// layers out of layers_.
void Thumbnail::LoadLayers()
{
    layers_.Reset();
    layers_.AddEffect(kFocusCellLayer, CellEffectOf(values_, effects_.cell));
    layers_.AddEffect(kLeftCellLayer, &values_.focusOutEffect);
    layers_.AddEffect(kThumbLayer, ScrollBarEffectOf(values_, effects_.scrollBar));
}

// The pane's own effect goes onto each of these layers, so buttons and picture follow the pane as
// it opens or closes while the button layers also run their focus effects. DrawOverlay calls this
// after FillPictureSlot, since panePicture_.switchEffect is read here.
void Thumbnail::LoadPaneLayers(const SkinEffect& paneEffect)
{
    paneLayers_.Reset();
    paneLayers_.AddEffect(kPaneLayer, &paneEffect);
    paneLayers_.AddEffect(kPaneButtonLayer, PaneButtonEffectOf(values_, effects_.paneButton));
    paneLayers_.AddEffect(kPaneButtonLayer, &paneEffect);
    paneLayers_.AddEffect(kLeftPaneButtonLayer, &values_.paneFocusOutEffect);
    paneLayers_.AddEffect(kLeftPaneButtonLayer, &paneEffect);
    // The pane's picture comes in late through its own switch effect, as a cell's does.
    paneLayers_.AddEffect(kPanePictureLayer, &paneEffect);
    if (IEffectStack* pictureLayer = paneLayers_[kPanePictureLayer]; pictureLayer && panePicture_.switchEffect)
        pictureLayer->AddEffect(panePicture_.switchEffect.Get());
}

// Gives the scroll position to draw this frame at, rounded to whole pixels; drawnOffset_ keeps the
// unrounded value. Draw takes it once and hands the same offset to the cells and the gliding
// highlight, so that they stay aligned.
LONG Thumbnail::FrameOffset(bool effectsEnabled)
{
    const GridGeometry& grid = Grid();
    const LONG header = values_.groupRowHeight;
    // The step is the header height when there are headers no taller than a row pitch, otherwise
    // the row pitch. Each unit of slide_ shifts by half a step: with headers of 30, a pitch of 100
    // and slide_ at 1, lag is 15; without headers it is 50.
    const LONG step = header > 0 && header <= grid.RowPitch() ? header : grid.RowPitch();
    const float lag = static_cast<float>(slide_) * static_cast<float>(step) / 2.0f;
    drawnOffset_ = DrawnScrollPosition(site_.Get(), values_.scrollEffect, scrollFrom_,
                                       static_cast<float>(ScrollOffset()), effectsEnabled, lag);
    return static_cast<LONG>(std::lround(drawnOffset_));
}

ControlRect Thumbnail::ViewRect()
{
    const ThumbnailLayout& layout = Layout();
    const ControlRect site = Rect();
    return {site.x + values_.margin.left, site.y + values_.margin.top + layout.yOffset, layout.width,
            layout.ViewHeight()};
}

// Collects the entries that touch the view, in ascending order, which PrefetchPictures relies on
// when it takes the first and last as the ends of the visible range. The result is empty if no
// entry lies above the view's bottom.
std::vector<Thumbnail::DrawnCell> Thumbnail::CellsToDraw(LONG offset)
{
    const ControlRect view = ViewRect();
    const LONG bottom = view.y + view.height;
    const GridGeometry& grid = Grid();
    LONG row = 0;
    LONG above = 0;
    // A negative offset is clamped for the lookup only, so the walk starts at a valid place; the
    // cells themselves are still placed by the real offset.
    grid.CellAt(std::max(offset, LONG{0}), &row, &above);
    std::vector<DrawnCell> cells;
    for (; row < RowCount(); ++row) {
        // The walk can stop at the first entry at or below the bottom because later entries do not
        // lie higher up. With a view from 100 to 400, an entry at 350 with a band height of 100
        // ends at 450 and is marked cut, and one at 400 ends the loop.
        const ControlRect rect = CellRectAt(row, offset);
        if (rect.y >= bottom)
            break;
        cells.push_back({row, rect, rect.y < view.y || rect.y + grid.BandHeight(row) > bottom});
    }
    return cells;
}

// Picks the image to show, the image to blend from, the font and the layer for an entry. "now" is
// the index of the look it has, "left" that of the look it is leaving, or -1 when nothing blends,
// in which case both images are the same.
Thumbnail::CellLook Thumbnail::LookOf(LONG row, bool effectsEnabled)
{
    const bool header = Grid().IsHeader(row);
    const LookSet looks = header
        ? LookSet{&values_.imageGroupNosel, &values_.imageGroupSel, &values_.imageGroupFocus,
                  &values_.imageGroupPressed}
        : LookSet{&values_.imageNosel, &values_.imageSel, &values_.imageFocus, &values_.imagePressed};
    const SkinHandle* fonts[] = {&values_.fontNosel, &values_.fontSel, &values_.fontFocus, &values_.fontPressed};
    const SkinHandle* images[] = {looks.nosel, looks.sel, looks.focus, looks.pressed};
    int now = 0;
    int left = -1;
    IEffectStack* layer = layers_[kGridLayer];
    if (row == FocusRow()) {
        // Pressed wins over the rest. The focus row falls back to the selected look when the
        // control is inactive or the focus is in the scroll bar or the pane.
        now = IsPressed() ? 3 : !active_ || zone_ != GridZone::Cells ? 1 : 2;
        layer = layers_[kFocusCellLayer];
        // While the cell effect runs, its kind names the look it blends from.
        if (effectsEnabled && Runs(CellEffectOf(values_, effects_.cell)))
            left = static_cast<int>(effects_.cell);
    } else if (effectsEnabled && row == effects_.previousFocusRow && values_.focusOutEffect.IsRunning()) {
        // The cell just left already has the normal image (now is 0) but blends from the focused
        // one (left is 2), on a layer of its own so that it can fade out while the new cell fades
        // in.
        layer = layers_[kLeftCellLayer];
        left = 2;
    }
    CellLook look;
    look.image = images[now];
    look.from = images[left < 0 ? now : left];
    // The font cannot blend, so it stays that of the look being left until the effect ends.
    // Headers use one font for all looks.
    look.font = header ? &values_.fontGroup : fonts[left < 0 ? now : left];
    look.layer = layer;
    return look;
}

// DrawBackground leaves out the focused cell's image when this is true and DrawGlidingHighlight
// draws it instead. Both must ask here with the same arguments, or the highlight would be drawn
// twice or not at all. Both ends must be existing, different entries and not headers, since the
// glide moves a rectangle of cell size.
bool Thumbnail::HighlightGlides(bool effectsEnabled)
{
    const LONG from = effects_.previousFocusRow;
    const LONG to = FocusRow();
    return effectsEnabled && values_.focusMoveEffect.IsRunning() && from >= 0 && from < RowCount() && to >= 0
        && to < RowCount() && from != to && !Grid().IsHeader(from) && !Grid().IsHeader(to);
}

// Paints one frame of the grid, back to front. With no drawing context there is nothing to paint
// on and the frame is skipped as a success; only a missing site is an error.
HRESULT Thumbnail::Draw()
{
    if (!site_)
        return E_FAIL;
    ComPtr<IOsdDrawService> service;
    if (FAILED(site_->GetDrawingContext(&service)) || !service)
        return S_OK;
    const bool effectsEnabled = EffectsEnabled(*service.Get());
    if (effectsEnabled) {
        pressed_ = false;
        LoadLayers();
    }
    ListPainter painter(*service);
    const ControlRect site = Rect();
    painter.Image(values_.imageBack, site, layers_[kGridLayer]);
    // An empty grid ends here, before any geometry, picture slot or scroll bar is touched.
    if (RowCount() == 0) {
        if (::ShowsNoContent(*this))
            painter.Text(TranslateText(values_.textNoContent.Get()), values_.fontNoContent, site,
                         values_.marginNoContent, layers_[kGridLayer]);
        return S_OK;
    }
    const LONG offset = FrameOffset(effectsEnabled);
    // The slots and captions must have their final number before the cells are drawn: DrawItem
    // works on references into these vectors, and a resize would leave them dangling.
    GrowPictureSlots(*service);
    const std::vector<DrawnCell> cells = CellsToDraw(offset);
    const ControlRect view = ViewRect();
    // Backgrounds go down for all cells before any content, so a background image that reaches
    // past its cell cannot cover a neighbour's picture or caption.
    for (const DrawnCell& cell : cells) {
        ClipCell(painter, cell, view);
        DrawBackground(painter, cell, effectsEnabled);
    }
    for (const DrawnCell& cell : cells) {
        ClipCell(painter, cell, view);
        DrawContent(painter, cell, effectsEnabled);
    }
    // Asking ahead comes after the visible cells have made their own requests, so those go first.
    PrefetchPictures(cells);
    // The highlight passes between cells and may cross the view's edge on the way, so it is
    // clipped whether or not its target cell is cut. It is painted after the contents and
    // therefore lies over them.
    painter.ClipTo(view);
    DrawGlidingHighlight(painter, offset, effectsEnabled);
    painter.Unclip();
    DrawScrollBar(painter, effectsEnabled);
    return S_OK;
}

void Thumbnail::DrawBackground(ListPainter& painter, const DrawnCell& cell, bool effectsEnabled)
{
    const CellLook look = LookOf(cell.row, effectsEnabled);
    if (!Grid().IsHeader(cell.row)) {
        // The gliding highlight stands in for the focused cell's own.
        if (cell.row != FocusRow() || !HighlightGlides(effectsEnabled))
            painter.Image(*look.image, *look.from, cell.rect, look.layer);
        return;
    }
    painter.Image(*look.image, *look.from, cell.rect, look.layer);
    const SkinMargin& margin = values_.marginGroupDivider;
    // One divider runs along the header's top edge and one along its bottom edge. Its height is
    // the negated sum of the top and bottom margins, so that sum has to be negative for a visible
    // line: with -1 and -1 the line starts 1 above the edge and is 2 high, lying across it.
    for (const LONG edge : {cell.rect.y, cell.rect.y + cell.rect.height})
        painter.Image(values_.imageGroupDivider,
                      {cell.rect.x + margin.left, edge + margin.top, cell.rect.width - margin.left - margin.right,
                       -(margin.top + margin.bottom)},
                      layers_[kGridLayer]);
}

void Thumbnail::DrawContent(ListPainter& painter, const DrawnCell& cell, bool effectsEnabled)
{
    const DisplayRow& shown = Rows()[static_cast<std::size_t>(cell.row)];
    IEffectStack* layer = layers_[kGridLayer];
    if (!shown.IsHeader()) {
        // An entry whose item is not there yet keeps its background and gets no content.
        if (shown.item)
            DrawItem(painter, cell.row, cell.rect, cell.rect,
                     {&values_.marginImage, &values_.marginOverlay, &values_.marginNowPlaying, &values_.marginText},
                     *LookOf(cell.row, effectsEnabled).font, layer, SlotOf(cell.row), CaptionOf(cell.row),
                     layers_[kCellPictureLayer], effectsEnabled);
        return;
    }
    if (GroupTitleKind() != lsfRating) {
        const std::wstring& title = shown.header->text.empty() ? noGroupTitle_ : shown.header->text;
        painter.Text(title, values_.fontGroup, cell.rect, values_.marginGroup, layer);
        return;
    }
    // At least one star is laid out, even if the skin gives a count of zero or less.
    const LONG count = std::max(values_.countStar, LONG{1});
    const std::vector<StarLook> looks = RatingStars(shown.header->text, count);
    const std::vector<ControlRect> boxes =
        StarBoxes(InsideMargin(cell.rect, values_.marginStars), count, values_.spacingStar);
    for (std::size_t star = 0; star < looks.size() && star < boxes.size(); ++star) {
        // The empty star is drawn under each full or half one, so images with transparent parts
        // show it through.
        painter.Image(values_.imageStarBack, boxes[star], layer);
        if (looks[star] != StarLook::Back)
            painter.Image(looks[star] == StarLook::On ? values_.imageStarOn : values_.imageStarHalf, boxes[star],
                          layer);
    }
}

// Makes sure there are enough slots for the view and the entries around it. The number only grows,
// so a smaller layout keeps its slots: 5 columns, 3 rows and 2 group rows want 5 * 4 + 2 + 17 =
// 39.
void Thumbnail::GrowPictureSlots(IOsdDrawService& service)
{
    const ThumbnailLayout& layout = Layout();
    const LONG wanted = std::max(layout.columns * (layout.rows + 1) + layout.groupRows + 17, LONG{16});
    const std::size_t before = pictureSlots_.size();
    if (pictureSlots_.size() < static_cast<std::size_t>(wanted))
        pictureSlots_.resize(static_cast<std::size_t>(wanted));
    // Captions are kept equal in number to the picture slots. When the number changes the texts
    // are refreshed below, since new captions have not been given any yet.
    captions_.resize(pictureSlots_.size());
    for (PictureSlot& slot : pictureSlots_)
        FillPictureSlot(slot, service, values_.switchEffect);
    for (SlidingText& caption : captions_)
        caption.Make(service);
    if (pictureSlots_.size() != before)
        RefreshTexts();
}

// Asks for an item's picture and tells whether it can be drawn now. With toDraw false, as when
// asking ahead, the wait count and the switch effect are left alone, so a picture not yet in view
// neither counts as late nor uses up its effect unseen.
bool Thumbnail::RequestPicture(PictureSlot& slot, const ListItem& item, const ControlRect& rect,
                               const SkinMargin& margin, bool toDraw)
{
    if (!slot.picture)
        return false;
    const ClassImage* icon = item.itemClass.empty() ? nullptr : ClassImageFor(item.itemClass);
    const ItemPictureAsk ask = ItemPictureAskFor(values_, item.image, icon, rect, margin);
    AskSlotFor(slot, item.image);
    const bool ready = RequestItemPicture(*slot.picture, ask);
    if (!toDraw)
        return ready;
    // A ".png" shows as soon as it is there: its waits do not count.
    if (PictureArrivedLate(slot.waits, ready, kCellLatePictureDraws, !IsPngName(item.image)) && slot.switchEffect)
        slot.switchEffect->Start(-1);
    return ready;
}

// Asks for pictures on both sides of the visible range, nearest first, stopping at the ends of the
// list. With entries 10 to 24 in view it asks for 9 down to 2, then 25 up to 32.
void Thumbnail::PrefetchPictures(const std::vector<DrawnCell>& cells)
{
    if (cells.empty() || pictureSlots_.empty())
        return;
    const ThumbnailLayout& layout = Layout();
    // These entries have no drawn rectangle, so a cell of the layout's size at the origin takes
    // its place. Together with marginImage, the margin DrawContent uses too, it gives the request
    // its size.
    const ControlRect cell{0, 0, layout.cellWidth, layout.cellHeight};
    const LONG first = cells.front().row;
    const LONG last = cells.back().row;
    const auto ask = [&](LONG row) {
        const DisplayRow& shown = Rows()[static_cast<std::size_t>(row)];
        if (!shown.IsHeader() && shown.item && !shown.item->image.empty())
            RequestPicture(SlotOf(row), *shown.item, cell, values_.marginImage, false);
    };
    for (LONG row = first - 1; row >= 0 && row >= first - kCellPrefetchEntries; --row)
        ask(row);
    for (LONG row = last + 1; row < RowCount() && row <= last + kCellPrefetchEntries; ++row)
        ask(row);
}

// Draws picture, overlay, now-playing mark and caption, for a grid cell as well as for the pane;
// the pane passes its own margins, font and text rectangle. The row must have an item, as it is
// dereferenced unchecked: both callers test for it first.
void Thumbnail::DrawItem(ListPainter& painter, LONG row, const ControlRect& rect, const ControlRect& textRect,
                         const ItemMargins& margins, const SkinHandle& font, IEffectStack* layer, PictureSlot& slot,
                         SlidingText& caption, IEffectStack* pictureLayer, bool loadSwitchEffect)
{
    const ListItem& item = *Rows()[static_cast<std::size_t>(row)].item;
    bool pictureDrawn = false;
    if (!item.image.empty() && RequestPicture(slot, item, rect, *margins.image, true)) {
        // Grid cells share one picture layer, so its effects are replaced with those of this
        // cell's slot just before its picture is drawn. The pane passes false: LoadPaneLayers has
        // already filled its layer, and clearing it would drop the pane's own effect.
        if (loadSwitchEffect && pictureLayer) {
            pictureLayer->ClearEffects();
            pictureLayer->AddEffect(slot.switchEffect.Get());
        }
        painter.Picture(*slot.picture, rect, pictureLayer);
        pictureDrawn = true;
    }
    // Without its picture the class image stands in and then takes the overlay's place.
    const ClassImage* icon = item.itemClass.empty() ? nullptr : ClassImageFor(item.itemClass);
    if (!pictureDrawn && icon && icon->source.handle) {
        painter.Icon(icon->source, InsideMargin(rect, *margins.image), values_.marginMat, layer);
    } else if (item.info >= liiShowOverlay1 && item.info <= liiShowOverlay3) {
        // The range test above keeps the index within 0 to 2. It relies on the three overlay
        // values being consecutive and on this array having the same order.
        const SkinHandle* overlays[] = {&values_.imageOverlay1, &values_.imageOverlay2, &values_.imageOverlay3};
        painter.Image(*overlays[item.info - liiShowOverlay1], InsideMargin(rect, *margins.overlay), layer);
    }
    const NowPlayingMark mark = ::NowPlayingMarkOf(site_.Get(), *this, row);
    if (mark != NowPlayingMark::None)
        painter.Image(mark == NowPlayingMark::Loading ? values_.imageLoading : values_.imageNowPlaying,
                      InsideMargin(rect, *margins.nowPlaying), layer);
    if (IOsdTextObject* text = caption.Object())
        painter.Text(*text, true, caption.Offset(), item.text, font, textRect, *margins.text, layer);
}

void Thumbnail::DrawGlidingHighlight(ListPainter& painter, LONG offset, bool effectsEnabled)
{
    if (!HighlightGlides(effectsEnabled))
        return;
    const GridGeometry& grid = Grid();
    const ThumbnailLayout& layout = Layout();
    const LONG from = effects_.previousFocusRow;
    const LONG to = FocusRow();
    // The distance back to the cell left, per axis, shrinks as the effect runs.
    const float dx =
        static_cast<float>((grid.ColumnOf(from) - grid.ColumnOf(to)) * (layout.cellWidth + layout.columnGap));
    const float dy = static_cast<float>(grid.RowY(from) - grid.RowY(to));
    // The glide is anchored at the target cell, so once the distance has shrunk to zero the
    // highlight sits exactly where DrawBackground then draws it.
    ControlRect rect = CellRectAt(to, offset);
    rect.x += static_cast<LONG>(std::lround(values_.focusMoveEffect.ApplyScroll(dx, 0)));
    rect.y += static_cast<LONG>(std::lround(values_.focusMoveEffect.ApplyScroll(dy, 0)));
    const CellLook look = LookOf(to, effectsEnabled);
    painter.Image(*look.image, *look.from, rect, look.layer);
}

void Thumbnail::DrawScrollBar(ListPainter& painter, bool effectsEnabled)
{
    // When all entries fit, the skin decides between no bar at all and an empty strip without a
    // thumb.
    const bool fits = Grid().Fits();
    if (values_.scrollWidth <= 0 || (fits && values_.hideScrollBar))
        return;
    painter.Image(values_.imageScrollBack, ScrollStrip(), layers_[kGridLayer]);
    if (fits)
        return;
    const SkinHandle& image =
        active_ && zone_ == GridZone::ScrollBar ? values_.imageScrollFocus : values_.imageScrollNosel;
    const SkinHandle* from = &image;
    // The thumb blends from the opposite look: while focus comes in it starts from the unfocused
    // image, while focus leaves it starts from the focused one.
    if (effectsEnabled && Runs(ScrollBarEffectOf(values_, effects_.scrollBar)))
        from = effects_.scrollBar == StateEffect::FocusIn ? &values_.imageScrollNosel : &values_.imageScrollFocus;
    painter.Image(image, *from, Thumb(), layers_[kThumbLayer]);
}

// Paints the action pane in a pass separate from Draw. Without an open pane it paints only as long
// as the closing effect still runs, and it needs effects enabled for that.
HRESULT Thumbnail::DrawOverlay()
{
    if (!site_)
        return E_FAIL;
    ComPtr<IOsdDrawService> service;
    if (FAILED(site_->GetDrawingContext(&service)) || !service)
        return S_OK;
    const bool effectsEnabled = EffectsEnabled(*service.Get());
    // The pane effect that started last: on while the pane is open, off after it closed.
    const SkinEffect& paneEffect = zone_ == GridZone::Pane ? values_.paneOnEffect : values_.paneOffEffect;
    if (zone_ != GridZone::Pane && !(effectsEnabled && paneEffect.IsRunning()))
        return S_OK;
    // The pane's row is checked again on each frame before Rows() is indexed with it, and it must
    // still be an entry with an item.
    const LONG row = PaneRow();
    if (row < 0 || row >= RowCount() || Grid().IsHeader(row) || !Rows()[static_cast<std::size_t>(row)].item)
        return S_OK;
    const ControlRect view = ViewRect();
    const ControlRect cell = CellRect(row);
    // The pane goes unpainted once its cell is wholly outside the view; a cell that merely touches
    // the edge counts as outside.
    if (cell.y + cell.height <= view.y || cell.y >= view.y + view.height)
        return S_OK;
    FillPictureSlot(panePicture_, *service.Get(), values_.switchEffect);
    paneCaption_.Make(*service.Get());
    if (effectsEnabled)
        LoadPaneLayers(paneEffect);

    // The pane over its cell, then moved to stay inside the control.
    const ControlRect over = InsideMargin(cell, values_.marginPane);
    service->SetGroupRect(over.x, over.y, over.width, over.height, FALSE);
    const ControlRect pane = PaneRect();
    service->SetGroupRect(pane.x, pane.y, pane.width, pane.height, TRUE);
    ListPainter painter(*service);
    IEffectStack* paneLayer = paneLayers_[kPaneLayer];
    painter.Image(values_.paneImageBack, pane, paneLayer);
    DrawItem(
        painter, row, pane, PaneTextRect(),
        {&values_.paneMarginImage, &values_.paneMarginOverlay, &values_.paneMarginNowPlaying, &values_.paneMarginText},
        values_.paneFont, paneLayer, panePicture_, paneCaption_, paneLayers_[kPanePictureLayer], false);

    PaneButtonFocus focus;
    focus.focused = paneButton_;
    // While a closed pane plays its closing effect the zone is no longer the pane, so its buttons
    // are drawn as unfocused.
    focus.paneFocused = active_ && zone_ == GridZone::Pane;
    focus.pressed = IsPressed();
    focus.effectsEnabled = effectsEnabled;
    focus.running = Runs(PaneButtonEffectOf(values_, effects_.paneButton)) ? effects_.paneButton : StateEffect::None;
    focus.previous = effects_.previousPaneButton;
    focus.focusOutRunning = values_.paneFocusOutEffect.IsRunning();
    ::DrawPaneButtons(painter, buttons_.Records(), PaneButtonRects(),
                      {&values_.paneImageButtonNosel, &values_.paneImageButtonFocus, &values_.paneImageButtonPressed,
                       &values_.paneMarginButtonIcon},
                      focus, {paneLayer, paneLayers_[kPaneButtonLayer], paneLayers_[kLeftPaneButtonLayer]});
    return S_OK;
}
