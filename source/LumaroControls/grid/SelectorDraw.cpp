// The strip's frame: the cells from the one left of the window to the one right of it,
// shifted by the running scroll, the focused cell wide while the control is active, each
// with its picture box as the drawing service's clip, the now-playing mark and the
// caption.
#include "LumaroControls/ItemSiteQueries.h"
#include "LumaroControls/grid/Selector.h"
#include "LumaroControls/items/MarginRect.h"

#include <cmath>

void Selector::LoadLayers()
{
    layers_.Reset();
    const SkinEffect* cellEffects[] = {nullptr, &values_.focusInEffect, &values_.focusOutEffect,
                                       &values_.pressedEffect};
    layers_.AddEffect(kStripFocusLayer, cellEffects[static_cast<int>(cellEffect_)]);
    layers_.AddEffect(kStripLeftLayer, &values_.focusOutEffect);
}

const SkinHandle& Selector::CaptionFont(LONG entry, bool effectsEnabled) const
{
    if (entry == FocusRow()) {
        if (effectsEnabled && cellEffect_ != StateEffect::None) {
            const SkinEffect* running[] = {nullptr, &values_.focusInEffect, &values_.focusOutEffect,
                                           &values_.pressedEffect};
            if (running[static_cast<int>(cellEffect_)]->IsRunning())
                return cellEffect_ == StateEffect::FocusOut ? values_.fontSel : values_.fontNosel;
        }
        return active_ && !pressed_ && !pressInside_ ? values_.fontSel : values_.fontNosel;
    }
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
    BOOL textures = FALSE;
    const bool effectsEnabled = SUCCEEDED(service->IsTextureOutput(&textures)) && textures;
    if (effectsEnabled) {
        pressed_ = false;
        LoadLayers();
    }
    if (RowCount() == 0)
        return S_OK;
    const SelectorLayout& layout = Layout();
    const float drawn =
        DrawnScrollPosition(site_.Get(), values_.scrollEffect, scrollFrom_, static_cast<float>(TopRow()),
                            effectsEnabled, static_cast<float>(slide_) * 0.5f);
    const ControlRect site = Rect();
    const LONG gap = active_ ? layout.wideGap : layout.gap;
    const LONG n = layout.cells;
    const LONG normal = values_.cellWidth;
    const LONG x0 = site.x + values_.margin[0] + gap;
    const LONG end = active_ ? x0 + n * normal + (n - 1) * gap + values_.cellWidthSel + normal + gap
                             : x0 + (n + 2) * normal + n * gap;
    const float whole = std::floor(drawn);
    // The entry before the window's first comes in from the left while the strip scrolls.
    LONG entry = static_cast<LONG>(whole) - 1;
    LONG x = x0 - static_cast<LONG>(std::lround((drawn - whole) * static_cast<float>(normal + gap))) - normal - gap;
    ListPainter painter(*service);
    for (; x < end && entry < RowCount(); ++entry) {
        const bool wide = active_ && entry == FocusRow();
        const LONG width = wide ? values_.cellWidthSel : normal;
        if (entry >= 0)
            DrawCell(painter, *service, entry, {x, site.y, width, site.height}, effectsEnabled);
        x += width + gap;
    }
    return S_OK;
}

void Selector::DrawCell(ListPainter& painter, IOsdDrawService& service, LONG entry, const ControlRect& cell,
                        bool effectsEnabled)
{
    const bool wide = active_ && entry == FocusRow();
    IEffectStack* layer = entry == FocusRow() ? layers_[kStripFocusLayer]
        : entry == previousFocusRow_          ? layers_[kStripLeftLayer]
                                              : layers_[kStripCellLayer];
    // Pictures come from the host's picture objects and are drawn inside the box.
    const ControlRect box = InsideMargin(cell, wide ? values_.marginImageSel : values_.marginImage);
    service.SetGroupRect(box.x, box.y, box.width, box.height, FALSE);
    service.SetGroupRect(box.x, box.y, box.width, box.height, TRUE);
    if (::NowPlayingMarkOf(site_.Get(), *this, entry) != NowPlayingMark::None)
        painter.Image(values_.imageNowPlaying, InsideMargin(box, values_.marginNowPlaying), layer);
    const ListItem* item = Rows()[static_cast<std::size_t>(entry)].item;
    if (item)
        painter.Text(item->text, CaptionFont(entry, effectsEnabled), cell, values_.marginText, layers_[kStripLayer]);
}
