// The strip's frame: the cells from the one left of the window to the one right of it,
// shifted by the running scroll, the focused cell wide while the control is active, each
// with its picture box as the drawing service's clip, the now-playing mark and the
// caption.
#include "LumaroControls/ControlDrawing.h"
#include "LumaroControls/ItemSiteQueries.h"
#include "LumaroControls/grid/Selector.h"
#include "LumaroControls/items/MarginRect.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws an entry's picture waits before it counts as late and comes in through the
// switch effect, and the entries asked for ahead on either side of the strip.
constexpr LONG kStripLatePictureDraws = 4;
constexpr LONG kStripPrefetchEntries = 8;

} // namespace

void Selector::LoadLayers()
{
    // Built anew for each frame with effects, because cellEffect_ may have changed since the last
    // one. The cell layer gets no effect here; DrawCell fills it cell by cell.
    layers_.Reset();
    layers_.AddEffect(
        kStripFocusLayer,
        StateEffectOf(cellEffect_, values_.focusInEffect, values_.focusOutEffect, &values_.pressedEffect));
    layers_.AddEffect(kStripLeftLayer, &values_.focusOutEffect);
}

const SkinHandle& Selector::CaptionFont(LONG entry, bool effectsEnabled) const
{
    if (entry == FocusRow()) {
        const SkinEffect* running =
            StateEffectOf(cellEffect_, values_.focusInEffect, values_.focusOutEffect, &values_.pressedEffect);
        // While its effect runs, the focused caption keeps the font of the state it is leaving:
        // normal during focus-in and pressed, selected during focus-out. The final font comes when
        // the effect ends.
        if (effectsEnabled && running) {
            if (running->IsRunning())
                return cellEffect_ == StateEffect::FocusOut ? values_.fontSel : values_.fontNosel;
        }
        return active_ && !pressed_ && !pressInside_ ? values_.fontSel : values_.fontNosel;
    }
    // The entry that lost the focus keeps the selected font until its focus-out effect has
    // finished.
    if (effectsEnabled && entry == previousFocusRow_ && values_.focusOutEffect.IsRunning())
        return values_.fontSel;
    return values_.fontNosel;
}

HRESULT Selector::Draw()
{
    if (!site_)
        return E_FAIL;
    ComPtr<IOsdDrawService> service;
    if (FAILED(site_->GetDrawingContext(&service)) || !service)
        return S_OK;
    const bool effectsEnabled = EffectsEnabled(*service.Get());
    // With effects the pressed effect shows the press, so the flag is dropped at once. Without
    // them it stays for this frame, where CaptionFont reads it, until the next tick.
    if (effectsEnabled) {
        pressed_ = false;
        LoadLayers();
    }
    if (RowCount() == 0)
        return S_OK;
    const SelectorLayout& layout = Layout();
    // Both calls must come before the cells are drawn: DrawCell falls back on srcEmpty_, and
    // SlotOf and CaptionOf need slots to divide by.
    RequestSrcEmpty(*service);
    GrowPictureSlots(*service);
    // Kept as a member because AfterMove starts the next scroll from the position drawn here. Half
    // of slide_ goes along as a shift of half a cell.
    drawnPosition_ = DrawnScrollPosition(site_.Get(), values_.scrollEffect, scrollFrom_, static_cast<float>(TopRow()),
                                         effectsEnabled, static_cast<float>(slide_) * 0.5f);
    const float drawn = drawnPosition_;
    const ControlRect site = Rect();
    const LONG gap = active_ ? layout.wideGap : layout.gap;
    const LONG n = layout.cells;
    const LONG normal = values_.cellWidth;
    const LONG x0 = site.x + values_.margin[0] + gap;
    // The loop below stops at this x. It lies beyond the window's last cell, so entries coming in
    // from the right are already drawn while the strip scrolls; the active form also counts the
    // wide cell.
    const LONG end = active_ ? x0 + n * normal + (n - 1) * gap + values_.cellWidthSel + normal + gap
                             : x0 + (n + 2) * normal + n * gap;
    // floor keeps the fraction between 0 and 1 for positions below 0 as well: -0.5 gives -1 and a
    // fraction of 0.5.
    const float whole = std::floor(drawn);
    // The entry before the window's first comes in from the left while the strip scrolls.
    LONG entry = static_cast<LONG>(whole) - 1;
    // The start is one pitch left of the first cell, less the scrolled fraction. With x0 37, cells
    // of 100, gap 17 and drawn 4.5, entry 3 starts at 37 - 59 - 117 = -139 and entry 4 at -22.
    LONG x = x0 - static_cast<LONG>(std::lround((drawn - whole) * static_cast<float>(normal + gap))) - normal - gap;
    ListPainter painter(*service);
    LONG firstDrawn = -1;
    LONG lastDrawn = -1;
    for (; x < end && entry < RowCount(); ++entry) {
        const bool wide = active_ && entry == FocusRow();
        const LONG width = wide ? values_.cellWidthSel : normal;
        // Places before row 0 are not drawn but still advance x, which keeps row 0 in its
        // position.
        if (entry >= 0) {
            DrawCell(painter, *service, entry, {x, site.y, width, site.height}, effectsEnabled);
            if (firstDrawn < 0)
                firstDrawn = entry;
            lastDrawn = entry;
        }
        x += width + gap;
    }
    if (firstDrawn >= 0)
        PrefetchPictures(firstDrawn, lastDrawn);
    return S_OK;
}

