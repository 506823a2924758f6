/*
 * Draws a state box with its mark and label, and handles focus, presses and toggling. Input
 * methods set flags and start a transition; Draw derives the look to show and the look being left
 * from those flags and that transition. The on/off state is one word shared by Select, the value
 * interface and the script properties, and it counts as on whenever it is not 0. A press by Select
 * is shown through a pending flag, which either a draw with effects or the next timer call clears.
 */
#include "LumaroControls/StateButton.h"

namespace {

using V = StateButtonValues;

// The record without a name fills the label text.
const PropertyTable kStateButtonRecords[] = {
    {L"image-disabled", ptImage, SKIN_FIELD(V, imageDisabled)},
    {L"image-nosel", ptImage, SKIN_FIELD(V, imageNosel)},
    {L"image-focus", ptImage, SKIN_FIELD(V, imageFocus)},
    {L"image-pressed", ptImage, SKIN_FIELD(V, imagePressed)},
    {L"image-mark", ptImage, SKIN_FIELD(V, imageMark)},
    {L"font-disabled", ptFont, SKIN_FIELD(V, fontDisabled)},
    {L"font-nosel", ptFont, SKIN_FIELD(V, fontNosel)},
    {L"font-focus", ptFont, SKIN_FIELD(V, fontFocus)},
    {L"font-pressed", ptFont, SKIN_FIELD(V, fontPressed)},
    {L"margin-text", ptMargin, SKIN_FIELD(V, marginText)},
    {L"width-state", ptInteger, SKIN_FIELD(V, widthState)},
    {L"autostate", ptBoolean, SKIN_FIELD(V, autostate)},
    {L"action", ptString, SKIN_FIELD(V, action)},
    {L"focus-in-effect", ptEffect, SKIN_FIELD(V, focusInEffect)},
    {L"focus-out-effect", ptEffect, SKIN_FIELD(V, focusOutEffect)},
    {L"pressed-effect", ptEffect, SKIN_FIELD(V, pressedEffect)},
    {nullptr, ptString, SKIN_FIELD(V, text)},
};

const ChildPropertyTable kStateButtonTables[] = {
    {nullptr, kStateButtonRecords, SKIN_RECORD_COUNT(kStateButtonRecords), 0},
};

} // namespace

StateButton::StateButton() : SkinControl(kStateButtonTables, SKIN_RECORD_COUNT(kStateButtonTables), 2)
{}

HRESULT StateButton::Detach()
{
    labelText_.Release();
    return SkinControl::Detach();
}

HRESULT StateButton::ReleaseResources()
{
    labelText_.Release();
    return S_OK;
}

HRESULT StateButton::ResetState()
{
    // Focus, a held pointer and the on/off state are kept.
    pressedPending_ = false;
    return S_OK;
}

HRESULT StateButton::Draw()
{
    if (!site_)
        return E_FAIL;
    DrawPass pass(site_.Get());
    if (!pass.CanDraw())
        return S_OK;
    if (pass.EffectsEnabled()) {
        // With effects the pressed look is the pressed effect's alone.
        pressedPending_ = false;
        layers_.Reset();
        // The transition's effect is added to layer 0, which carries the box; the mark and the
        // label are drawn on layer 1.
        layers_.AddEffect(0, transition_.Effect());
    }
    // The order here is normal, focused, pressed, disabled. It differs from the records and the
    // value block, which begin with disabled, so a handle put in the wrong place shows the wrong
    // look.
    const LookHandles images{&values_.imageNosel, &values_.imageFocus, &values_.imagePressed, &values_.imageDisabled};
    const LookHandles fonts{&values_.fontNosel, &values_.fontFocus, &values_.fontPressed, &values_.fontDisabled};
    // A select not yet cleared and a pointer held down both ask for the pressed look.
    const LookState now = pass.ChooseLook(pressedPending_ || pointerDown_, focused_);
    const LookState before = LeavingLook(now, transition_, pass.EffectsEnabled());
    const ControlRect& rect = pass.Rect();
    // A state width of 0 leaves out the box and its mark; the label is still drawn.
    if (values_.widthState > 0) {
        const ControlRect box{rect.x, rect.y, values_.widthState, rect.height};
        pass.Image(images[now], images[before], box, layers_[0]);
        if (state_)
            pass.Image(values_.imageMark, values_.imageMark, box, layers_[1]);
    }
    // The label is given the whole control, so the skin's text margin has to keep it clear of the
    // box.
    labelText_.Draw(pass, values_.text.Get(), fonts[now], fonts[before], rect, values_.marginText, layers_[1]);
    return S_OK;
}

HRESULT StateButton::OnTimeElapsed(DWORD, BOOL* refresh)
{
    // Without effects, this is what ends the pressed look after a select: the flag is dropped and
    // a redraw requested. If a draw with effects has already cleared it, nothing is left to
    // refresh.
    if (pressedPending_) {
        pressedPending_ = false;
        if (refresh)
            *refresh = TRUE;
    }
    return S_OK;
}

HRESULT StateButton::RunAction()
{
    // No site or no action text counts as success with nothing to run.
    if (!site_ || !values_.action.Get() || !*values_.action.Get())
        return S_OK;
    const Bstr action(values_.action.Get());
    return site_->RunAction(action.Get(), static_cast<ILumaroStateButton*>(this));
}

