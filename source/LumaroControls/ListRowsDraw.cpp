// The list's frame: the background, the rows in view with their looks, marks, stars,
// texts and columns, the gaps of a running item effect, and the scroll bar. Everything
// goes through the site's drawing service into the list's effect stacks.
#include "LumaroControls/ControlDrawing.h"
#include "LumaroControls/ImageList.h"
#include "LumaroControls/List.h"
#include "LumaroControls/ListPainter.h"
#include "LumaroControls/items/MarginRect.h"

#include <algorithm>
#include <cmath>

namespace {

// The result refers into values and lives no longer than they do. Nosel shares the last return
// with any value that no case names.
const SkinHandle& FontFor(const ListValues& values, RowTextState state)
{
    switch (state) {
    case RowTextState::Sel:
        return values.fontSel;
    case RowTextState::Focus:
        return values.fontFocus;
    case RowTextState::Pressed:
        return values.fontPressed;
    case RowTextState::Progress:
        return values.fontProgress;
    case RowTextState::Nosel:
        break;
    }
    return values.fontNosel;
}

// Columns have no progress font: the progress rows show their columns as unselected.
const SkinHandle& ColumnFontFor(const ListColumn& column, RowTextState state)
{
    switch (state) {
    case RowTextState::Sel:
        return column.fontSel;
    case RowTextState::Focus:
        return column.fontFocus;
    case RowTextState::Pressed:
        return column.fontPressed;
    case RowTextState::Nosel:
    case RowTextState::Progress:
        break;
    }
    return column.fontNosel;
}

// Draws a row's picture waits before it counts as late and comes in through the switch effect.
constexpr LONG kRowLatePictureDraws = 5;

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3, where a plain cast would cut both to
// 2 and -2.
LONG Rounded(float value)
{
    return static_cast<LONG>(std::lround(value));
}

} // namespace

// Resets each slot before it looks for a site, so a call without one just drops the stacks. The
// first kRowStackCount values of ListStack become row stacks and the rest overlay stacks, so a new
// value has to go on the right side of that bound.
void List::MakeStacks()
{
    for (int stack = 0; stack < kListStackCount; ++stack) {
        stacks_[stack].Reset();
        if (!site_)
            continue;
        if (stack < kRowStackCount)
            site_->CreateEffectStack(&stacks_[stack]);
        else
            site_->CreateOverlayEffectStack(&stacks_[stack]);
    }
}

// Callers test the result for null, which stands for a kind without an effect.
SkinEffect* List::RowEffectOf(StateEffect kind)
{
    return StateEffectOf(kind, values_.focusInEffect, values_.focusOutEffect, &values_.pressedEffect);
}

// The scroll bar has no pressed effect, so none is handed over.
SkinEffect* List::ScrollBarEffectOf(StateEffect kind)
{
    return StateEffectOf(kind, values_.scrollFocusInEffect, values_.scrollFocusOutEffect);
}

SkinEffect* List::PaneButtonEffectOf(StateEffect kind)
{
    return StateEffectOf(kind, values_.paneFocusInEffect, values_.paneFocusOutEffect, &values_.panePressedEffect);
}

// Clears the row stacks and gives the focus row, the previous focus row and the scroll bar their
// effects for this frame. The pictures stack is loaded row by row in DrawRow instead. Without the
// clearing, effects would add up from frame to frame.
void List::LoadRowStacks()
{
    for (int stack = 0; stack < kRowStackCount; ++stack) {
        if (stacks_[stack])
            stacks_[stack]->ClearEffects();
    }
    if (const SkinEffect* rowEffect = RowEffectOf(effects_.row); rowEffect && stacks_[kFocusRowStack])
        stacks_[kFocusRowStack]->AddEffect(rowEffect->effect);
    // The row the focus left takes the focus-out effect whatever effect the focus row is playing.
    if (stacks_[kPreviousFocusRowStack])
        stacks_[kPreviousFocusRowStack]->AddEffect(values_.focusOutEffect.effect);
    if (const SkinEffect* scrollEffect = ScrollBarEffectOf(effects_.scrollBar);
        scrollEffect && stacks_[kScrollBarStack])
        stacks_[kScrollBarStack]->AddEffect(scrollEffect->effect);
}