void Selector::GrowPictureSlots(IOsdDrawService& service)
{
    // Rows share slots modulo their count, so the count grows with the cells in view to leave room
    // for entries asked for ahead. Eight cells get the minimum of 32, twenty get 38. The slots do
    // not shrink here, so loaded pictures survive a narrower layout.
    const std::size_t wanted = static_cast<std::size_t>(std::max(Layout().cells + 18, LONG{32}));
    const std::size_t before = pictureSlots_.size();
    if (pictureSlots_.size() < wanted)
        pictureSlots_.resize(wanted);
    captions_.resize(pictureSlots_.size());
    for (PictureSlot& slot : pictureSlots_)
        FillPictureSlot(slot, service, values_.switchEffect, true);
    for (SlidingText& caption : captions_)
        caption.Make(service);
    // A new count sends rows to other captions: going from 32 to 40, row 35 moves from caption 3
    // to 35. The sliding caption therefore has to be chosen again.
    if (pictureSlots_.size() != before)
        RefreshTexts();
}

void Selector::RequestSrcEmpty(IOsdDrawService& service)
{
    const wchar_t* source = values_.srcEmpty.Get();
    if (!source || !*source)
        return;
    // Done on each draw because SetSrcEmpty and ReleaseResources empty this slot.
    FillPictureSlot(srcEmpty_, service, {}, true);
    const LONG height = Rect().height;
    if (srcEmpty_.picture)
        RequestItemPicture(*srcEmpty_.picture,
                           {source, nullptr, &values_.imageMatMask, &values_.imageMat, values_.cellWidth, height,
                            &values_.marginImage, &values_.marginMat, values_.crop != 0});
    if (srcEmpty_.widePicture)
        RequestItemPicture(*srcEmpty_.widePicture,
                           {source, nullptr, &values_.imageMatMask, &values_.imageMatSel, values_.cellWidthSel, height,
                            &values_.marginImageSel, &values_.marginMat, values_.crop != 0});
}

bool Selector::RequestPictures(PictureSlot& slot, const ListItem& item, bool withWide)
{
    if (!slot.picture || (withWide && !slot.widePicture) || item.image.empty())
        return false;
    AskSlotFor(slot, item.image);
    // The normal cell shows "src-empty" while its picture is missing, the wide cell the
    // picture itself.
    const LONG height = Rect().height;
    bool ready =
        RequestItemPicture(*slot.picture,
                           {item.image.c_str(), values_.srcEmpty.Get(), &values_.imageMatMask, &values_.imageMat,
                            values_.cellWidth, height, &values_.marginImage, &values_.marginMat, values_.crop != 0});
    // The request stands before "&& ready" on purpose: the other way round, the wide picture would
    // not be asked for until the normal one had arrived.
    if (withWide)
        ready = RequestItemPicture(*slot.widePicture,
                                   {item.image.c_str(), item.image.c_str(), &values_.imageMatMask, &values_.imageMatSel,
                                    values_.cellWidthSel, height, &values_.marginImageSel, &values_.marginMat,
                                    values_.crop != 0})
            && ready;
    return ready;
}

