/*
 * Draws a horizontal track with two markers, one for the current value and one for the next value,
 * and turns keys and pointer input into moves of the next value. Steps go through StepNext to
 * SetNext, which notes where the marker was last drawn and starts the move effect; Draw then works
 * out the eased position and stores it for the following move. Input leaves the current value
 * alone: SetCurrent is what changes it, and it pulls the next value along. Positions are fractions
 * of the track, which is the control's width less its two margins.
 */
#include "LumaroControls/Slider.h"

#include "LumaroControls/ValueStep.h"

#include <algorithm>
#include <new>

namespace {

using V = SliderValues;

const PropertyTable kSliderRecords[] = {
    {L"image-back", ptImage, SKIN_FIELD(V, imageBack)},
    {L"image-shadow", ptImage, SKIN_FIELD(V, imageShadow)},
    {L"margin", ptPosition, SKIN_FIELD(V, margin)},
    {L"margin-marker", ptPosition, SKIN_FIELD(V, marginMarker)},
    {L"image-tick", ptImage, SKIN_FIELD(V, imageTick)},
    {L"tick-width", ptInteger, SKIN_FIELD(V, tickWidth)},
    {L"marker-nosel", ptImage, SKIN_FIELD(V, markerNosel)},
    {L"marker-focus", ptImage, SKIN_FIELD(V, markerFocus)},
    {L"marker-width", ptInteger, SKIN_FIELD(V, markerWidth)},
    {L"move-effect", ptEffect, SKIN_FIELD(V, moveEffect)},
    {L"step", ptFloat, SKIN_FIELD(V, step)},
};

const ChildPropertyTable kSliderTables[] = {
    {nullptr, kSliderRecords, SKIN_RECORD_COUNT(kSliderRecords), 0},
};

} // namespace

void FractionArray::Resize(LONG count)
{
    // The old values are dropped, not carried over, and the new ones start at 0. The count follows
    // the allocation, so a failed one leaves an empty array that Set and the drawing loops skip.
    values_.reset(count > 0 ? new (std::nothrow) float[count]() : nullptr);
    count_ = values_ ? count : 0;
}

void FractionArray::Set(LONG index, float value)
{
    if (index >= 0 && index < count_)
        values_[index] = value;
}

Slider::Slider() : SkinControl(kSliderTables, SKIN_RECORD_COUNT(kSliderTables), 1)
{}

// Ends a drag in progress; focus and both values stay as they are.
HRESULT Slider::ResetState()
{
    drag_.Release();
    return S_OK;
}