// Works out a row's image, the image it blends from, its text state and its stack. The plain look
// comes first, then the focus row or the row the focus just left replaces parts of it, and
// progress mode has the last word on the text. The row must be a valid index into Rows(); it is
// not checked here.
List::RowLook List::LookOf(LONG row, bool effectsEnabled)
{
    const DisplayRow& shown = Rows()[static_cast<std::size_t>(row)];
    RowLook look;
    // The stripes go by the row's number in the whole list, headers counted, so they move with the
    // rows while scrolling: row 4 gets imageNosel and row 5 imageNoselAlt.
    look.image = shown.IsHeader() ? &values_.imageGroup : row % 2 ? &values_.imageNoselAlt : &values_.imageNosel;
    look.stack = Stack(kRowsStack);
    // Pressed wins over focus, and the focus row of an inactive list, or of one whose focus is in
    // another zone, shows as selected.
    if (row == FocusRow()) {
        if (IsPressed()) {
            look.image = &values_.imagePressed;
            look.text = RowTextState::Pressed;
        } else if (active_ && zone_ == ListZone::Rows) {
            look.image = &values_.imageFocus;
            look.text = RowTextState::Focus;
        } else {
            look.image = &values_.imageSel;
            look.text = RowTextState::Sel;
        }
        look.stack = Stack(kFocusRowStack);
        if (effectsEnabled) {
            const SkinEffect* running = RowEffectOf(effects_.row);
            if (running && running->IsRunning()) {
                // The effect blends from the look its kind leaves.
                static constexpr struct {
                    SkinHandle ListValues::*image;
                    RowTextState text;
                } kLeft[] = {{&ListValues::imageSel, RowTextState::Sel},
                             {&ListValues::imageFocus, RowTextState::Focus},
                             {&ListValues::imagePressed, RowTextState::Pressed}};
                // The index is the kind's value minus 1, so the table must keep the order of
                // StateEffect: value 1 picks imageSel and value 3 imagePressed. The test of
                // running above keeps a kind without an effect from getting here.
                const auto& left = kLeft[static_cast<int>(effects_.row) - 1];
                look.from = &(values_.*left.image);
                look.text = left.text;
            }
        }
    } else if (effectsEnabled && row == effects_.previousFocusRow && values_.focusOutEffect.IsRunning()) {
        // The row blends from the focus look back to its plain image. A row that has the focus
        // again took the branch above and does not come here.
        look.stack = Stack(kPreviousFocusRowStack);
        look.from = &values_.imageFocus;
        look.text = RowTextState::Focus;
    }
    // Outside a transition the row blends from its own image, so DrawRow can dereference from
    // without a check.
    if (!look.from)
        look.from = look.image;
    // This stands last because it overrides the text state chosen above, while the images stay.
    // With the focus on row 3 of 10, rows 3 to 9 take the progress state and rows 0 to 2 keep
    // theirs.
    if (progressMode_ && FocusRow() >= 0 && row >= FocusRow())
        look.text = RowTextState::Progress;
    return look;
}

// Loads the stacks first, fixes one scroll position for the whole frame, makes the objects the
// rows need and then draws the rows and the scroll bar. A missing site is an error, while a
// missing drawing service just skips the frame with S_OK.
HRESULT List::Draw()
{
    if (!site_)
        return E_FAIL;
    ComPtr<IOsdDrawService> service;
    if (FAILED(site_->GetDrawingContext(&service)) || !service)
        return S_OK;
    const bool effectsEnabled = EffectsEnabled(*service.Get());
    if (effectsEnabled)
        LoadRowStacks();
    const float drawnPosition = DrawnPosition(effectsEnabled);
    drawnPosition_ = drawnPosition;
    const ListGeometry geometry = Geometry();
    ListPainter painter(*service);
    painter.Image(values_.imageBack, geometry.RowArea(), Stack(kRowsStack));
    if (RowCount() == 0) {
        // The text object is made when an empty list first shows it, and later frames reuse it.
        if (ShowsNoContent() && (noContentText_ || SUCCEEDED(service->CreateTextLayer(&noContentText_))))
            painter.Text(*noContentText_, true, 0, TranslateText(values_.textNoContent.Get()), values_.fontNoContent,
                         geometry.site, values_.marginNoContent, Stack(kRowsStack));
        return S_OK;
    }
    // One entry more than the view holds, because a list stopped between two rows shows a part of
    // both the first and the last. With 5 view rows, 6 consecutive rows can be seen, and row
    // modulo 6 gives each its own entry.
    const bool grown = rowCache_.Reserve(geometry.ViewRows() + 1);
    const std::size_t columns = columns_.Records().size();
    for (ListRowCache::Entry& entry : rowCache_.Entries()) {
        entry.text.Make(*service);
        if (values_.showThumbnail)
            FillPictureSlot(entry.picture, *service, values_.switchEffect);
        // The vector grows and does not shrink; DrawRow stops at the current column records, so
        // objects left over are not drawn.
        entry.columns.resize(std::max(entry.columns.size(), columns));
        for (ComPtr<IOsdTextObject>& column : entry.columns)
            if (!column)
                service->CreateTextLayer(&column);
    }
    paneText_.Make(*service);
    // This waits until the loop has made the objects, so a refresh after growing finds them in the
    // new entries.
    if (grown)
        RefreshTexts();
    DrawRows(painter, geometry, drawnPosition, effectsEnabled);
    // The last row may have left its clip set, and the scroll bar must not be cut to it.
    painter.Unclip();
    DrawScrollBar(painter, geometry, effectsEnabled);
    return S_OK;
}