void Selector::PrefetchPictures(LONG firstDrawn, LONG lastDrawn)
{
    const auto ask = [&](LONG entry) {
        if (const ListItem* item = Rows()[static_cast<std::size_t>(entry)].item)
            RequestPictures(SlotOf(entry), *item, false);
    };
    // Just the normal size is asked for ahead. With entries 3 to 12 drawn, this loop asks for 2
    // down to 0 and the next one for 13 to 20, as far as rows exist.
    for (LONG entry = firstDrawn - 1; entry >= 0 && entry >= firstDrawn - kStripPrefetchEntries; --entry)
        ask(entry);
    for (LONG entry = lastDrawn + 1; entry < RowCount() && entry <= lastDrawn + kStripPrefetchEntries; ++entry)
        ask(entry);
}

void Selector::DrawCell(ListPainter& painter, IOsdDrawService& service, LONG entry, const ControlRect& cell,
                        bool effectsEnabled)
{
    const bool wide = active_ && entry == FocusRow();
    PictureSlot& slot = SlotOf(entry);
    IEffectStack* layer = layers_[kStripCellLayer];
    // The focused entry is tested first, so it gets the focus layer even if it is also the one
    // remembered as left.
    if (entry == FocusRow()) {
        layer = layers_[kStripFocusLayer];
    } else if (entry == previousFocusRow_) {
        layer = layers_[kStripLeftLayer];
    } else if (effectsEnabled && layer) {
        // Any other cell brings its late picture in through its own switch effect.
        layer->ClearEffects();
        // All other cells share this one layer, so the effect of the cell before must be cleared
        // first.
        layer->AddEffect(slot.switchEffect.Get());
    }
    const ListItem* item = Rows()[static_cast<std::size_t>(entry)].item;
    const bool hasPicture = item && !item->image.empty();
    // Both sizes are asked for although one is drawn, so a cell that gains or loses the focus has
    // its other picture at hand. Until both are ready the cell shows "src-empty".
    const bool ready = hasPicture && RequestPictures(slot, *item, true);
    // Only a picture asked for waits: an entry without one never makes its slot late.
    if (PictureArrivedLate(slot.waits, ready, kStripLatePictureDraws, hasPicture) && slot.switchEffect)
        slot.switchEffect->Start(-1);
    const ControlRect box = InsideMargin(cell, wide ? values_.marginImageSel : values_.marginImage);
    service.SetGroupRect(box.x, box.y, box.width, box.height, FALSE);
    service.SetGroupRect(box.x, box.y, box.width, box.height, TRUE);
    // "src-empty" stands in for a picture that is not ready.
    IOsdPictureObject* picture = ready ? (wide ? slot.widePicture.Get() : slot.picture.Get())
                                       : (wide ? srcEmpty_.widePicture.Get() : srcEmpty_.picture.Get());
    if (picture)
        painter.Picture(*picture, cell, layer);
    if (::NowPlayingMarkOf(site_.Get(), *this, entry) != NowPlayingMark::None)
        painter.Image(values_.imageNowPlaying, InsideMargin(box, values_.marginNowPlaying), layer);
    // The caption is placed in the whole cell rather than the picture box, and on the strip layer,
    // so the effects of the cell, focus and left layers are not applied to it. A row without an
    // item gets no caption.
    SlidingText& caption = CaptionOf(entry);
    if (item && caption.Object())
        painter.Text(*caption.Object(), true, caption.Offset(), item->text, CaptionFont(entry, effectsEnabled), cell,
                     values_.marginText, layers_[kStripLayer]);
}
