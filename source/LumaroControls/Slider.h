#pragma once
// The horizontal seek bar ("slider"): a current value (the playing position, say) and a
// "next" value that the user moves with the remote or the pointer before the page acts
// on it, with shaded on/off segments and tick marks that script sets. Every user move
// raises CTRLN_SliderPosChange.
#include "LumaroControls/SkinControl.h"
#include "LumaroControls/WidthDrag.h"

#include <memory>

struct SliderValues {
    SkinHandle imageBack;
    SkinHandle imageShadow;
    LONG margin[2] = {};
    LONG marginMarker[2] = {};
    SkinHandle imageTick;
    LONG tickWidth = 0;
    SkinHandle markerNosel;
    SkinHandle markerFocus;
    LONG markerWidth = 0;
    SkinEffect moveEffect;
    float step = 0.0f;
};

// A script-set array of fractions: count 0 when it cannot be allocated.
class FractionArray {
public:
    void Resize(LONG count);
    // Ignored outside 0..count-1.
    void Set(LONG index, float value);
    LONG Count() const { return count_; }
    float operator[](LONG index) const { return values_[index]; }

private:
    std::unique_ptr<float[]> values_;
    LONG count_ = 0;
};

class Slider final : public SkinControl<Slider, ControlInputObject<ILumaroSlider, LumaroSliderDispatch>, SliderValues> {
public:
    static constexpr wchar_t kTypeName[] = L"slider";

    Slider();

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

    // ILumaroSlider
    HRESULT SetCurrent(float current) override;
    HRESULT GetCurrent(float* current) override;
    HRESULT SetNext(float next) override;
    HRESULT GetNext(float* next) override;
    HRESULT GetCurrentPos(LONG* position) override;
    HRESULT GetNextPos(LONG* position) override;
    HRESULT SetOnOffCount(LONG count) override;
    HRESULT SetOnOffValue(LONG index, float value) override;
    HRESULT SetTickCount(LONG count) override;
    HRESULT SetTickValue(LONG index, float value) override;

    bool IsFocused() const { return focused_; }
    bool IsDragging() const { return drag_.Dragging(); }
    const FractionArray& OnOffValues() const { return onOff_; }

private:
    // The track's length: the width less both insets.
    LONG TrackLength();
    // Steps next through SetNext.
    void StepNext(float delta);
    HRESULT Position(float value, LONG* position);

    float current_ = 0.0f;
    float next_ = 0.0f;
    float animationStart_ = 0.0f;
    float displayedNext_ = 0.0f;
    bool focused_ = false;
    WidthDrag drag_;
    FractionArray onOff_;
    FractionArray ticks_;
};
