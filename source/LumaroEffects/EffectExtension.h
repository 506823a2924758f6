#pragma once
// The module's one served class: makes effects by type name in the effects namespace,
// from the effect table (EffectFactory), each keeping the host it is made with.
// The main program reaches the module only through this class and the IEffect of
// each effect (idl/); an effect reaches the program only through its host's
// IOsdScreenService and its target's element.
#include "LumaroEffects/EffectsModule.h"
#include "idl/Extensions.h"
#include "platform/com/ComObject.h"

class EffectExtension final : public ComObject<IEffectExtension> {
public:
    // E_FAIL for a namespace other than exactly the effects namespace or a name the
    // table does not hold (names compare with case), E_POINTER for a null out address.
    HRESULT CreateEffect(BSTR elementName, BSTR nameSpace, IUnknown* host, IEffect** effect) override;

private:
    EffectsModuleObject moduleLock_;
};
