#pragma once
// The vertical bar ("vslider"): one value, 1 at the top, moved by keys, the wheel or the
// pointer, with a scroll sound at every change the user makes. Key and pointer moves
// raise CTRLN_SliderPosChange; the wheel does not.
#include "LumaroControls/SkinControl.h"
#include "LumaroControls/Transition.h"

struct VSliderValues {
    SkinHandle imageBack;
    LONG margin[2] = {};
    SkinHandle markerNosel;
    SkinHandle markerFocus;
    LONG markerHeight = 0;
    float step = 0.1f;
    SkinEffect focusInEffect;
    SkinEffect focusOutEffect;
    SkinEffect moveEffect;
    SkinHandle scrollSound;
};

class VSlider final
        : public SkinControl<VSlider, ControlInputObject<ILumaroVSlider, LumaroVSliderDispatch>, VSliderValues> {
public:
    static constexpr wchar_t kTypeName[] = L"vslider";

    VSlider();

    // IControlElement
    HRESULT ResetState() override;
    HRESULT Draw() override;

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

    // ILumaroVSlider
    HRESULT SetCurrent(float current, VARIANT_BOOL jump) override;
    HRESULT GetCurrent(float* current) override;

    bool IsFocused() const { return focused_; }
    bool IsDragging() const { return dragging_; }
    float AnimationStart() const { return animationStart_; }
    const Transition& CurrentTransition() const { return transition_; }

private:
    // The height the marker's top moves along: the height less both insets and the
    // marker.
    LONG TrackLength();
    void TakeFocus();
    // Steps the value (animated) and plays the scroll sound when it moved.
    void StepCurrent(float delta);

    float current_ = 0.0f;
    float animationStart_ = 0.0f;
    float displayed_ = 0.0f;
    bool focused_ = false;
    bool dragging_ = false;
    LONG dragStartY_ = 0;
    float dragStartValue_ = 0.0f;
    Transition transition_;
};
