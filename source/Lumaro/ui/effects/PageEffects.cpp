#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/effects/EffectList.h"
#include "Lumaro/ui/pages/Page.h"

// A page's effects are looked up in the engine's current theme, which is the page's own
// theme while the page is loaded and its controls resolve their effects.
HRESULT Page::CreateEffectList(const wchar_t* effectText, IControlElement* target, IEffect** effect, LONG* additive)
{
    return ::CreateEffectList(engine_ ? engine_->Resources().CurrentTheme() : nullptr, effectText, target, effect,
                              additive);
}
