/*
 * Lights the first bars of a row in proportion to a value and lets the pointer drag that value.
 * The child methods fill bars_, whose order is the order drawn from left to right. Step and an
 * eased SetCurrent both leave the old value in previous_ and start the tick-change effect; Draw
 * works out the lit bars for both values and blends those that differ on a layer of their own. A
 * pointer move into the rectangle takes the focus and Deactivate gives it up, and the buddies are
 * told both times.
 */
#include "LumaroControls/Scale.h"

#include "LumaroControls/ValueStep.h"

#include <cwchar>
#include <iterator>

namespace {

using V = ScaleValues;

const PropertyTable kScaleRecords[] = {
    {L"image-on", ptImage, SKIN_FIELD(V, imageOn)},
    {L"image-on-focus", ptImage, SKIN_FIELD(V, imageOnFocus)},
    {L"image-off", ptImage, SKIN_FIELD(V, imageOff)},
    {L"spacing", ptInteger, SKIN_FIELD(V, spacing)},
    {L"buddies", ptString, SKIN_FIELD(V, buddies)},
    {L"tick-change-effect", ptEffect, SKIN_FIELD(V, tickChangeEffect)},
    {L"focus-in-effect", ptEffect, SKIN_FIELD(V, focusInEffect)},
    {L"focus-out-effect", ptEffect, SKIN_FIELD(V, focusOutEffect)},
};

// These fields belong to ScaleBar, not ScaleValues, so they go with the item pointers that
// AddChild and FindChild hand out. Draw reads size[0] as the width and size[1] as the height.
const PropertyTable kBarRecords[] = {
    {L"top", ptInteger, SKIN_FIELD(ScaleBar, top)},
    {L"size", ptPosition, SKIN_FIELD(ScaleBar, size)},
};

constexpr wchar_t kBarElement[] = L"bar";

const ChildPropertyTable kScaleTables[] = {
    {nullptr, kScaleRecords, SKIN_RECORD_COUNT(kScaleRecords), 0},
    {kBarElement, kBarRecords, SKIN_RECORD_COUNT(kBarRecords), 1},
};

// The match is exact, including case, and a null name is not a bar.
bool IsBar(BSTR childName)
{
    return childName && std::wcscmp(childName, kBarElement) == 0;
}

} // namespace

Scale::Scale() : SkinControl(kScaleTables, SKIN_RECORD_COUNT(kScaleTables), 2)
{}

HRESULT Scale::Attach()
{
    SkinControl::Attach();
    buddies_.Find(site_.Get(), values_.buddies.Get());
    return S_OK;
}

HRESULT Scale::Detach()
{
    buddies_.Clear();
    return SkinControl::Detach();
}

HRESULT Scale::ResetState()
{
    drag_.Release();
    return S_OK;
}

HRESULT Scale::Draw()
{
    if (!site_)
        return E_FAIL;
    DrawPass pass(site_.Get());
    if (!pass.CanDraw())
        return S_OK;
    // Stays equal to current_ unless effects are on and a tick change is running, so otherwise no
    // bar counts as changed.
    float from = current_;
    if (pass.EffectsEnabled()) {
        layers_.Reset();
        layers_.AddEffect(0, transition_.Effect());
        layers_.AddEffect(1, &values_.tickChangeEffect);
        if (values_.tickChangeEffect.IsRunning())
            from = previous_;
    }
    const LONG onNow = BarsOn(current_);
    const LONG onBefore = BarsOn(from);
    const LookHandles lit{&values_.imageOn, &values_.imageOnFocus, &values_.imageOn, &values_.imageOn};
    const LookState look = focused_ || buddyCount_.IsHeld() ? LookState::Focused : LookState::Normal;
    const LookState leaving = LeavingLook(look, transition_, pass.EffectsEnabled());
    const ControlRect& rect = pass.Rect();
    // Bars are placed by their own widths, not by the control's: widths 4, 6 and 5 with spacing 2
    // start 0, 6 and 14 from the left edge.
    LONG x = rect.x;
    for (LONG index = 0; index < static_cast<LONG>(bars_.size()); ++index) {
        const ScaleBar& bar = bars_[static_cast<size_t>(index)];
        const ControlRect at{x, rect.y + bar.top, bar.size[0], bar.size[1]};
        x += bar.size[0] + values_.spacing;
        // Both refer to the skin's own handles, so comparing addresses below tells a lit bar from
        // an unlit one even if the skin gives both the same picture.
        const SkinHandle& now = index < onNow ? lit[look] : values_.imageOff;
        const SkinHandle& before = index < onBefore ? lit[look] : values_.imageOff;
        // Only the bars that change go on the tick-change layer.
        if (&now != &before)
            pass.Image(now, before, at, layers_[1]);
        else
            pass.Image(now, index < onNow ? lit[leaving] : now, at, layers_[0]);
    }
    return S_OK;
}

