#pragma once
// A control's effect stack: answers each render stage by asking every effect that acts on
// the control now and combining the answers. The visiting order is fixed: the stack's own
// effects, the site's overlay effect (only while its overlay state is on), its current
// visibility, yield (not in overlay mode), transition and enable effects, then its extra
// effects (those of the yield kinds 2 and 3 skipped in overlay mode). IsRunning asks in
// another order: own effects, visibility, overlay (whatever its state), yield, transition,
// enable, extras. The stack keeps its site referenced for its whole life.
#include "Lumaro/ui/skin/ControlSite.h"
#include "idl/EffectStack.h"
#include "platform/com/ComObject.h"

#include <vector>

class EffectStack final : public ComObject<IEffectStack> {
public:
    // overlayMode: 0 for the control's own effects, 1 for its overlay effects.
    EffectStack(ControlSite* site, LONG overlayMode);

    HRESULT Clone(IEffect**) override { return E_NOTIMPL; }
    HRESULT SetTarget(IControlElement*) override { return E_NOTIMPL; }
    HRESULT ReleaseTarget() override { return E_NOTIMPL; }
    HRESULT DescribeParameters(IUnknown*) override { return E_NOTIMPL; }
    HRESULT LoadParameters(IXMLDOMElement*, ResourceResolver*, ResourceResolver*) override { return E_NOTIMPL; }
    HRESULT Start(LONG) override { return E_NOTIMPL; }
    HRESULT Stop() override { return E_NOTIMPL; }
    // Running when the first effect asked reports running.
    HRESULT IsRunning(LONG* running) override;
    HRESULT SuppressCascade() override { return S_OK; }
    // The product of every visited effect's matrix in visiting order; the result of the
    // last own effect.
    HRESULT ApplyTransform(float* matrix) override;
    HRESULT ApplyProjection(float* projection, LONG* flag) override;
    HRESULT ApplyColorOffset(float* red, float* green, float* blue) override;
    HRESULT ApplyColorScale(float* first, float* second, float* third, float* fourth) override;
    HRESULT ApplyCrossfade(float* first, float* second, float* third, float* fourth) override;
    HRESULT ApplyAlpha(float* red, float* green, float* blue, float* alpha) override;
    // The image of the last visited effect that gives one.
    HRESULT ApplyHighlight(float* uLeft, float* vTop, float* uRight, float* vBottom, ImageTexture** image) override;
    HRESULT ReservedStage() override;
    HRESULT ApplyScroll(float from, float to, float* value) override;
    HRESULT SetDelay(LONG) override { return S_OK; }

    HRESULT ClearEffects() override;
    HRESULT AddEffect(IEffect* effect) override;

private:
    // Calls call(effect, own) for every effect in visiting order; own is set for the
    // stack's own effects. Answers the result of the last own effect, S_OK without one.
    template <class Call>
    HRESULT Visit(Call call) const;

    std::vector<ComPtr<IEffect>> effects_;
    ComPtr<ControlSite> site_;
    LONG overlayMode_;
};