// The margins open a box around the row's top edge, which is at top. With top 100 and upper and
// lower margins of -1, the divider starts at 99 and is 2 high, lying across the edge. A positive
// sum gives a negative height, which is handed on as it is.
void List::DrawDivider(ListPainter& painter, const ControlRect& area, LONG top)
{
    const SkinMargin& margin = values_.marginDivider;
    painter.Image(values_.imageDivider,
                  {area.x + margin.left, top + margin.top, area.width - margin.left - margin.right,
                   -(margin.top + margin.bottom)},
                  Stack(kRowsStack));
}

// Draws the rows in view and moves them for a running item effect. A deletion or insertion changes
// shift, which carries over to the rows that follow in the loop, so the rows have to come from top
// to bottom. A move displaces just the two rows that trade places.
void List::DrawRows(ListPainter& painter, const ListGeometry& geometry, float drawnPosition, bool effectsEnabled)
{
    const ControlRect area = geometry.RowArea();
    // A skin height of 0 or less becomes 1, so the sizes and effect distances below stay positive.
    const LONG height = std::max(values_.rowHeight, LONG{1});
    const LONG rows = RowCount();
    const LONG effectRow = effects_.itemEffectRow;
    const bool deleting = values_.itemDeleteEffect.IsRunning();
    const bool inserting = values_.itemInsertEffect.IsRunning();
    const bool moving = values_.itemMoveEffect.IsRunning();
    // A move names the row the item left; it and the row it went to trade places.
    const LONG movedWith = effects_.itemMoveUp ? effectRow - 1 : effectRow + 1;
    LONG shift = 0;
    bool first = true;
    for (const DrawnRow& drawn : geometry.RowsToDraw(drawnPosition, rows)) {
        LONG top = drawn.top + shift;
        // Set anew for each row, as a whole row after a cut one would otherwise keep the clip.
        if (drawn.clip != kClipNone)
            painter.ClipTo(area);
        else
            painter.Unclip();
        if (deleting && drawn.row == effectRow) {
            // The removed row's room closes before the row that took its place.
            const LONG gap = Rounded(values_.itemDeleteEffect.ApplyScroll(static_cast<float>(height), 0));
            if (!first)
                DrawDivider(painter, area, top);
            // top was taken before shift changed, so this row needs the gap added as well. A gap
            // of 15 puts this row and those after it 15 lower, and at 0 they are in their own
            // places.
            shift += gap;
            top += gap;
        }
        // An inserted last row has nothing below it to push away, so it gets no gap and is drawn
        // at once.
        if (inserting && drawn.row == effectRow && drawn.row + 1 < rows) {
            // The inserted row opens as an empty gap.
            if (!first)
                DrawDivider(painter, area, top);
            // The geometry already allows the new row its full height, so the part not yet open is
            // taken back. At height 40 with the gap open to 10, the rows below sit 30 higher; at
            // 40 the shift is 0.
            shift += Rounded(values_.itemInsertEffect.ApplyScroll(0, static_cast<float>(height))) - height;
            // The gap counts as a row, so the next one gets its divider.
            first = false;
            continue;
        }
        if (moving && (drawn.row == effectRow || drawn.row == movedWith)) {
            const LONG travel = Rounded(values_.itemMoveEffect.ApplyScroll(static_cast<float>(height), 0));
            const LONG other = drawn.row == effectRow ? movedWith : effectRow;
            // The factor is 1 or -1. When row 4 trades with row 3 at a travel of 40, row 4 is
            // drawn 40 higher and row 3 40 lower, each in the other's place; both reach their own
            // as travel falls to 0.
            top += (other - drawn.row) * travel;
        }
        DrawRow(painter, drawn.row, {area.x, top, area.width, height}, effectsEnabled);
        // The divider follows the row because it can overlap the row's top edge, where the row's
        // image would cover it.
        if (!first)
            DrawDivider(painter, area, top);
        if (progressMode_ && drawn.row == FocusRow())
            painter.Image(values_.imageProgressMarker, ProgressMarkerRect(), Stack(kRowsStack));
        first = false;
    }
}

