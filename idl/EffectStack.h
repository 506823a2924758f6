#pragma once
// A control's effect stack: one effect that answers every stage by asking, in a fixed
// order, the effects its holder added and the effects the control's site runs now, and
// combining their answers. Its own Clone, SetTarget, ReleaseTarget, DescribeParameters,
// LoadParameters, Start and Stop are not supported (E_NOTIMPL).
#include "idl/Effect.h"

struct IEffectStack : IEffect {
    using Base = IEffect;
    static constexpr GUID Iid = MakeGuid("C462C004-5A4A-43A2-BCF8-EBEDE3604162");

    // Releases every added effect.
    virtual HRESULT ClearEffects() = 0;
    // Appends the effect with a reference; a null effect is ignored with S_OK.
    virtual HRESULT AddEffect(IEffect* effect) = 0;
};
