#pragma once
// The test plug-in's effect extension and its one effect, "timed": alpha from 0 to 1 and
// a translation of x by "offset" over "duration" milliseconds of the target's page time,
// running until that time ends.
#include "Lumaro/ui/OsdServices.h"
#include "idl/Effect.h"
#include "idl/Extensions.h"
#include "platform/com/ComObject.h"

class TestEffectExtension final : public ComObject<IEffectExtension> {
public:
    HRESULT CreateEffect(BSTR elementName, BSTR nameSpace, IUnknown* host, IEffect** effect) override;
};

// The skin parameters of the timed effect.
struct TimedEffectParameters {
    LONG duration = 1000;
    LONG offset = 0;
};

class TestTimedEffect final : public ComObject<IEffect> {
public:
    explicit TestTimedEffect(IOsdScreenService* host) : host_(host) {}

    HRESULT Clone(IEffect** effect) override;
    HRESULT SetTarget(IControlElement* target) override;
    HRESULT ReleaseTarget() override;
    HRESULT DescribeParameters(IUnknown*) override { return S_OK; }
    HRESULT LoadParameters(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB) override;
    HRESULT Start(LONG kind) override;
    HRESULT Stop() override;
    HRESULT IsRunning(LONG* running) override;
    HRESULT SuppressCascade() override { return S_OK; }
    HRESULT ApplyTransform(float* matrix) override;
    HRESULT ApplyProjection(float*, LONG*) override { return S_OK; }
    HRESULT ApplyColorOffset(float*, float*, float*) override { return S_OK; }
    HRESULT ApplyColorScale(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyCrossfade(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyAlpha(float* red, float* green, float* blue, float* alpha) override;
    HRESULT ApplyHighlight(float*, float*, float*, float*, ImageTexture**) override { return S_OK; }
    HRESULT ReservedStage() override { return S_OK; }
    HRESULT ApplyScroll(float, float, float*) override { return S_OK; }
    HRESULT SetDelay(LONG) override { return S_OK; }

private:
    // The share of the duration gone since Start, 0 to 1.
    float Progress();

    ComPtr<IOsdScreenService> host_;
    ComPtr<IControlElement> target_;
    TimedEffectParameters parameters_;
    float startTime_ = 0;
    bool running_ = false;
};