// With 10 bars, 0.25 gives 2.5 and lights 2, while 0.75 gives 7.5 and lights 8. The value is not
// clamped, so the result can be negative or exceed the number of bars; Draw only compares indexes
// with it, and then lights none or all.
LONG Scale::BarsOn(float value) const
{
    return RoundHalfEven(static_cast<float>(bars_.size()) * value);
}

bool Scale::StepChanges(float delta)
{
    const float before = current_;
    Step(delta);
    return current_ != before;
}

// Works on a copy, so when StepValue answers false the value, previous_ and the effect are left
// alone.
void Scale::Step(float delta)
{
    float value = current_;
    if (!StepValue(value, delta))
        return;
    previous_ = current_;
    current_ = value;
    values_.tickChangeEffect.Start();
}

HRESULT Scale::Activate(LONG, LONG, LONG)
{
    return S_FALSE;
}

HRESULT Scale::GetCenter(LONG* x, LONG* y)
{
    return RectCenter(x, y);
}

HRESULT Scale::Deactivate()
{
    focused_ = false;
    transition_.Start(values_.focusOutEffect, kFocusOutTransition, {&values_.focusInEffect, &values_.focusOutEffect});
    buddies_.AddRefAll(false);
    return S_OK;
}

HRESULT Scale::Move(MoveDir)
{
    return S_FALSE;
}

HRESULT Scale::OnCommand(LONG)
{
    return E_NOTIMPL;
}

HRESULT Scale::OnKey(LONG)
{
    return E_NOTIMPL;
}

HRESULT Scale::Select(LONG, LONG more, LONG play)
{
    // Only a plain select is taken, and all it does is play the sound; the value stays.
    if (more || play)
        return S_FALSE;
    PlaySound(kSelectSound);
    return S_OK;
}

HRESULT Scale::PointerMoveOverlay(LONG, LONG)
{
    return S_FALSE;
}

HRESULT Scale::PointerMove(LONG x, LONG y)
{
    if (!CanTakeInput())
        return S_FALSE;
    const ControlRect rect = Rect();
    // Tested before the rectangle, so a drag goes on outside it. The distance is measured against
    // the control's width, whatever width the bars take up.
    if (drag_.Dragging() && focused_) {
        drag_.MoveTo(x, rect.width, [this](float delta) { return StepChanges(delta); });
        Notify(CTRLN_ScalePosChange);
        return S_OK;
    }
    if (!rect.Contains(x, y))
        return S_FALSE;
    if (!focused_) {
        focused_ = true;
        transition_.Start(values_.focusInEffect, kFocusInTransition, {&values_.focusInEffect, &values_.focusOutEffect});
        buddies_.AddRefAll(true);
        PlaySound(kFocusSound);
    }
    return S_OK;
}

HRESULT Scale::PointerDown(LONG x, LONG y)
{
    const ControlRect rect = Rect();
    if (!CanTakeInput() || !rect.Contains(x, y))
        return S_FALSE;
    // The press does not take the focus itself; PointerMove follows the drag only while focused_
    // is set.
    drag_.Press(x, rect, current_, [this](float delta) { return StepChanges(delta); });
    Notify(CTRLN_ScalePosChange);
    return S_OK;
}