void StateButton::StartTransition(SkinEffect& effect, TransitionKind kind)
{
    // The full set is passed so that whichever effect ran before is stopped first.
    transition_.Start(effect, kind, {&values_.focusInEffect, &values_.focusOutEffect, &values_.pressedEffect});
}

void StateButton::TakeFocus()
{
    focused_ = true;
    StartTransition(values_.focusInEffect, kFocusInTransition);
    PlaySound(kFocusSound);
}

HRESULT StateButton::Activate(LONG, LONG, LONG)
{
    if (!CanTakeInput())
        return S_FALSE;
    TakeFocus();
    return S_OK;
}

HRESULT StateButton::GetCenter(LONG* x, LONG* y)
{
    // With the control at x 40 and a state width of 30, the centre is at x 55, however long the
    // label is.
    const ControlRect rect = Rect();
    *x = rect.x + values_.widthState / 2;
    *y = rect.y + rect.height / 2;
    return S_OK;
}

HRESULT StateButton::Deactivate()
{
    focused_ = false;
    // A press that loses focus is abandoned: the PointerUp that follows finds no press and answers
    // S_FALSE.
    pointerDown_ = false;
    StartTransition(values_.focusOutEffect, kFocusOutTransition);
    return S_OK;
}

HRESULT StateButton::Move(MoveDir)
{
    return S_FALSE;
}

HRESULT StateButton::OnCommand(LONG)
{
    return E_NOTIMPL;
}

HRESULT StateButton::OnKey(LONG)
{
    return E_NOTIMPL;
}

HRESULT StateButton::Select(LONG, LONG more, LONG play)
{
    if (more || play)
        return S_FALSE;
    // Set apart from the pointer flag because a select may come without a pointer, and then no
    // PointerUp would end the look.
    pressedPending_ = true;
    StartTransition(values_.pressedEffect, kPressedTransition);
    // Any nonzero word turns to 0 and 0 turns to 1, so -1 set by script becomes 0, then 1. Without
    // autostate, the state is left for the page to set.
    if (values_.autostate)
        state_ = state_ ? 0 : 1;
    PlaySound(kSelectSound);
    return S_OK;
}

HRESULT StateButton::PointerMoveOverlay(LONG, LONG)
{
    return S_FALSE;
}

HRESULT StateButton::PointerMove(LONG x, LONG y)
{
    if (!CanTakeInput() || !Rect().Contains(x, y))
        return S_FALSE;
    // Focus is taken on the first move alone; otherwise each move inside the control would restart
    // the effect and the sound.
    if (!focused_)
        TakeFocus();
    return S_OK;
}

HRESULT StateButton::PointerDown(LONG x, LONG y)
{
    // A press needs focus, which a pointer move over the control gives.
    if (!CanTakeInput() || !focused_ || !Rect().Contains(x, y))
        return S_FALSE;
    pointerDown_ = true;
    return S_OK;
}

HRESULT StateButton::PointerUp(LONG x, LONG y)
{
    if (!CanTakeInput() || !pointerDown_)
        return S_FALSE;
    // Cleared before the bounds are checked, so a release outside the control also ends the
    // pressed look. The release does not toggle anything; Select does that.
    pointerDown_ = false;
    return focused_ && Rect().Contains(x, y) ? S_OK : S_FALSE;
}

HRESULT StateButton::OnInput(LONG)
{
    return S_FALSE;
}

HRESULT StateButton::DragOver(LONG, LONG, DWORD*, IControlInput**)
{
    return S_FALSE;
}

HRESULT StateButton::Drop(DWORD*, IControlInput**)
{
    return S_FALSE;
}

HRESULT StateButton::GetValue(LONG* value)
{
    if (!value)
        return E_POINTER;
    *value = state_;
    return S_OK;
}

HRESULT StateButton::SetValue(LONG value)
{
    // Stored as given and returned unchanged by GetValue, whereas GetState reduces it to true or
    // false.
    state_ = value;
    return S_OK;
}

HRESULT StateButton::SetText(BSTR text)
{
    values_.text.Assign(text);
    return S_OK;
}

HRESULT StateButton::GetText(BSTR* text)
{
    if (!text)
        return E_POINTER;
    const wchar_t* label = values_.text.Get();
    *text = label ? SysAllocString(label) : nullptr;
    // A missing label gives a null string and S_OK. Only a label that could not be copied is
    // reported as out of memory. The caller frees the string.
    return !label || *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT StateButton::SetState(VARIANT_BOOL state)
{
    // VARIANT_TRUE is -1, so GetValue then returns -1, but 1 after a toggle by Select. Test the
    // word against 0, not against 1.
    state_ = state;
    return S_OK;
}

HRESULT StateButton::GetState(VARIANT_BOOL* state)
{
    if (!state)
        return E_POINTER;
    *state = state_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

void StateButton::CopyValuesTo(StateButton& other)
{
    // The skin values and the label are copied, but focus, presses, the transition and the on/off
    // state are not. The action is then emptied, so RunAction on the copy does nothing.
    other.values_ = values_;
    other.values_.action.Assign(L"");
}