// Draws the row's image and highlight into the stack of its look, so a focus effect acts on them,
// and the marks and texts into the plain rows stack. A header ends after its stars and title; an
// item goes on with picture, marks, text and columns.
void List::DrawRow(ListPainter& painter, LONG row, const ControlRect& rect, bool effectsEnabled)
{
    const DisplayRow& shown = Rows()[static_cast<std::size_t>(row)];
    const RowLook look = LookOf(row, effectsEnabled);
    painter.Image(*look.image, *look.from, rect, look.stack);
    // Equal ends mean that there is nothing to highlight.
    if (shown.highlightBegin != shown.highlightEnd) {
        float begin = shown.highlightBegin;
        float end = shown.highlightEnd;
        if (row == effects_.highlightRow && values_.highlightEffect.IsRunning()) {
            // Each end travels from its old value to its new one separately, so the highlight can
            // move and change its width at once.
            begin = values_.highlightEffect.ApplyScroll(effects_.highlightOldBegin, begin);
            end = values_.highlightEffect.ApplyScroll(effects_.highlightOldEnd, end);
        }
        painter.Image(values_.imageHighlight, HighlightRect(rect, begin, end), look.stack);
    }
    IEffectStack* rowsStack = Stack(kRowsStack);
    ListRowCache::Entry& entry = rowCache_.EntryOf(row);
    // TakeLayout answers true once per change of row, so the answer is kept for the text and the
    // columns. Asking before the header branch lets headers and items share entries: either one
    // notes its own row.
    const bool fresh = rowCache_.TakeLayout(row);
    if (shown.IsHeader()) {
        const std::wstring& title = shown.header->text.empty() ? noGroupTitle_ : shown.header->text;
        // The stars are read from the header's own text and not from the title that replaces an
        // empty one.
        if (GroupTitleKind() == lsfRating)
            DrawStars(painter, shown.header->text, rect);
        DrawRowText(painter, entry, fresh, title, values_.fontGroup, rect, values_.marginGroup, rowsStack);
        return;
    }
    if (!shown.item)
        return;
    const ListItem& item = *shown.item;
    bool pictureDrawn = false;
    if (values_.showThumbnail) {
        IEffectStack* pictures = Stack(kPicturesStack);
        if (effectsEnabled && pictures) {
            // The rows share one pictures stack while each entry has its own switch effect, so the
            // stack is reloaded right before this row's picture is drawn.
            pictures->ClearEffects();
            pictures->AddEffect(entry.picture.switchEffect.Get());
        }
        pictureDrawn = DrawItemPicture(painter, entry.picture, entry.picture.switchEffect.Get(), item, rect,
                                       values_.marginImage, pictures);
    }
    DrawItemMarks(painter, item, row, rect, values_.marginImage, values_.marginOverlay, values_.marginNowPlaying,
                  rowsStack, pictureDrawn);
    // The columns take their fonts from the same look as the text: a new look lays them out too.
    const bool newLook = fresh || entry.font != FontFor(values_, look.text).handle;
    DrawRowText(painter, entry, fresh, item.text, FontFor(values_, look.text), rect, values_.marginText, rowsStack);
    const std::vector<ListColumn>& columns = columns_.Records();
    // The loop ends at the shorter of the skin's columns and the item's texts, so a surplus on
    // either side is left out.
    for (std::size_t column = 0; column < columns.size() && column < item.columns.size(); ++column) {
        if (column < entry.columns.size() && entry.columns[column])
            painter.Text(*entry.columns[column], newLook, 0, item.columns[column],
                         ColumnFontFor(columns[column], look.text), rect, columns[column].marginText, rowsStack);
    }
}

void List::DrawRowText(ListPainter& painter, ListRowCache::Entry& entry, bool fresh, const std::wstring& text,
                       const SkinHandle& font, const ControlRect& rect, const SkinMargin& margin, IEffectStack* stack)
{
    // A row without a text object skips its text this frame.
    IOsdTextObject* object = entry.text.Object();
    if (!object)
        return;
    // A sliding text is laid out in each frame because its offset reaches the text object only
    // through the layout.
    const bool layOut = fresh || entry.font != font.handle || entry.text.IsSliding();
    entry.font = font.handle;
    painter.Text(*object, layOut, entry.text.Offset(), text, font, rect, margin, stack);
}

