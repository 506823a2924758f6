#pragma once
// The check box ("sbutton"): a state box at the left, per state (disabled, not focused,
// focused, pressed), with a mark drawn over it while the state is on, and a label. With
// "autostate" every select toggles the state; the page's radio groups read and set the
// state word through IControlValue.
#include "LumaroControls/ControlLabel.h"
#include "LumaroControls/SkinControl.h"
#include "LumaroControls/Transition.h"

struct StateButtonValues {
    SkinHandle imageDisabled;
    SkinHandle imageNosel;
    SkinHandle imageFocus;
    SkinHandle imagePressed;
    SkinHandle imageMark;
    SkinHandle fontDisabled;
    SkinHandle fontNosel;
    SkinHandle fontFocus;
    SkinHandle fontPressed;
    SkinMargin marginText{};
    LONG widthState = 0;
    BYTE autostate = 0;
    SkinText action;
    SkinEffect focusInEffect;
    SkinEffect focusOutEffect;
    SkinEffect pressedEffect;
    SkinText text;
};

class StateButton final
        : public SkinControl<StateButton,
                             ControlInputObject<ILumaroStateButton, LumaroStateButtonDispatch, IControlValue>,
                             StateButtonValues> {
public:
    static constexpr wchar_t kTypeName[] = L"sbutton";

    StateButton();

    // IControlElement
    // The label's text object goes before the site: it belongs to the site's engine.
    HRESULT Detach() override;
    HRESULT ReleaseResources() override;
    HRESULT ResetState() override;
    HRESULT Draw() override;
    HRESULT OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh) override;
    HRESULT RunAction() override;

    // IControlInput
    HRESULT Activate(LONG direction, LONG x, LONG y) override;
    // The middle of the state box, not of the whole control.
    HRESULT GetCenter(LONG* x, LONG* y) override;
    HRESULT Deactivate() override;
    HRESULT Move(MoveDir direction) override;
    HRESULT OnCommand(LONG vmsg) override;
    HRESULT OnKey(LONG key) override;
    HRESULT Select(LONG fromPointer, LONG more, LONG play) override;
    HRESULT PointerMoveOverlay(LONG x, LONG y) override;
    HRESULT PointerMove(LONG x, LONG y) override;
    HRESULT PointerDown(LONG x, LONG y) override;
    HRESULT PointerUp(LONG x, LONG y) override;
    HRESULT OnInput(LONG wheelDelta) override;
    HRESULT DragOver(LONG x, LONG y, DWORD* types, IControlInput** target) override;
    HRESULT Drop(DWORD* types, IControlInput** target) override;

    // IControlValue: the state word.
    HRESULT GetValue(LONG* value) override;
    HRESULT SetValue(LONG value) override;

    // ILumaroStateButton: the label is the element text, replaced by a copy (a null text
    // leaves none); the new look shows at the next draw.
    HRESULT SetText(BSTR text) override;
    HRESULT GetText(BSTR* text) override;
    HRESULT SetState(VARIANT_BOOL state) override;
    HRESULT GetState(VARIANT_BOOL* state) override;

    bool IsFocused() const { return focused_; }
    bool IsPressedPending() const { return pressedPending_; }
    const Transition& CurrentTransition() const { return transition_; }

protected:
    void CopyValuesTo(StateButton& other) override;

private:
    void TakeFocus();
    void StartTransition(SkinEffect& effect, TransitionKind kind);

    bool focused_ = false;
    bool pointerDown_ = false;
    bool pressedPending_ = false;
    Transition transition_;
    // Never slides.
    ControlLabel labelText_;
    LONG state_ = 0;
};
