/*
 * Switches a control from one transition effect to another, stopping the whole set first so that
 * its effects do not overlap.
 */
#include "LumaroControls/Transition.h"

void Transition::Start(SkinEffect& effect, TransitionKind kind, std::initializer_list<SkinEffect*> set)
{
    for (SkinEffect* member : set)
        member->Stop();
    // Kept by address, not owned: the effect must outlive this object's use of it.
    effect_ = &effect;
    kind_ = kind;
    effect.Start();
}