HRESULT Slider::Draw()
{
    if (!site_)
        return E_FAIL;
    DrawPass pass(site_.Get());
    if (!pass.CanDraw())
        return S_OK;
    if (pass.EffectsEnabled())
        layers_.Reset();
    // Kept in a member because SetNext takes it as the start of the next animation: a move made
    // while the marker is still gliding continues from where it was last drawn.
    displayedNext_ = ClampFraction(
        DrawnScrollPosition(site_.Get(), values_.moveEffect, animationStart_, next_, pass.EffectsEnabled(), 0));
    IEffectStack* layer = layers_[0];
    const ControlRect& rect = pass.Rect();
    const LONG length = rect.width - values_.margin[0] - values_.margin[1];
    const LONG trackStart = rect.x + values_.margin[0];
    pass.Image(values_.imageBack, values_.imageBack, rect, layer);
    // Without on/off values the shadow covers the whole control.
    if (onOff_.Count() == 0)
        pass.Image(values_.imageShadow, values_.imageShadow, rect, layer);
    // Values are read in pairs, start then end. An odd one left over is ignored: 5 values draw 2
    // segments.
    for (LONG index = 0; index + 1 < onOff_.Count(); index += 2) {
        // A segment from the track's start or to its end reaches the control's edge.
        LONG left = trackStart + TrackOffset(length, onOff_[index]);
        // With a control at x 100, 220 wide and with margins of 10, the track runs from 110 to
        // 310. A segment starting at 110 is widened to start at 100, and one ending at 310 to end
        // at 320.
        LONG right = trackStart + TrackOffset(length, onOff_[index + 1]);
        if (left == trackStart)
            left = rect.x;
        if (right == trackStart + length)
            right = rect.x + rect.width;
        // The image is laid out over the full control and clipped to the segment, so it is not
        // squeezed into the segment's width.
        pass.ImageClipped(values_.imageShadow, values_.imageShadow, rect, {left, rect.y, right - left, rect.height},
                          layer);
    }
    for (LONG index = 0; index < ticks_.Count(); ++index) {
        // Half the tick's width is taken off to centre the tick on its value.
        const LONG tickX = trackStart + TrackOffset(length, ticks_[index]) - values_.tickWidth / 2;
        pass.Image(values_.imageTick, values_.imageTick, {tickX, rect.y, values_.tickWidth, rect.height}, layer);
    }
    const auto marker = [&](float value) {
        // The marker is centred on its value: on a track of 200 with a marker 20 wide, 0.25 puts
        // its left edge at 50 - 10 = 40 from the track's start. At 0 it begins 10 before the
        // track, so the margins should leave room for half a marker.
        const float centre = static_cast<float>(length) * value - static_cast<float>(values_.markerWidth) / 2.0f;
        return ControlRect{trackStart + static_cast<LONG>(centre), rect.y + values_.marginMarker[0],
                           values_.markerWidth, rect.height - values_.marginMarker[0] - values_.marginMarker[1]};
    };
    // Clamped here because SetCurrent stores what it is given. The next marker is drawn second and
    // so covers this one where they meet.
    pass.Image(values_.markerNosel, values_.markerNosel, marker(ClampFraction(current_)), layer);
    pass.Image(values_.markerFocus, values_.markerFocus, marker(displayedNext_), layer);
    return S_OK;
}

LONG Slider::TrackLength()
{
    return Rect().width - values_.margin[0] - values_.margin[1];
}

void Slider::StepNext(float delta)
{
    // StepValue works on a copy. When it answers false, SetNext is not called and the move effect
    // does not restart.
    float next = next_;
    if (StepValue(next, delta))
        SetNext(next);
}

HRESULT Slider::Activate(LONG, LONG, LONG)
{
    if (!CanTakeInput())
        return S_FALSE;
    focused_ = true;
    // Taking focus this way discards an earlier next value. It is set directly, without SetNext,
    // so no move effect starts. Focus gained in PointerMove keeps the next value.
    next_ = current_;
    PlaySound(kFocusSound);
    return S_OK;
}

HRESULT Slider::GetCenter(LONG* x, LONG* y)
{
    return RectCenter(x, y);
}

HRESULT Slider::Deactivate()
{
    focused_ = false;
    return S_OK;
}

HRESULT Slider::Move(MoveDir direction)
{
    if (direction != mdirRight && direction != mdirLeft)
        return S_FALSE;
    // The notification follows even when the step changed nothing, and the key still counts as
    // handled.
    StepNext(direction == mdirRight ? values_.step : -values_.step);
    Notify(CTRLN_SliderPosChange);
    return S_OK;
}

HRESULT Slider::OnCommand(LONG)
{
    return E_NOTIMPL;
}

HRESULT Slider::OnKey(LONG)
{
    return E_NOTIMPL;
}

HRESULT Slider::Select(LONG, LONG more, LONG play)
{
    if (more || play)
        return S_FALSE;
    PlaySound(kSelectSound);
    return S_OK;
}

HRESULT Slider::PointerMoveOverlay(LONG, LONG)
{
    return S_FALSE;
}

HRESULT Slider::PointerMove(LONG x, LONG y)
{
    if (!CanTakeInput())
        return S_FALSE;
    // While dragging, the pointer may leave the control's rectangle: the bounds check below is not
    // reached.
    if (drag_.Dragging() && focused_) {
        // A skin whose insets fill the control has no track to drag along.
        drag_.MoveTo(x, TrackLength(), [this](float delta) {
            // Tells the drag whether the step took effect, since StepNext itself returns nothing.
            const float before = next_;
            StepNext(delta);
            return next_ != before;
        });
        Notify(CTRLN_SliderPosChange);
        return S_OK;
    }
    if (!Rect().Contains(x, y))
        return S_FALSE;
    if (!focused_) {
        focused_ = true;
        PlaySound(kFocusSound);
    }
    return S_OK;
}