HRESULT Scale::PointerUp(LONG, LONG)
{
    return drag_.Release() ? S_OK : S_FALSE;
}

HRESULT Scale::OnInput(LONG)
{
    return S_FALSE;
}

HRESULT Scale::DragOver(LONG, LONG, DWORD*, IControlInput**)
{
    return S_FALSE;
}

HRESULT Scale::Drop(DWORD*, IControlInput**)
{
    return S_FALSE;
}

// Answers the end for another child name or a null or empty id. When several bars share an id, the
// first one is found.
std::vector<ScaleBar>::iterator Scale::FindBar(BSTR childName, BSTR id)
{
    if (!IsBar(childName) || !id || !*id)
        return bars_.end();
    for (auto bar = bars_.begin(); bar != bars_.end(); ++bar)
        if (std::wcscmp(bar->id.Get(), id) == 0)
            return bar;
    return bars_.end();
}

HRESULT Scale::AddChild(BSTR childName, BSTR id, void** item)
{
    if (!item)
        return E_POINTER;
    *item = nullptr;
    if (!IsBar(childName))
        return E_INVALIDARG;
    // The item handed out points into bars_, so it is good only until bars are next added, removed
    // or moved. A null id is stored as an empty one.
    ScaleBar& bar = bars_.emplace_back();
    bar.id.Assign(id ? id : L"");
    *item = &bar;
    return S_OK;
}

HRESULT Scale::FindChild(BSTR childName, BSTR id, void** item)
{
    if (!item)
        return E_POINTER;
    const auto bar = FindBar(childName, id);
    *item = bar == bars_.end() ? nullptr : &*bar;
    return S_OK;
}

HRESULT Scale::RemoveChild(BSTR childName, BSTR id)
{
    const auto bar = FindBar(childName, id);
    if (bar == bars_.end())
        return S_FALSE;
    bars_.erase(bar);
    return S_OK;
}

HRESULT Scale::MoveChild(BSTR childName, BSTR id, BSTR otherId, BOOL before)
{
    auto bar = FindBar(childName, id);
    // Both ids are looked up before anything changes, so an unknown one leaves the row as it was.
    if (bar == bars_.end() || FindBar(childName, otherId) == bars_.end())
        return S_FALSE;
    // Copied out before the erase destroys it. The other bar is then looked up again, because
    // erasing from a vector invalidates the iterators from that place on. Moving a behind c in a,
    // b, c gives b, c, a.
    ScaleBar moved = *bar;
    bars_.erase(bar);
    auto other = FindBar(childName, otherId);
    bars_.insert(before ? other : std::next(other), moved);
    return S_OK;
}

// Hands out the vector's own storage, not a copy, with itemSize as the distance from one bar to
// the next. With no bars the pointer is null and the count 0.
HRESULT Scale::GetChildArray(BSTR childName, LONG* count, void** first, LONG* itemSize)
{
    if (!count || !first || !itemSize)
        return E_POINTER;
    if (!IsBar(childName))
        return E_INVALIDARG;
    *count = static_cast<LONG>(bars_.size());
    *first = bars_.empty() ? nullptr : bars_.data();
    *itemSize = sizeof(ScaleBar);
    return S_OK;
}

HRESULT Scale::AddBuddyRef(LONG add)
{
    buddyCount_.Add(add != 0);
    return S_OK;
}

HRESULT Scale::SetCurrent(float current, VARIANT_BOOL jump)
{
    if (jump) {
        // With both values equal and the effect stopped, the next Draw has no old state to blend
        // from.
        previous_ = current_ = current;
        values_.tickChangeEffect.Stop();
    } else {
        previous_ = current_;
        current_ = current;
        values_.tickChangeEffect.Start();
    }
    return S_OK;
}

HRESULT Scale::GetCurrent(float* current)
{
    if (!current)
        return E_POINTER;
    *current = current_;
    return S_OK;
}

// The bars live outside values_, so the base's copy would leave them out. The value, focus and
// buddies are not copied: a clone starts at 0 and unfocused.
void Scale::CopyValuesTo(Scale& other)
{
    other.values_ = values_;
    other.bars_ = bars_;
}
