#pragma once
// The star rating ("rating"): a row of stars in half-star steps, set by script or by the
// pointer; a pointer change raises CTRLN_RatingChange. Not focusable by navigation: it
// takes the focus only by the pointer, and tells its buddies.
#include "LumaroControls/SkinControl.h"
#include "LumaroControls/Transition.h"
#include "LumaroControls/WidthDrag.h"

struct RatingValues {
    SkinHandle imageBack;
    SkinHandle imageHalfNosel;
    SkinHandle imageOnNosel;
    SkinHandle imageHalfFocus;
    SkinHandle imageOnFocus;
    LONG count = 0;
    LONG spacing = 0;
    SkinText buddies;
    SkinEffect tickChangeEffect;
    SkinEffect focusInEffect;
    SkinEffect focusOutEffect;
};

class Rating final : public SkinControl<Rating, ControlInputObject<ILumaroRating, LumaroRatingDispatch, IBuddyControl>,
                                        RatingValues> {
public:
    static constexpr wchar_t kTypeName[] = L"rating";

    Rating();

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

    // IBuddyControl: while held, the stars use the "-focus" images.
    HRESULT AddBuddyRef(LONG add) override;

    // ILumaroRating: SetRating does not clamp; GetRating answers half stars, or the
    // rating as stored when there are no stars.
    HRESULT SetRating(float rating) override;
    HRESULT GetRating(float* rating) override;

    // The half stars lit for a rating: round(2 × count × rating), ties to even.
    LONG HalfStarsLit(float rating) const;
    float Previous() const { return previous_; }
    bool IsFocused() const { return focused_; }
    bool IsHeldByBuddy() const { return buddyCount_.IsHeld(); }

private:
    void Step(float delta);
    // Steps the value; true when it changed.
    bool StepChanges(float delta);

    float rating_ = 0.0f;
    float previous_ = 0.0f;
    bool focused_ = false;
    WidthDrag drag_;
    Transition transition_;
    BuddyList buddies_;
    BuddyCount buddyCount_;
};
