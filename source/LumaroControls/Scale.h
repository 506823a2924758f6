#pragma once
// The row of bars ("scale"), a volume meter: the first bars, in proportion to the value,
// are "on". The bars are the skin's repeated "bar" children; the pointer and script move
// the value, and a pointer move raises CTRLN_ScalePosChange. Not focusable by
// navigation: it takes the focus only by the pointer, and tells its buddies.
#include "LumaroControls/SkinControl.h"
#include "LumaroControls/Transition.h"
#include "LumaroControls/WidthDrag.h"
#include "idl/ControlChildren.h"

#include <vector>

struct ScaleValues {
    SkinHandle imageOn;
    SkinHandle imageOnFocus;
    SkinHandle imageOff;
    LONG spacing = 0;
    SkinText buddies;
    SkinEffect tickChangeEffect;
    SkinEffect focusInEffect;
    SkinEffect focusOutEffect;
};

// One "bar" child: its id, its offset from the control's top and its width and height.
struct ScaleBar {
    SkinText id;
    LONG top = 0;
    LONG size[2] = {};
};

class Scale final
        : public SkinControl<Scale,
                             ControlInputObject<ILumaroScale, LumaroScaleDispatch, IControlChildren, IBuddyControl>,
                             ScaleValues> {
public:
    static constexpr wchar_t kTypeName[] = L"scale";

    Scale();

    // IControlElement
    HRESULT Attach() override;
    HRESULT Detach() override;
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

    // IControlChildren over the "bar" children, in document order; a bar without id is
    // never found, so each one is added.
    HRESULT AddChild(BSTR childName, BSTR id, void** item) override;
    HRESULT FindChild(BSTR childName, BSTR id, void** item) override;
    HRESULT RemoveChild(BSTR childName, BSTR id) override;
    HRESULT MoveChild(BSTR childName, BSTR id, BSTR otherId, BOOL before) override;
    HRESULT GetChildArray(BSTR childName, LONG* count, void** first, LONG* itemSize) override;

    // IBuddyControl: while held, the "on" bars use "image-on-focus".
    HRESULT AddBuddyRef(LONG add) override;

    // ILumaroScale: not clamped.
    HRESULT SetCurrent(float current, VARIANT_BOOL jump) override;
    HRESULT GetCurrent(float* current) override;

    // The bars lit for a value: round(bars × value), ties to even.
    LONG BarsOn(float value) const;
    float Previous() const { return previous_; }
    const std::vector<ScaleBar>& Bars() const { return bars_; }
    bool IsFocused() const { return focused_; }
    bool IsHeldByBuddy() const { return buddyCount_.IsHeld(); }

protected:
    void CopyValuesTo(Scale& other) override;

private:
    std::vector<ScaleBar>::iterator FindBar(BSTR childName, BSTR id);
    void Step(float delta);
    // Steps the value; true when it changed.
    bool StepChanges(float delta);

    std::vector<ScaleBar> bars_;
    float current_ = 0.0f;
    float previous_ = 0.0f;
    bool focused_ = false;
    WidthDrag drag_;
    Transition transition_;
    BuddyList buddies_;
    BuddyCount buddyCount_;
};
