#include "Lumaro/ui/effects/EffectStack.h"

#include "Lumaro/ui/skin/EffectGroup.h"

#include <algorithm>

namespace {

// Whether an overlay stack leaves out an extra effect of that kind: the yield pair.
bool IsYieldKind(LONG kind)
{
    return kind == kYieldOnEffectKind || kind == kYieldOffEffectKind;
}

} // namespace

EffectStack::EffectStack(ControlSite* site, LONG overlayMode) : site_(site), overlayMode_(overlayMode)
{}

template <class Call>
HRESULT EffectStack::Visit(Call call) const
{
    HRESULT result = S_OK;
    for (const ComPtr<IEffect>& effect : effects_)
        result = call(effect.Get(), true);
    if (!site_)
        return result;
    if (site_->OverlayEffectState() && site_->OverlayEffect())
        call(site_->OverlayEffect(), false);
    IEffect* current[] = {site_->CurrentVisibilityEffect(), overlayMode_ ? nullptr : site_->CurrentYieldEffect(),
                          site_->CurrentTransitionEffect(), site_->CurrentEnableEffect()};
    for (IEffect* effect : current)
        if (effect)
            call(effect, false);
    for (const ExtraEffect& extra : site_->ExtraEffects()) {
        if (overlayMode_ && IsYieldKind(extra.kind))
            continue;
        call(extra.effect.Get(), false);
    }
    return result;
}

HRESULT EffectStack::IsRunning(LONG* running)
{
    if (!running)
        return E_POINTER;
    *running = 0;
    std::vector<IEffect*> asked;
    for (const ComPtr<IEffect>& effect : effects_)
        asked.push_back(effect.Get());
    if (site_) {
        asked.push_back(site_->CurrentVisibilityEffect());
        asked.push_back(site_->OverlayEffect());
        if (!overlayMode_)
            asked.push_back(site_->CurrentYieldEffect());
        asked.push_back(site_->CurrentTransitionEffect());
        asked.push_back(site_->CurrentEnableEffect());
        for (const ExtraEffect& extra : site_->ExtraEffects())
            if (!overlayMode_ || !IsYieldKind(extra.kind))
                asked.push_back(extra.effect.Get());
    }
    for (IEffect* effect : asked) {
        if (!effect)
            continue;
        LONG effectRunning = 0;
        effect->IsRunning(&effectRunning);
        if (effectRunning) {
            *running = 1;
            break;
        }
    }
    return S_OK;
}

HRESULT EffectStack::ApplyTransform(float* matrix)
{
    if (!matrix)
        return E_POINTER;
    float product[16];
    SetIdentityMatrix(product);
    const HRESULT hr = Visit([&product](IEffect* effect, bool) {
        float own[16];
        SetIdentityMatrix(own);
        const HRESULT effectResult = effect->ApplyTransform(own);
        MultiplyMatrix(product, own, product);
        return effectResult;
    });
    std::copy(product, product + 16, matrix);
    return hr;
}

HRESULT EffectStack::ApplyProjection(float* projection, LONG* flag)
{
    Visit([&](IEffect* effect, bool) { return effect->ApplyProjection(projection, flag); });
    return S_OK;
}

HRESULT EffectStack::ApplyColorOffset(float* red, float* green, float* blue)
{
    Visit([&](IEffect* effect, bool) { return effect->ApplyColorOffset(red, green, blue); });
    return S_OK;
}

HRESULT EffectStack::ApplyColorScale(float* first, float* second, float* third, float* fourth)
{
    Visit([&](IEffect* effect, bool) { return effect->ApplyColorScale(first, second, third, fourth); });
    return S_OK;
}

HRESULT EffectStack::ApplyCrossfade(float* first, float* second, float* third, float* fourth)
{
    return Visit([&](IEffect* effect, bool) { return effect->ApplyCrossfade(first, second, third, fourth); });
}

HRESULT EffectStack::ApplyAlpha(float* red, float* green, float* blue, float* alpha)
{
    return Visit([&](IEffect* effect, bool) { return effect->ApplyAlpha(red, green, blue, alpha); });
}

HRESULT EffectStack::ApplyHighlight(float* uLeft, float* vTop, float* uRight, float* vBottom, ImageTexture** image)
{
    if (!image)
        return E_POINTER;
    ImageTexture* output = nullptr;
    Visit([&](IEffect* effect, bool) {
        *image = nullptr;
        const HRESULT hr = effect->ApplyHighlight(uLeft, vTop, uRight, vBottom, image);
        if (*image)
            output = *image;
        return hr;
    });
    *image = output;
    return S_OK;
}

HRESULT EffectStack::ReservedStage()
{
    Visit([](IEffect* effect, bool) { return effect->ReservedStage(); });
    return S_OK;
}

HRESULT EffectStack::ApplyScroll(float from, float to, float* value)
{
    Visit([&](IEffect* effect, bool) { return effect->ApplyScroll(from, to, value); });
    return S_OK;
}

HRESULT EffectStack::ClearEffects()
{
    effects_.clear();
    return S_OK;
}

HRESULT EffectStack::AddEffect(IEffect* effect)
{
    if (effect)
        effects_.emplace_back(effect);
    return S_OK;
}
