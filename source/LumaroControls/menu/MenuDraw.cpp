// The menu's frame: the shown rows from the drawn scroll position down to the last whole
// row's bottom, each with its look, the dividers that tell more rows lie beyond the view
// and its caption; then the rows' icons, cut to the site where a row lies outside the
// whole rows in view.
#include "LumaroControls/menu/Menu.h"

#include <cmath>

namespace {

// Looks in the order of the row effects' kinds after the normal look: selected (1),
// focused (2), pressed (3).
enum MenuLook { kNoselLook, kSelLook, kFocusLook, kPressedLook };

} // namespace

// Rebuilds the layers from nothing for the current frame. kMenuLayer gets no effect, so whatever
// is drawn there keeps still while the rows' effects run.
void Menu::LoadLayers()
{
    layers_.Reset();
    const SkinEffect* rowEffects[] = {nullptr, &values_.focusInEffect, &values_.focusOutEffect, &values_.pressedEffect};
    // The number of rowEffect_ is the index, so the array must keep the order of StateEffect.
    layers_.AddEffect(kMenuFocusLayer, rowEffects[static_cast<int>(rowEffect_)]);
    layers_.AddEffect(kMenuLeftLayer, &values_.focusOutEffect);
    layers_.AddEffect(kMenuFocusIconLayer, &values_.iconInEffect);
    layers_.AddEffect(kMenuLeftIconLayer, &values_.iconOutEffect);
}

HRESULT Menu::Draw()
{
    if (!site_)
        return E_FAIL;
    DrawPass pass(site_.Get());
    if (!pass.CanDraw())
        return S_OK;
    // Must come before the rows, which read both the pressed state and the layers. A row still
    // held down keeps its pressed look through pressInside_.
    if (pass.EffectsEnabled()) {
        pressed_ = false;
        LoadLayers();
    }
    const ControlRect& site = pass.Rect();
    const LONG height = RowHeight();
    // Kept in a member so that the next move can start its animation from what this frame showed.
    drawnPosition_ = DrawnScrollPosition(site_.Get(), values_.scrollEffect, scrollFrom_, static_cast<float>(top_),
                                         pass.EffectsEnabled(), static_cast<float>(slide_) * 0.5f);
    const float drawn = drawnPosition_;
    // With a height of 20 and a site of 110, five rows fit and the last 10 units stay empty.
    const LONG end = site.y + height * (site.height / height);
    // Floor, not a cast, so that positions above the first row work: -0.5 gives first -1, and with
    // height 20 row 0 starts 10 below the site's top.
    const float whole = std::floor(drawn);
    const LONG first = static_cast<LONG>(whole);
    const LONG top = site.y - static_cast<LONG>(std::lround((drawn - whole) * static_cast<float>(height)));
    struct DrawnRow {
        LONG index;
        ControlRect rect;
    };
    std::vector<DrawnRow> rows;
    // At position 2.25 with height 20, row 2 starts 5 above the site, so six rows are drawn where
    // five fit.
    for (LONG index = first, y = top; y < end && index < ShownCount(); ++index, y += height) {
        if (index >= 0)
            rows.push_back({index, {site.x, y, site.width, height}});
    }
    for (const DrawnRow& row : rows) {
        // A divider at the top of the first row or of a row cut at the end tells more rows lie beyond.
        const bool divider = (&row == &rows.front() && row.index > 0)
            || (row.rect.y + row.rect.height >= end && row.index + 1 < ShownCount());
        DrawRow(pass, row.index, row.rect, divider);
    }
    const LONG wholeRows = site.height / height;
    // Rows that belong to the view at top_ are drawn uncut even while scrolling. With top_ 3 and
    // five whole rows, 3 to 7 are uncut and row 2 or 8 is clipped.
    for (const DrawnRow& row : rows)
        DrawIcons(pass, row.index, row.rect, row.index >= top_ && row.index < top_ + wholeRows);
    return S_OK;
}

