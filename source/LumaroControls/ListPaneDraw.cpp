// The list's overlay: the action pane over its row, with the item's marks, its text in
// the room the disabled buttons leave, and the enabled buttons in their looks.
#include "LumaroControls/ControlDrawing.h"
#include "LumaroControls/List.h"
#include "LumaroControls/ListPainter.h"
#include "LumaroControls/PaneButtonsDraw.h"
#include "LumaroControls/items/MarginRect.h"

// Refills the overlay stacks for this frame's pane effect. DrawOverlay calls it only with effects
// enabled and once it knows that the pane has an item row to show.
void List::LoadPaneStacks(const SkinEffect& paneEffect)
{
    // Null when the recorded kind has no effect; the table then holds a null in that place.
    const SkinEffect* buttonEffect = PaneButtonEffectOf(effects_.paneButton);
    // Each stack's effects in the order they apply.
    const struct {
        ListStack stack;
        IEffect* effects[2];
    } loads[] = {{kPaneStack, {paneEffect.effect, nullptr}},
                 {kPanePictureStack, {paneEffect.effect, values_.switchEffect.effect}},
                 {kFocusedButtonStack, {buttonEffect ? buttonEffect->effect : nullptr, paneEffect.effect}},
                 {kPreviousButtonStack, {values_.paneFocusOutEffect.effect, paneEffect.effect}}};
    for (const auto& load : loads) {
        IEffectStack* stack = stacks_[load.stack].Get();
        if (!stack)
            continue;
        // The stacks live on between frames, so without the clearing each draw would add its
        // effects to those of the last one.
        stack->ClearEffects();
        for (IEffect* effect : load.effects)
            stack->AddEffect(effect);
    }
}

// A missing site is the one failure. No service, a closed pane with no effect left to play, or a
// row without an item gives S_OK with nothing drawn.
HRESULT List::DrawOverlay()
{
    if (!site_)
        return E_FAIL;
    ComPtr<IOsdDrawService> service;
    if (FAILED(site_->GetDrawingContext(&service)) || !service)
        return S_OK;
    const bool effectsEnabled = EffectsEnabled(*service.Get());
    // The pane effect that started last: on while the pane is open, off after it closed.
    const SkinEffect& paneEffect = zone_ == ListZone::Pane ? values_.paneOnEffect : values_.paneOffEffect;
    // A closed pane is still drawn while its off effect runs, which takes enabled effects; with
    // them disabled it is gone at once.
    if (zone_ != ListZone::Pane && !(effectsEnabled && paneEffect.IsRunning()))
        return S_OK;
    // The row is checked before it indexes Rows(), and a header is turned away below because the
    // pane shows an item.
    const LONG row = PaneRow();
    if (row < 0 || row >= RowCount())
        return S_OK;
    const DisplayRow& shown = Rows()[static_cast<std::size_t>(row)];
    if (shown.IsHeader() || !shown.item)
        return S_OK;
    if (effectsEnabled)
        LoadPaneStacks(paneEffect);

    const ControlRect pane = Geometry().PaneRect(row, TopRow(), values_.marginPane);
    service->SetGroupRect(pane.x, pane.y, pane.width, pane.height, FALSE);
    service->SetGroupRect(pane.x, pane.y, pane.width, pane.height, TRUE);
    ListPainter painter(*service);
    IEffectStack* paneStack = Stack(kPaneStack);
    painter.Image(values_.paneImageBack, pane, paneStack);
    const ListItem& item = *shown.item;
    bool pictureDrawn = false;
    if (values_.showThumbnail) {
        // The pane brings a late picture in through the skin's switch effect itself.
        if (!panePicture_.picture)
            service->CreateImageLayer(&panePicture_.picture);
        // The result goes on to DrawItemMarks, which puts the class icon in the picture's place
        // when no picture was drawn.
        pictureDrawn = DrawItemPicture(painter, panePicture_, values_.switchEffect.effect, item, pane,
                                       values_.paneMarginImage, Stack(kPanePictureStack));
    }
    DrawItemMarks(painter, item, row, pane, values_.paneMarginImage, values_.paneMarginOverlay,
                  values_.paneMarginNowPlaying, paneStack, pictureDrawn);
    paneText_.Make(*service);
    // layOut is passed as true, so the pane's text is laid out in each overlay frame and takes in
    // a changed item, box or marquee offset without any bookkeeping.
    if (IOsdTextObject* paneText = paneText_.Object())
        painter.Text(*paneText, true, paneText_.Offset(), item.text, values_.paneFont, PaneTextRect(),
                     values_.paneMarginText, paneStack);
    DrawPaneButtons(painter, effectsEnabled);
    return S_OK;
}

// Collects the button state for the free function of the same name; the leading :: in the call is
// needed, as the bare name would find this method.
void List::DrawPaneButtons(ListPainter& painter, bool effectsEnabled)
{
    const SkinEffect* running = PaneButtonEffectOf(effects_.paneButton);
    PaneButtonFocus focus;
    focus.focused = paneButton_;
    // Both conditions count: an inactive list that still shows its pane passes false.
    focus.paneFocused = active_ && zone_ == ListZone::Pane;
    focus.pressed = IsPressed();
    focus.effectsEnabled = effectsEnabled;
    // The recorded kind matters only while its effect runs; a finished one is passed on as None.
    focus.running = running && running->IsRunning() ? effects_.paneButton : StateEffect::None;
    focus.previous = effects_.previousPaneButton;
    focus.focusOutRunning = values_.paneFocusOutEffect.IsRunning();
    ::DrawPaneButtons(painter, buttons_.Records(), PaneButtonRects(),
                      {&values_.paneImageButtonNosel, &values_.paneImageButtonFocus, &values_.paneImageButtonPressed,
                       &values_.paneMarginButtonIcon},
                      focus, {Stack(kPaneStack), Stack(kFocusedButtonStack), Stack(kPreviousButtonStack)});
}
