/*
 * Shows a fraction as a row of stars in half-star steps and lets the pointer change it. A pointer
 * move into the rectangle takes the focus; a press and the moves of a drag go through StepChanges
 * and Step, which keep the old value in previous_ and start the tick-change effect, as SetRating
 * does. Draw turns the new and old values into counts of half stars and compares them star by
 * star. GetRating rounds only its answer, so rating_ keeps the value as set.
 */
#include "LumaroControls/Rating.h"

#include "LumaroControls/ValueStep.h"

#include <cmath>

namespace {

using V = RatingValues;

// Each entry ties a skin attribute to a field of RatingValues, and its type must suit that field:
// ptInteger goes with a LONG, ptString with a SkinText.
const PropertyTable kRatingRecords[] = {
    {L"image-back", ptImage, SKIN_FIELD(V, imageBack)},
    {L"image-half-nosel", ptImage, SKIN_FIELD(V, imageHalfNosel)},
    {L"image-on-nosel", ptImage, SKIN_FIELD(V, imageOnNosel)},
    {L"image-half-focus", ptImage, SKIN_FIELD(V, imageHalfFocus)},
    {L"image-on-focus", ptImage, SKIN_FIELD(V, imageOnFocus)},
    {L"count", ptInteger, SKIN_FIELD(V, count)},
    {L"spacing", ptInteger, SKIN_FIELD(V, spacing)},
    {L"buddies", ptString, SKIN_FIELD(V, buddies)},
    {L"tick-change-effect", ptEffect, SKIN_FIELD(V, tickChangeEffect)},
    {L"focus-in-effect", ptEffect, SKIN_FIELD(V, focusInEffect)},
    {L"focus-out-effect", ptEffect, SKIN_FIELD(V, focusOutEffect)},
};

const ChildPropertyTable kRatingTables[] = {
    {nullptr, kRatingRecords, SKIN_RECORD_COUNT(kRatingRecords), 0},
};

// What a star shows: nothing, a half or a whole star, by the half stars lit.
enum class StarShown { None, Half, Full };

// Star n covers the half stars 2n and 2n + 1. With 7 halves lit, stars 0 to 2 are full (for star
// 2, 5 is below 7), star 3 is half (6 is below 7, but 7 is not) and star 4 shows nothing.
StarShown ShownFor(LONG star, LONG halvesLit)
{
    if (2 * star + 1 < halvesLit)
        return StarShown::Full;
    return 2 * star < halvesLit ? StarShown::Half : StarShown::None;
}

} // namespace

// Asks for two layers: Draw puts the stars that stay the same on 0 and those that change on 1.
Rating::Rating() : SkinControl(kRatingTables, SKIN_RECORD_COUNT(kRatingTables), 2)
{}

HRESULT Rating::Attach()
{
    SkinControl::Attach();
    buddies_.Find(site_.Get(), values_.buddies.Get());
    return S_OK;
}

HRESULT Rating::Detach()
{
    buddies_.Clear();
    return SkinControl::Detach();
}

HRESULT Rating::ResetState()
{
    drag_.Release();
    return S_OK;
}

HRESULT Rating::Draw()
{
    if (!site_)
        return E_FAIL;
    DrawPass pass(site_.Get());
    const ControlRect& rect = pass.Rect();
    const LONG count = values_.count;
    if (!pass.CanDraw() || count <= 0)
        return S_OK;
    // The gaps come off first and the division drops the remainder: a width of 110 with 5 stars
    // and spacing 2 gives (110 - 8) / 5 = 20, leaving 2 unused at the right.
    const LONG starWidth = (rect.width - (count - 1) * values_.spacing) / count;
    if (starWidth <= 0)
        return S_OK;
    // Stays equal to rating_ unless effects are on and a tick change is running, so otherwise no
    // star counts as changed.
    float from = rating_;
    if (pass.EffectsEnabled()) {
        layers_.Reset();
        layers_.AddEffect(0, transition_.Effect());
        layers_.AddEffect(1, &values_.tickChangeEffect);
        if (values_.tickChangeEffect.IsRunning())
            from = previous_;
    }
    const LookState look = focused_ || buddyCount_.IsHeld() ? LookState::Focused : LookState::Normal;
    const LookState leaving = LeavingLook(look, transition_, pass.EffectsEnabled());
    // Stands for an unlit star. It is a named local because the lambda returns references, which
    // must stay valid until the image is drawn.
    const SkinHandle none;
    const auto image = [&](StarShown shown, LookState in) -> const SkinHandle& {
        const bool focus = in == LookState::Focused;
        if (shown == StarShown::Full)
            return focus ? values_.imageOnFocus : values_.imageOnNosel;
        if (shown == StarShown::Half)
            return focus ? values_.imageHalfFocus : values_.imageHalfNosel;
        return none;
    };
    const LONG halvesNow = HalfStarsLit(rating_);
    const LONG halvesBefore = HalfStarsLit(from);
    for (LONG star = 0; star < count; ++star) {
        const ControlRect at{rect.x + star * (starWidth + values_.spacing), rect.y, starWidth, rect.height};
        pass.Image(values_.imageBack, values_.imageBack, at, layers_[0]);
        const StarShown now = ShownFor(star, halvesNow);
        const StarShown before = ShownFor(star, halvesBefore);
        // Only the stars that change go on the tick-change layer.
        if (now == before)
            pass.Image(image(now, look), image(now, leaving), at, layers_[0]);
        else
            pass.Image(image(now, look), image(before, look), at, layers_[1]);
    }
    return S_OK;
}