// Works with two looks: "now" is the row's state, "left" the look a running effect still shows, or
// -1 without one. Both images go to the pass, while the font follows the effect's look.
void Menu::DrawRow(DrawPass& pass, LONG index, const ControlRect& rect, bool divider)
{
    const SkinHandle* images[] = {&values_.imageNosel, &values_.imageSel, &values_.imageFocus, &values_.imagePressed};
    const SkinHandle* fonts[] = {&values_.fontNosel, &values_.fontSel, &values_.fontFocus, &values_.fontPressed};
    const bool effects = pass.EffectsEnabled();
    int now = kNoselLook;
    int left = -1;
    IEffectStack* layer = layers_[kMenuLayer];
    // The focus look needs an active menu; otherwise the focused row looks selected only if it is
    // also the selection.
    if (index == focus_ && active_) {
        now = IsPressed() ? kPressedLook : kFocusLook;
        layer = layers_[kMenuFocusLayer];
    } else if (index == selection_) {
        now = kSelLook;
    }
    if (effects && index == focus_ && rowEffect_ != StateEffect::None) {
        if (StateEffectOf(rowEffect_, values_.focusInEffect, values_.focusOutEffect, &values_.pressedEffect)
                ->IsRunning())
            left = static_cast<int>(rowEffect_);
    } else if (effects && index == previousFocus_ && values_.focusOutEffect.IsRunning()) {
        left = kFocusLook;
    }
    // A previousFocus_ of -1 matches no row. The second test keeps the focus layer when focus has
    // returned to the same row.
    if (index == previousFocus_ && index != focus_)
        layer = layers_[kMenuLeftLayer];
    const int shown = left < 0 ? now : left;
    pass.Image(*images[now], *images[shown], rect, layer);
    if (divider) {
        const SkinMargin& margin = values_.marginDivider;
        pass.Image(values_.imageDivider, values_.imageDivider,
                   {rect.x + margin.left, rect.y + margin.top, rect.width - margin.left - margin.right,
                    -(margin.top + margin.bottom)},
                   layers_[kMenuLayer]);
    }
    const MenuItem& item = ShownItem(index);
    // The disabled font overrides every look, while the row's image stays that of its state.
    const SkinHandle& font = item.enabled ? *fonts[shown] : values_.fontDisabled;
    CaptionOf(index).Draw(pass, item.caption.Get(), font, font, rect, values_.marginText, layers_[kMenuLayer]);
}

void Menu::DrawIcons(DrawPass& pass, LONG index, const ControlRect& rect, bool whole)
{
    const MenuItem& item = ShownItem(index);
    const bool effects = pass.EffectsEnabled();
    const SkinHandle* icons[] = {&item.iconNosel, &item.icon2Nosel};
    const SkinHandle* leaving[] = {nullptr, nullptr};
    IEffectStack* layer = layers_[kMenuLayer];
    // Unlike the row image, the focused row's icons in an inactive menu are the selected ones,
    // wherever selection_ is.
    if (index == focus_) {
        icons[0] = active_ ? &item.iconFocus : &item.iconSel;
        icons[1] = active_ ? &item.icon2Focus : &item.icon2Sel;
        if (effects) {
            leaving[0] = &item.iconNosel;
            leaving[1] = &item.icon2Nosel;
            layer = layers_[kMenuFocusIconLayer];
        }
    } else if (index == selection_) {
        icons[0] = &item.iconSel;
        icons[1] = &item.icon2Sel;
    }
    // The row the focus left passes its focus icons as the leaving ones, on a layer of its own, so
    // iconOutEffect applies to it alone.
    if (effects && index == previousFocus_ && index != focus_) {
        leaving[0] = &item.iconFocus;
        leaving[1] = &item.icon2Focus;
        layer = layers_[kMenuLeftIconLayer];
    }
    const ControlRect& site = pass.Rect();
    const ControlRect* clip = whole ? nullptr : &site;
    // Without a leaving icon the same icon is passed twice.
    if (item.showIcon)
        pass.Icon(*icons[0], leaving[0] ? *leaving[0] : *icons[0], rect, values_.marginIcon, false, layer, clip);
    if (item.showIcon2)
        pass.Icon(*icons[1], leaving[1] ? *leaving[1] : *icons[1], rect, values_.marginIcon2, false, layer, clip);
}
