/*
 * A focusable skin button that shows a picture, an icon and a label in one of four looks. The base
 * class is given the property tables for values_, Attach takes the label and finds the buddies,
 * and the input methods then change the focus and press flags that Draw reads to pick the look.
 * TakeFocus and Deactivate are a pair: each starts a transition, slides the label, and adds or
 * drops a reference on the buddies. A press does not run the skin's action, which waits for a call
 * to RunAction.
 */
#include "LumaroControls/Button.h"

namespace {

using V = ButtonValues;

// The last record has no attribute name; its value lands in text, which Attach uses as the label.
const PropertyTable kButtonRecords[] = {
    {L"image-disabled", ptImage, SKIN_FIELD(V, imageDisabled)},
    {L"image-nosel", ptImage, SKIN_FIELD(V, imageNosel)},
    {L"image-focus", ptImage, SKIN_FIELD(V, imageFocus)},
    {L"image-pressed", ptImage, SKIN_FIELD(V, imagePressed)},
    {L"font-disabled", ptFont, SKIN_FIELD(V, fontDisabled)},
    {L"font-nosel", ptFont, SKIN_FIELD(V, fontNosel)},
    {L"font-focus", ptFont, SKIN_FIELD(V, fontFocus)},
    {L"font-pressed", ptFont, SKIN_FIELD(V, fontPressed)},
    {L"margin-text", ptMargin, SKIN_FIELD(V, marginText)},
    {L"margin-icon", ptMargin, SKIN_FIELD(V, marginIcon)},
    {L"icon-disabled", ptIcon, SKIN_FIELD(V, iconDisabled)},
    {L"icon-nosel", ptIcon, SKIN_FIELD(V, iconNosel)},
    {L"icon-focus", ptIcon, SKIN_FIELD(V, iconFocus)},
    {L"icon-pressed", ptIcon, SKIN_FIELD(V, iconPressed)},
    {L"action", ptString, SKIN_FIELD(V, action)},
    {L"cloaked", ptBoolean, SKIN_FIELD(V, cloaked)},
    {L"buddies", ptString, SKIN_FIELD(V, buddies)},
    {L"sliding-start", ptInteger, SKIN_FIELD(V, slidingStart)},
    {L"sliding-stop", ptInteger, SKIN_FIELD(V, slidingStop)},
    {L"sliding-step", ptInteger, SKIN_FIELD(V, slidingStep)},
    {L"focus-in-effect", ptEffect, SKIN_FIELD(V, focusInEffect)},
    {L"focus-out-effect", ptEffect, SKIN_FIELD(V, focusOutEffect)},
    {L"pressed-effect", ptEffect, SKIN_FIELD(V, pressedEffect)},
    {nullptr, ptString, SKIN_FIELD(V, text)},
};

const ChildPropertyTable kButtonTables[] = {
    {nullptr, kButtonRecords, SKIN_RECORD_COUNT(kButtonRecords), 0},
};

} // namespace

Button::Button() : SkinControl(kButtonTables, SKIN_RECORD_COUNT(kButtonTables), 2)
{
    label_.Assign(L"");
}

HRESULT Button::Attach()
{
    SkinControl::Attach();
    label_.Assign(values_.text.Get());
    buddies_.Find(site_.Get(), values_.buddies.Get());
    return S_OK;
}

HRESULT Button::Detach()
{
    // Buddies are controls of the same page: held past here, the page never frees.
    buddies_.Clear();
    labelText_.Release();
    return SkinControl::Detach();
}

HRESULT Button::ReleaseResources()
{
    labelText_.Release();
    return S_OK;
}

HRESULT Button::ResetState()
{
    pressedPending_ = false;
    return S_OK;
}

HRESULT Button::Draw()
{
    if (!site_)
        return E_FAIL;
    // A cloaked button is drawn only while it has the focus or is held by a buddy reference;
    // staying hidden still counts as success.
    if (values_.cloaked && !focused_ && !buddyCount_.IsHeld())
        return S_OK;
    DrawPass pass(site_.Get());
    if (!pass.CanDraw())
        return S_OK;
    if (pass.EffectsEnabled()) {
        // With effects the pressed look is the pressed effect's alone.
        pressedPending_ = false;
        // Rebuilt at each draw with effects, since the transition's effect may have changed. The
        // picture is drawn with layer 0, the icon and label with layer 1.
        layers_.Reset();
        layers_.AddEffect(0, transition_.Effect());
    }
    // The three lists share one order, nosel, focus, pressed, disabled, because the same now and
    // before index each of them.
    const LookHandles images{&values_.imageNosel, &values_.imageFocus, &values_.imagePressed, &values_.imageDisabled};
    const LookHandles icons{&values_.iconNosel, &values_.iconFocus, &values_.iconPressed, &values_.iconDisabled};
    const LookHandles fonts{&values_.fontNosel, &values_.fontFocus, &values_.fontPressed, &values_.fontDisabled};
    const LookState now = pass.ChooseLook(pressedPending_ || pointerDown_, focused_);
    const LookState before = LeavingLook(now, transition_, pass.EffectsEnabled());
    const ControlRect& rect = pass.Rect();
    pass.Image(images[now], images[before], rect, layers_[0]);
    pass.Icon(icons[now], icons[before], rect, values_.marginIcon, true, layers_[1]);
    labelText_.Draw(pass, label_.Get(), fonts[now], fonts[before], rect, values_.marginText, layers_[1]);
    return S_OK;
}

