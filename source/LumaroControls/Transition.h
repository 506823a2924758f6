#pragma once
// A control's state transition: the one effect of its focus-in, focus-out or pressed
// effects that runs now, with its kind.
#include "LumaroControls/SkinFields.h"

#include <initializer_list>

enum TransitionKind : LONG {
    kNoTransition = 0,
    kFocusInTransition = 1,
    kFocusOutTransition = 2,
    kPressedTransition = 3,
};

class Transition {
public:
    // Stops every effect of the set, then keeps effect (it may be empty) and starts it.
    void Start(SkinEffect& effect, TransitionKind kind, std::initializer_list<SkinEffect*> set);

    TransitionKind Kind() const { return kind_; }
    // The kept effect; null before the first transition.
    SkinEffect* Effect() const { return effect_; }
    bool IsRunning() const { return effect_ && effect_->IsRunning(); }
    // Forgets the effect (a copy of the control starts without one).
    void Reset()
    {
        effect_ = nullptr;
        kind_ = kNoTransition;
    }

private:
    SkinEffect* effect_ = nullptr;
    TransitionKind kind_ = kNoTransition;
};
