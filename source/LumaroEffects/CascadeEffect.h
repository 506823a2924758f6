#pragma once
// "cascade": hands a copy of its inner effect to each item of its target, so that the
// target can start its items' effects one after another over "totaltime". The cascade
// itself draws nothing; it runs as long as the last item effect it made.
#include "LumaroEffects/Effect.h"
#include "idl/LayoutGroup.h"

// The "effect" field: the effect text and the effect the host made of it, which the
// field owns. Copies take the text only: the host makes the copy's effect.
struct InnerEffect : EffectReference {
    InnerEffect() : EffectReference{nullptr, nullptr, 1} {}
    InnerEffect(const InnerEffect& other);
    InnerEffect& operator=(const InnerEffect& other);
    ~InnerEffect();
};

struct CascadeParameters {
    LONG totalTime = 0; // milliseconds
    InnerEffect effect;
    BYTE forward = 1;
    BYTE firstItemLast = 0;
    BYTE only3d = 0;
};

class CascadeEffect final : public EffectOf<CascadeEffect, CascadeParameters>, public ICascadeItemSource {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return Effect::AddRef(); }
    ULONG Release() override { return Effect::Release(); }

    // Drops the current item effect, asks the target to start its items' effects
    // (unless suppressed, animations are disabled or the target has no items), then
    // runs.
    HRESULT Start(LONG kind) override;
    // What the current item effect answers; 0 without one.
    HRESULT IsRunning(LONG* running) override;
    HRESULT ReleaseTarget() override;
    // Calls the visitor's first operation after IUnknown's three with the parameter
    // block, 1 and the parameter table.
    HRESULT DescribeParameters(IUnknown* visitor) override;
    HRESULT SuppressCascade() override;
    HRESULT SetDelay(LONG) override { return S_OK; }

    // A clone of the inner effect bound to item, kept as the current item effect; E_FAIL
    // without an inner effect, and a failing clone or binding returns its error.
    HRESULT CreateItemEffect(IControlElement* item, IEffect** effect) override;

protected:
    const ChildPropertyTable* ParameterTable() const override;

private:
    ComPtr<IEffect> current_;
    bool suppressed_ = false;
};