LONG Rating::HalfStarsLit(float rating) const
{
    return RoundHalfEven(2.0f * static_cast<float>(values_.count) * rating);
}

bool Rating::StepChanges(float delta)
{
    const float before = rating_;
    Step(delta);
    return rating_ != before;
}

// Works on a copy, so when StepValue answers false the rating, previous_ and the effect are left
// alone.
void Rating::Step(float delta)
{
    float value = rating_;
    if (!StepValue(value, delta))
        return;
    previous_ = rating_;
    rating_ = value;
    values_.tickChangeEffect.Start();
}

HRESULT Rating::Activate(LONG, LONG, LONG)
{
    return S_FALSE;
}

HRESULT Rating::GetCenter(LONG* x, LONG* y)
{
    return RectCenter(x, y);
}

HRESULT Rating::Deactivate()
{
    focused_ = false;
    transition_.Start(values_.focusOutEffect, kFocusOutTransition, {&values_.focusInEffect, &values_.focusOutEffect});
    buddies_.AddRefAll(false);
    return S_OK;
}

HRESULT Rating::Move(MoveDir)
{
    return S_FALSE;
}

HRESULT Rating::OnCommand(LONG)
{
    return E_NOTIMPL;
}

HRESULT Rating::OnKey(LONG)
{
    return E_NOTIMPL;
}

HRESULT Rating::Select(LONG, LONG, LONG)
{
    return S_FALSE;
}

HRESULT Rating::PointerMoveOverlay(LONG, LONG)
{
    return S_FALSE;
}

HRESULT Rating::PointerMove(LONG x, LONG y)
{
    if (!CanTakeInput())
        return S_FALSE;
    const ControlRect rect = Rect();
    // Comes before the rectangle test, so a drag goes on when the pointer leaves the stars. Each
    // such move notifies the page, even if the rating stays the same.
    if (drag_.Dragging() && focused_) {
        drag_.MoveTo(x, rect.width, [this](float delta) { return StepChanges(delta); });
        Notify(CTRLN_RatingChange);
        return S_OK;
    }
    if (!rect.Contains(x, y))
        return S_FALSE;
    // Makes the effect, the sound and the call to the buddies happen once on taking the focus, not
    // on each move.
    if (!focused_) {
        focused_ = true;
        transition_.Start(values_.focusInEffect, kFocusInTransition, {&values_.focusInEffect, &values_.focusOutEffect});
        buddies_.AddRefAll(true);
        PlaySound(kFocusSound);
    }
    return S_OK;
}

HRESULT Rating::PointerDown(LONG x, LONG y)
{
    const ControlRect rect = Rect();
    if (!CanTakeInput() || !rect.Contains(x, y))
        return S_FALSE;
    drag_.Press(x, rect, rating_, [this](float delta) { return StepChanges(delta); });
    Notify(CTRLN_RatingChange);
    return S_OK;
}

HRESULT Rating::PointerUp(LONG, LONG)
{
    return drag_.Release() ? S_OK : S_FALSE;
}

HRESULT Rating::OnInput(LONG)
{
    return S_FALSE;
}

HRESULT Rating::DragOver(LONG, LONG, DWORD*, IControlInput**)
{
    return S_FALSE;
}

HRESULT Rating::Drop(DWORD*, IControlInput**)
{
    return S_FALSE;
}

HRESULT Rating::AddBuddyRef(LONG add)
{
    buddyCount_.Add(add != 0);
    return S_OK;
}

HRESULT Rating::SetRating(float rating)
{
    previous_ = rating_;
    rating_ = rating;
    values_.tickChangeEffect.Start();
    return S_OK;
}

HRESULT Rating::GetRating(float* rating)
{
    if (!rating)
        return E_POINTER;
    if (values_.count == 0) {
        *rating = rating_;
        return S_OK;
    }
    // Rounds to the nearest half star with ties going up: with 5 stars, 0.33 becomes floor(3.3 +
    // 0.5) / 10 = 0.3. A count of 0 has returned above, as it would divide by zero here.
    const float halves = static_cast<float>(values_.count) * 2.0f;
    *rating = std::floor(halves * rating_ + 0.5f) / halves;
    return S_OK;
}