HRESULT Button::OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh)
{
    bool changed = false;
    // Ends the press that Select began, which has no pointer release to end it; without effects
    // the pressed look thus lasts until the next tick.
    if (pressedPending_) {
        pressedPending_ = false;
        changed = true;
    }
    if (labelText_.Tick(elapsedMilliseconds))
        changed = true;
    // Set but not cleared, so a request already in the flag is kept.
    if (changed && refresh)
        *refresh = TRUE;
    return S_OK;
}

HRESULT Button::RunAction()
{
    if (!site_ || !values_.action.Get() || !*values_.action.Get())
        return S_OK;
    // Runs a copy, so that the text stays valid even if the action changes or frees the button's
    // values.
    const Bstr action(values_.action.Get());
    return site_->RunAction(action.Get(), static_cast<ILumaroButton*>(this));
}

void Button::StartTransition(SkinEffect& effect, TransitionKind kind)
{
    transition_.Start(effect, kind, {&values_.focusInEffect, &values_.focusOutEffect, &values_.pressedEffect});
}

void Button::TakeFocus()
{
    focused_ = true;
    StartTransition(values_.focusInEffect, kFocusInTransition);
    buddies_.AddRefAll(true);
    PlaySound(kFocusSound);
    labelText_.Slide(true, values_.slidingStart, values_.slidingStop, values_.slidingStep);
}

HRESULT Button::Activate(LONG, LONG, LONG)
{
    pressedPending_ = false;
    if (!CanTakeInput())
        return S_FALSE;
    TakeFocus();
    return S_OK;
}

HRESULT Button::GetCenter(LONG* x, LONG* y)
{
    return RectCenter(x, y);
}

HRESULT Button::Deactivate()
{
    // The press flags go with the focus, so a pointer released later is not taken as a click.
    focused_ = false;
    pointerDown_ = false;
    pressedPending_ = false;
    StartTransition(values_.focusOutEffect, kFocusOutTransition);
    buddies_.AddRefAll(false);
    labelText_.Slide(false, values_.slidingStart, values_.slidingStop, values_.slidingStep);
    return S_OK;
}

HRESULT Button::Move(MoveDir)
{
    return S_FALSE;
}

HRESULT Button::OnCommand(LONG)
{
    return E_NOTIMPL;
}

HRESULT Button::OnKey(LONG)
{
    return E_NOTIMPL;
}

HRESULT Button::Select(LONG, LONG more, LONG play)
{
    if (more || play)
        return S_FALSE;
    pressedPending_ = true;
    StartTransition(values_.pressedEffect, kPressedTransition);
    PlaySound(kSelectSound);
    return S_OK;
}

HRESULT Button::PointerMoveOverlay(LONG, LONG)
{
    return S_FALSE;
}

HRESULT Button::PointerMove(LONG x, LONG y)
{
    if (!CanTakeInput() || !Rect().Contains(x, y))
        return S_FALSE;
    // Only the first move onto the button takes the focus; repeating it would restart the
    // transition and sound and add another buddy reference at every move.
    if (!focused_)
        TakeFocus();
    return S_OK;
}

HRESULT Button::PointerDown(LONG x, LONG y)
{
    if (!CanTakeInput() || !focused_ || !Rect().Contains(x, y))
        return S_FALSE;
    pointerDown_ = true;
    return S_OK;
}

HRESULT Button::PointerUp(LONG x, LONG y)
{
    if (!CanTakeInput() || !pointerDown_)
        return S_FALSE;
    // Cleared before the position is tested, so a release outside ends the press too: down inside
    // and up outside gives S_FALSE.
    pointerDown_ = false;
    return focused_ && Rect().Contains(x, y) ? S_OK : S_FALSE;
}

HRESULT Button::OnInput(LONG)
{
    return S_FALSE;
}

HRESULT Button::DragOver(LONG, LONG, DWORD*, IControlInput**)
{
    return S_FALSE;
}

HRESULT Button::Drop(DWORD*, IControlInput**)
{
    return S_FALSE;
}

HRESULT Button::AddBuddyRef(LONG add)
{
    // A focused or uncloaked button is drawn whatever the count, so only a cloaked one without
    // focus starts an effect: 1 when held, 0 when not.
    if (buddyCount_.Add(add != 0) && !focused_ && values_.cloaked && site_)
        site_->StartEffect(buddyCount_.IsHeld() ? 1 : 0, nullptr);
    return S_OK;
}

HRESULT Button::SetText(BSTR text)
{
    label_.Assign(text ? text : L"");
    return S_OK;
}

HRESULT Button::GetText(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = SysAllocString(label_.Get() ? label_.Get() : L"");
    return *text ? S_OK : E_OUTOFMEMORY;
}

// The other button does not take over this one's action, and its label changes only at its next
// Attach, which reads the copied text.
void Button::CopyValuesTo(Button& other)
{
    other.values_ = values_;
    other.values_.action.Assign(L"");
}
