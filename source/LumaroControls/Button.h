#pragma once
// The skinned push button ("button"): background, icon and label per state (disabled,
// not focused, focused, pressed), state transitions, an action, and buddies: controls
// told when the button takes or loses the focus. A "cloaked" button shows only while
// focused or while a control that names it as buddy has the focus. A label too long for
// its box slides while the button has the focus ("sliding-*").
#include "LumaroControls/ControlLabel.h"
#include "LumaroControls/SkinControl.h"
#include "LumaroControls/Transition.h"

struct ButtonValues {
    SkinHandle imageDisabled;
    SkinHandle imageNosel;
    SkinHandle imageFocus;
    SkinHandle imagePressed;
    SkinHandle fontDisabled;
    SkinHandle fontNosel;
    SkinHandle fontFocus;
    SkinHandle fontPressed;
    SkinMargin marginText{};
    SkinMargin marginIcon{};
    SkinHandle iconDisabled;
    SkinHandle iconNosel;
    SkinHandle iconFocus;
    SkinHandle iconPressed;
    SkinText action;
    BYTE cloaked = 0;
    SkinText buddies;
    LONG slidingStart = 0;
    LONG slidingStop = 0;
    LONG slidingStep = 0;
    SkinEffect focusInEffect;
    SkinEffect focusOutEffect;
    SkinEffect pressedEffect;
    SkinText text;
};

class Button final : public SkinControl<Button, ControlInputObject<ILumaroButton, LumaroButtonDispatch, IBuddyControl>,
                                        ButtonValues> {
public:
    static constexpr wchar_t kTypeName[] = L"button";

    Button();

    // IControlElement
    HRESULT Attach() override;
    HRESULT Detach() override;
    HRESULT ReleaseResources() override;
    HRESULT ResetState() override;
    HRESULT Draw() override;
    HRESULT OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh) override;
    HRESULT RunAction() override;

    // IControlInput
    HRESULT Activate(LONG direction, LONG x, LONG y) override;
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

    // IBuddyControl: while the count is above 0 a cloaked button shows.
    HRESULT AddBuddyRef(LONG add) override;

    // ILumaroButton: the label, not the element text.
    HRESULT SetText(BSTR text) override;
    HRESULT GetText(BSTR* text) override;

    bool IsFocused() const { return focused_; }
    bool IsPressedPending() const { return pressedPending_; }
    const Transition& CurrentTransition() const { return transition_; }

protected:
    void CopyValuesTo(Button& other) override;

private:
    // Focus as Activate gives it, without touching pressed-pending.
    void TakeFocus();
    void StartTransition(SkinEffect& effect, TransitionKind kind);

    bool focused_ = false;
    bool pointerDown_ = false;
    bool pressedPending_ = false;
    Transition transition_;
    TaskString label_;
    // Slides while the button has the focus.
    ControlLabel labelText_;
    BuddyList buddies_;
    BuddyCount buddyCount_;
};
