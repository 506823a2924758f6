#include "LumaroEffects/EffectExtension.h"

#include "LumaroEffects/CascadeEffect.h"
#include "LumaroEffects/ColourEffects.h"
#include "LumaroEffects/MovementEffects.h"
#include "LumaroEffects/PlacementEffects.h"
#include "LumaroEffects/RunningEffects.h"
#include "LumaroEffects/ScrollEffect.h"

#include <cwchar>
#include <string_view>

namespace {

// A new effect of the class, with its first reference; null when memory runs out.
using EffectCreator = ComPtr<Effect> (*)();

template <class T>
ComPtr<Effect> CreateOf()
{
    return MakeComObject<T>();
}

struct EffectFactoryEntry {
    const wchar_t* name;
    EffectCreator create;
};

// Searched in this order.
const EffectFactoryEntry EffectFactory[] = {
    {L"fade", CreateOf<FadeEffect>},
    {L"blackwhite", CreateOf<BlackWhiteEffect>},
    {L"brightness", CreateOf<BrightnessEffect>},
    {L"zoom", CreateOf<ZoomEffect>},
    {L"flip", CreateOf<FlipEffect>},
    {L"cascade", CreateOf<CascadeEffect>},
    {L"move", CreateOf<MoveEffect>},
    {L"scroll", CreateOf<ScrollEffect>},
    {L"crossfade", CreateOf<CrossfadeEffect>},
    {L"forever", CreateOf<ForeverEffect>},
    {L"highlight", CreateOf<HighlightEffect>},
    {L"motion", CreateOf<MotionEffect>},
};

} // namespace

HRESULT EffectExtension::CreateEffect(BSTR elementName, BSTR nameSpace, IUnknown* host, IEffect** effect)
{
    if (!nameSpace || std::wcscmp(nameSpace, kEffectsNamespace) != 0 || !elementName)
        return E_FAIL;
    const EffectFactoryEntry* entry = nullptr;
    for (const EffectFactoryEntry& candidate : EffectFactory) {
        if (std::wcscmp(candidate.name, elementName) == 0) {
            entry = &candidate;
            break;
        }
    }
    if (!entry)
        return E_FAIL;
    if (!effect)
        return E_POINTER;
    *effect = nullptr;
    ComPtr<Effect> created = entry->create();
    if (!created)
        return E_OUTOFMEMORY;
    created->SetHost(host);
    HRESULT hr = created->QueryInterface(IEffect::Iid, reinterpret_cast<void**>(effect));
    return FAILED(hr) ? hr : S_OK;
}
