// The effects the plug-ins ask for: the effect lists of a control's effect records,
// made through the current theme, and the effect stacks of control sites.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/effects/EffectList.h"
#include "Lumaro/ui/effects/EffectStack.h"
#include "Lumaro/ui/plugins/PluginServices.h"
#include "Lumaro/ui/resources/EngineSkinState.h"

HRESULT PluginServices::CreateEffectStack(ControlSite* site, LONG overlayMode, IEffectStack** stack)
{
    if (!stack)
        return E_POINTER;
    *stack = nullptr;
    if (!site)
        return E_INVALIDARG;
    ComPtr<EffectStack> created = MakeComObject<EffectStack>(site, overlayMode);
    if (!created)
        return E_OUTOFMEMORY;
    *stack = created.Detach();
    return S_OK;
}

HRESULT PluginServices::CreateEffects(PropertyTableList* tables)
{
    if (!tables)
        return E_POINTER;
    // Without effect extensions the target stays untouched, and effects it already holds are kept.
    if (engine_.Resources().Skin().effects.Count() == 0 || !tables->target || !tables->tables)
        return S_OK;
    for (LONG index = 0; index < tables->count; ++index) {
        const ChildPropertyTable& entry = tables->tables[index];
        if (entry.repeated)
            continue;
        for (LONG record = 0; record < entry.recordCount; ++record) {
            if (entry.records[record].type != ptEffect)
                continue;
            // The offset counts bytes from the start of the target, so the target must hold an
            // EffectReference at the offset of each ptEffect record handled here.
            auto& reference =
                *reinterpret_cast<EffectReference*>(static_cast<BYTE*>(tables->target) + entry.records[record].offset);
            if (!reference.effectText || !*reference.effectText)
                continue;
            // The old effect goes before the new one is made. Clearing the pointer matters because
            // creation can fail, and the target would then keep a pointer it no longer owns.
            if (reference.effect) {
                reference.effect->Release();
                reference.effect = nullptr;
            }
            LONG additive = 0;
            // A failure ends the whole walk. Effects made for earlier records stay in the target,
            // which remains responsible for releasing them.
            if (HRESULT hr = ::CreateEffectList(engine_.Resources().CurrentTheme(), reference.effectText, nullptr,
                                                &reference.effect, &additive);
                FAILED(hr))
                return hr;
            // Set only after success, so a failed creation leaves the earlier state value in
            // place.
            reference.state = static_cast<WORD>(additive);
        }
    }
    return S_OK;
}