// Returns true only when the picture was ready and has been drawn; false lets DrawItemMarks show
// the class icon. The slot is told the item's image before the request and the wait count are
// used, since it may have served another row before.
bool List::DrawItemPicture(ListPainter& painter, PictureSlot& slot, IEffect* switchEffect, const ListItem& item,
                           const ControlRect& rect, const SkinMargin& margin, IEffectStack* stack)
{
    if (!slot.picture || item.image.empty())
        return false;
    const ClassImage* icon = item.itemClass.empty() ? nullptr : ClassImageFor(item.itemClass);
    const ItemPictureAsk ask = ItemPictureAskFor(values_, item.image, icon, rect, margin);
    AskSlotFor(slot, item.image);
    const bool ready = RequestItemPicture(*slot.picture, ask);
    // The effect starts before the draw below, so a late picture is already under it in its first
    // frame.
    if (PictureArrivedLate(slot.waits, ready, kRowLatePictureDraws) && switchEffect)
        switchEffect->Start(-1);
    if (!ready)
        return false;
    painter.Picture(*slot.picture, rect, stack);
    return true;
}

// Serves both the rows and the pane, which pass their own rectangles, margins and stacks. The
// class icon uses the picture's margin, as it stands in the picture's place.
void List::DrawItemMarks(ListPainter& painter, const ListItem& item, LONG row, const ControlRect& rect,
                         const SkinMargin& imageMargin, const SkinMargin& overlayMargin,
                         const SkinMargin& nowPlayingMargin, IEffectStack* stack, bool pictureDrawn)
{
    if (!pictureDrawn && !item.itemClass.empty()) {
        if (const ClassImage* icon = ClassImageFor(item.itemClass))
            painter.Icon(icon->source, rect, imageMargin, stack);
    }
    const SkinHandle* overlays[] = {&values_.imageOverlay1, &values_.imageOverlay2, &values_.imageOverlay3};
    // The range test guards the array index and relies on the three overlay values being
    // consecutive: liiShowOverlay1 picks element 0 and liiShowOverlay3 element 2.
    if (item.info >= liiShowOverlay1 && item.info <= liiShowOverlay3)
        painter.Image(*overlays[item.info - liiShowOverlay1], InsideMargin(rect, overlayMargin), stack);
    const NowPlayingMark mark = NowPlayingMarkOf(row);
    if (mark != NowPlayingMark::None)
        painter.Image(mark == NowPlayingMark::Loading ? values_.imageLoading : values_.imageNowPlaying,
                      InsideMargin(rect, nowPlayingMargin), stack);
}

void List::DrawStars(ListPainter& painter, const std::wstring& title, const ControlRect& rect)
{
    // A star count of 0 or less becomes 1, so both helpers get a positive count.
    const LONG count = std::max(values_.countStar, LONG{1});
    const std::vector<StarLook> looks = RatingStars(title, count);
    const std::vector<ControlRect> boxes =
        StarBoxes(InsideMargin(rect, values_.marginStars), count, values_.spacingStar);
    for (std::size_t star = 0; star < looks.size() && star < boxes.size(); ++star) {
        // The back image goes under each star first, so a half star is drawn on top of it.
        painter.Image(values_.imageStarBack, boxes[star], Stack(kRowsStack));
        if (looks[star] != StarLook::Back)
            painter.Image(looks[star] == StarLook::On ? values_.imageStarOn : values_.imageStarHalf, boxes[star],
                          Stack(kRowsStack));
    }
}

// The strip is drawn even when all rows fit; in that case just the thumb is left out.
void List::DrawScrollBar(ListPainter& painter, const ListGeometry& geometry, bool effectsEnabled)
{
    if (values_.scrollWidth <= 0 || values_.hideScrollBar)
        return;
    painter.Image(values_.imageScrollBack, geometry.Strip(), Stack(kRowsStack));
    const LONG rows = RowCount();
    if (geometry.AllFit(rows))
        return;
    const SkinHandle& image =
        active_ && zone_ == ListZone::ScrollBar ? values_.imageScrollFocus : values_.imageScrollNosel;
    const SkinHandle* from = &image;
    const SkinEffect* running = ScrollBarEffectOf(effects_.scrollBar);
    if (effectsEnabled && running && running->IsRunning())
        from = effects_.scrollBar == StateEffect::FocusIn ? &values_.imageScrollNosel : &values_.imageScrollFocus;
    painter.Image(image, *from, geometry.Thumb(rows, TopRow()), Stack(kScrollBarStack));
}
