/*
 * Draws a vertical track with one marker and changes its value by keys, wheel, clicks and
 * dragging. Values grow upwards while y grows downwards, so conversions between the two use 1
 * minus the fraction. Changes end in SetCurrent, which either jumps or starts the move effect from
 * the last drawn position; Draw computes that position and keeps it for the next change. Unlike
 * the horizontal slider there is no separate next value: the user's moves change the current value
 * at once.
 */
#include "LumaroControls/VSlider.h"

#include "LumaroControls/ValueStep.h"

#include <algorithm>

namespace {

using V = VSliderValues;

// The focus-in transition's attribute carries "event" in its name.
const PropertyTable kVSliderRecords[] = {
    {L"image-back", ptImage, SKIN_FIELD(V, imageBack)},
    {L"margin", ptPosition, SKIN_FIELD(V, margin)},
    {L"marker-nosel", ptImage, SKIN_FIELD(V, markerNosel)},
    {L"marker-focus", ptImage, SKIN_FIELD(V, markerFocus)},
    {L"marker-height", ptInteger, SKIN_FIELD(V, markerHeight)},
    {L"step", ptFloat, SKIN_FIELD(V, step)},
    {L"focus-in-event", ptEffect, SKIN_FIELD(V, focusInEffect)},
    {L"focus-out-effect", ptEffect, SKIN_FIELD(V, focusOutEffect)},
    {L"move-effect", ptEffect, SKIN_FIELD(V, moveEffect)},
    {L"scroll-sound", ptSound, SKIN_FIELD(V, scrollSound)},
};

const ChildPropertyTable kVSliderTables[] = {
    {nullptr, kVSliderRecords, SKIN_RECORD_COUNT(kVSliderRecords), 0},
};

} // namespace

VSlider::VSlider() : SkinControl(kVSliderTables, SKIN_RECORD_COUNT(kVSliderTables), 2)
{}

HRESULT VSlider::ResetState()
{
    // Only the drag is dropped; value and focus remain.
    dragging_ = false;
    return S_OK;
}

HRESULT VSlider::Draw()
{
    if (!site_)
        return E_FAIL;
    DrawPass pass(site_.Get());
    if (!pass.CanDraw())
        return S_OK;
    if (pass.EffectsEnabled()) {
        layers_.Reset();
        // The focus effect is added to layer 1, the marker's, and not to the background's layer 0.
        layers_.AddEffect(1, transition_.Effect());
    }
    // Remembered so that SetCurrent can start the next animation from what is on screen.
    displayed_ = ClampFraction(
        DrawnScrollPosition(site_.Get(), values_.moveEffect, animationStart_, current_, pass.EffectsEnabled(), 0));
    const ControlRect& rect = pass.Rect();
    pass.Image(values_.imageBack, values_.imageBack, rect, layers_[0]);
    // The pressed and disabled places reuse the unfocused image, as the skin has no images of
    // their own for them.
    const LookHandles markers{&values_.markerNosel, &values_.markerFocus, &values_.markerNosel, &values_.markerNosel};
    const LookState now = focused_ ? LookState::Focused : LookState::Normal;
    const LookState before = LeavingLook(now, transition_, pass.EffectsEnabled());
    // This is the marker's top edge. With a height of 240, margins of 10 and a marker 20 high, the
    // track is 200, and 0.75 puts the top 10 + 50 = 60 below the control's top.
    const LONG top = rect.y + values_.margin[0] + TrackOffset(TrackLength(), 1.0f - displayed_);
    pass.Image(markers[now], markers[before], {rect.x, top, rect.width, values_.markerHeight}, layers_[1]);
    return S_OK;
}

LONG VSlider::TrackLength()
{
    // The marker's height is taken off because the value places its top edge: at 0 the marker's
    // bottom then just meets the lower margin.
    return Rect().height - values_.margin[0] - values_.margin[1] - values_.markerHeight;
}

void VSlider::TakeFocus()
{
    focused_ = true;
    // Both focus effects are in the set, so a focus-out still playing is stopped before the
    // focus-in starts.
    transition_.Start(values_.focusInEffect, kFocusInTransition, {&values_.focusInEffect, &values_.focusOutEffect});
    PlaySound(kFocusSound);
}

void VSlider::StepCurrent(float delta)
{
    float value = current_;
    // A step that StepValue turns down neither restarts the move effect nor plays the scroll
    // sound.
    if (!StepValue(value, delta))
        return;
    SetCurrent(value, VARIANT_FALSE);
    // The sound is optional: without a site or a loaded handle the step is silent.
    if (site_ && values_.scrollSound.handle)
        site_->PlaySound(static_cast<ThemeSound*>(values_.scrollSound.handle), 0);
}

HRESULT VSlider::Activate(LONG, LONG, LONG)
{
    if (!CanTakeInput())
        return S_FALSE;
    TakeFocus();
    return S_OK;
}

HRESULT VSlider::GetCenter(LONG* x, LONG* y)
{
    return RectCenter(x, y);
}