HRESULT Slider::PointerDown(LONG x, LONG y)
{
    // Only the height is checked here; each branch below checks its own end of the track. The
    // marker can reach past the track, and the part outside must still be there to grab.
    const ControlRect rect = Rect();
    if (!CanTakeInput() || y < rect.y || y >= rect.y + rect.height)
        return S_FALSE;
    const LONG length = TrackLength();
    if (length <= 0)
        return S_FALSE;
    const LONG trackStart = rect.x + values_.margin[0];
    const LONG centre = trackStart + TrackOffset(length, next_);
    const LONG halfWidth = values_.markerWidth / 2;
    const float fraction = static_cast<float>(x - trackStart) / static_cast<float>(length);
    if (x < centre - halfWidth) {
        if (x < trackStart)
            return S_FALSE;
        // A click beside the marker moves it one step towards the pointer but not past it. With
        // step 0.1 and next 0.5, a click at 0.2 moves to 0.4, while one at 0.45 moves to 0.45.
        StepNext(-std::min(values_.step, next_ - fraction));
    } else if (x < centre + halfWidth) {
        // A press on the marker changes no value yet, so it returns before the notification.
        drag_.Start(x);
        return S_OK;
    } else {
        if (x >= trackStart + length)
            return S_FALSE;
        StepNext(std::min(values_.step, fraction - next_));
    }
    Notify(CTRLN_SliderPosChange);
    return S_OK;
}

HRESULT Slider::PointerUp(LONG, LONG)
{
    // Handled only if a drag was in progress.
    return drag_.Release() ? S_OK : S_FALSE;
}

HRESULT Slider::OnInput(LONG)
{
    return S_FALSE;
}

HRESULT Slider::DragOver(LONG, LONG, DWORD*, IControlInput**)
{
    return S_FALSE;
}

HRESULT Slider::Drop(DWORD*, IControlInput**)
{
    return S_FALSE;
}

HRESULT Slider::SetCurrent(float current)
{
    // All three are set together and the effect is stopped, so both markers jump to the value
    // without easing. A next value the user had chosen is lost.
    current_ = next_ = displayedNext_ = current;
    values_.moveEffect.Stop();
    return S_OK;
}

HRESULT Slider::GetCurrent(float* current)
{
    if (!current)
        return E_POINTER;
    *current = current_;
    return S_OK;
}

HRESULT Slider::SetNext(float next)
{
    // Must be taken before the effect starts: it is the drawn position, not the old target, that
    // the easing leaves from.
    animationStart_ = displayedNext_;
    next_ = next;
    values_.moveEffect.Start();
    return S_OK;
}

HRESULT Slider::GetNext(float* next)
{
    if (!next)
        return E_POINTER;
    *next = next_;
    return S_OK;
}

HRESULT Slider::Position(float value, LONG* position)
{
    // The result is in the same coordinates as the control's rectangle, with the left margin
    // included.
    if (!position)
        return E_POINTER;
    *position = Rect().x + TrackOffset(TrackLength(), value);
    return S_OK;
}

HRESULT Slider::GetCurrentPos(LONG* position)
{
    return Position(current_, position);
}

HRESULT Slider::GetNextPos(LONG* position)
{
    return Position(next_, position);
}

HRESULT Slider::SetOnOffCount(LONG count)
{
    // Resizing clears the values, so script sets the count first and the values after it. S_OK
    // comes back even if the array could not be allocated.
    onOff_.Resize(count);
    return S_OK;
}

HRESULT Slider::SetOnOffValue(LONG index, float value)
{
    onOff_.Set(index, value);
    return S_OK;
}

HRESULT Slider::SetTickCount(LONG count)
{
    ticks_.Resize(count);
    return S_OK;
}

HRESULT Slider::SetTickValue(LONG index, float value)
{
    ticks_.Set(index, value);
    return S_OK;
}