HRESULT VSlider::Deactivate()
{
    focused_ = false;
    transition_.Start(values_.focusOutEffect, kFocusOutTransition, {&values_.focusInEffect, &values_.focusOutEffect});
    return S_OK;
}

HRESULT VSlider::Move(MoveDir direction)
{
    if (direction != mdirUp && direction != mdirDown)
        return S_FALSE;
    StepCurrent(direction == mdirUp ? values_.step : -values_.step);
    // Sent even when the value could not move any further.
    Notify(CTRLN_SliderPosChange);
    return S_OK;
}

HRESULT VSlider::OnCommand(LONG)
{
    return E_NOTIMPL;
}

HRESULT VSlider::OnKey(LONG)
{
    return E_NOTIMPL;
}

HRESULT VSlider::Select(LONG, LONG, LONG)
{
    return S_FALSE;
}

HRESULT VSlider::PointerMoveOverlay(LONG, LONG)
{
    return S_FALSE;
}

HRESULT VSlider::PointerMove(LONG x, LONG y)
{
    if (!CanTakeInput())
        return S_FALSE;
    // A drag goes on outside the control's rectangle, as it is handled before the bounds check.
    if (dragging_ && focused_) {
        // A skin whose insets and marker fill the control has no track to drag along.
        const LONG length = TrackLength();
        if (length > 0) {
            // Worked out from the drag's start, not from the last move, so rounding does not add
            // up and a pointer that overshoots an end must come back before the value follows. On
            // a track of 200, a drag begun at 0.5 and moved 40 up gives 0.5 + 0.2 = 0.7.
            const float value = dragStartValue_ - static_cast<float>(y - dragStartY_) / static_cast<float>(length);
            SetCurrent(ClampFraction(value), VARIANT_FALSE);
        }
        Notify(CTRLN_SliderPosChange);
        return S_OK;
    }
    if (!Rect().Contains(x, y))
        return S_FALSE;
    if (!focused_)
        TakeFocus();
    return S_OK;
}

HRESULT VSlider::PointerDown(LONG x, LONG y)
{
    const ControlRect rect = Rect();
    // Only x is checked here; the branches below check the ends of the track.
    if (!CanTakeInput() || x < rect.x || x >= rect.x + rect.width)
        return S_FALSE;
    const LONG length = TrackLength();
    if (length <= 0)
        return S_FALSE;
    const LONG trackStart = rect.y + values_.margin[0];
    const LONG markerTop = trackStart + TrackOffset(length, 1.0f - current_);
    const float fraction = 1.0f - static_cast<float>(y - trackStart) / static_cast<float>(length);
    // Above the marker the value rises by a step, or by less if the pointer is nearer. With step
    // 0.1 and a value of 0.5, a click at 0.58 gives 0.58 and one at 0.9 gives 0.6.
    if (y < markerTop) {
        if (y < trackStart)
            return S_FALSE;
        StepCurrent(std::min(values_.step, fraction - current_));
    } else if (y < markerTop + values_.markerHeight) {
        // Grabbing the marker records where the drag began, which PointerMove measures from. The
        // value has not changed, so nothing is notified.
        dragging_ = true;
        dragStartY_ = y;
        dragStartValue_ = current_;
        return S_OK;
    } else {
        // The lower limit is the margin's edge, not the track's end, since the marker's own height
        // lies below the track.
        if (y >= rect.y + rect.height - values_.margin[1])
            return S_FALSE;
        StepCurrent(-std::min(values_.step, current_ - fraction));
    }
    Notify(CTRLN_SliderPosChange);
    return S_OK;
}

HRESULT VSlider::PointerUp(LONG, LONG)
{
    if (!dragging_)
        return S_FALSE;
    dragging_ = false;
    return S_OK;
}

HRESULT VSlider::OnInput(LONG wheelDelta)
{
    if (!CanTakeInput() || !focused_)
        return S_FALSE;
    // Scaled in proportion to the wheel delta: 120 lowers the value by one step and -60 raises it
    // by half a step.
    StepCurrent(-static_cast<float>(wheelDelta) * values_.step / 120.0f);
    return S_OK;
}

HRESULT VSlider::DragOver(LONG, LONG, DWORD*, IControlInput**)
{
    return S_FALSE;
}

HRESULT VSlider::Drop(DWORD*, IControlInput**)
{
    return S_FALSE;
}

HRESULT VSlider::SetCurrent(float current, VARIANT_BOOL jump)
{
    // Stored without clamping; Draw limits what it shows.
    current_ = current;
    if (jump) {
        // A jump moves the drawn position as well, so a later eased move starts from here and not
        // from the old place.
        animationStart_ = displayed_ = current;
        values_.moveEffect.Stop();
    } else {
        // Read before the effect starts, so a change during an animation carries on from the
        // marker's drawn position.
        animationStart_ = displayed_;
        values_.moveEffect.Start();
    }
    return S_OK;
}

HRESULT VSlider::GetCurrent(float* current)
{
    if (!current)
        return E_POINTER;
    *current = current_;
    return S_OK;
}
