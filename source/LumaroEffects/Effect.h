#pragma once
// The object every effect is: its target, its host, its clock and running flag, and the
// parameter table through which the host fills its skin parameters. Stages answer S_OK
// whether or not they change anything; an effect made without a host loads nothing and
// changes nothing.
#include "Lumaro/ui/OsdServices.h"
#include "LumaroEffects/EffectTiming.h"
#include "LumaroEffects/EffectsModule.h"
#include "idl/ControlInterfaces.h"
#include "idl/Effect.h"
#include "idl/SkinAttributes.h"
#include "platform/com/ComObject.h"

#include <type_traits>

class Effect : public ComObject<IEffect> {
public:
    // Keeps host's screen service (none when host is null or lacks it).
    void SetHost(IUnknown* host);

    HRESULT SetTarget(IControlElement* target) override;
    HRESULT ReleaseTarget() override;
    HRESULT DescribeParameters(IUnknown* visitor) override;
    // E_UNEXPECTED without a host; otherwise the host's reader's answer.
    HRESULT LoadParameters(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB) override;
    // Prepares the class (PrepareStart), then takes the target's time and runs.
    HRESULT Start(LONG kind) override;
    HRESULT Stop() override;
    // The running flag; timed effects answer from their timing.
    HRESULT IsRunning(LONG* running) override;
    HRESULT SuppressCascade() override { return S_OK; }
    HRESULT ApplyTransform(float*) override { return S_OK; }
    HRESULT ApplyProjection(float*, LONG*) override { return S_OK; }
    HRESULT ApplyColorOffset(float*, float*, float*) override { return S_OK; }
    HRESULT ApplyColorScale(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyCrossfade(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyAlpha(float*, float*, float*, float*) override { return S_OK; }
    HRESULT ApplyHighlight(float*, float*, float*, float*, ImageTexture**) override { return S_OK; }
    HRESULT ReservedStage() override { return S_OK; }
    HRESULT ApplyScroll(float, float, float*) override { return S_OK; }
    HRESULT SetDelay(LONG delay) override;

protected:
    // The moment a stage is drawn at.
    struct StageMoment {
        float elapsed = 0; // milliseconds since Start
        bool animationsDisabled = false;
    };

    // The class's parameter block and table, and its "only3d" value.
    virtual void* ParameterBlock() = 0;
    virtual const ChildPropertyTable* ParameterTable() const = 0;
    virtual bool Only3d() const = 0;
    // What the class computes before the clock starts (the easing coefficients).
    virtual void PrepareStart() {}

    // The render-stage preamble: false when the host skips the effect (or there is no
    // host), else the moment.
    bool BeginStage(StageMoment* moment);
    // The moment without the skip test.
    StageMoment CurrentMoment();
    // The target's page time in seconds; 0 when the host cannot tell.
    float TargetTime();
    bool AnimationsDisabled();

    ComPtr<IOsdScreenService> host_;
    ComPtr<IControlElement> target_;
    float startTime_ = 0;
    bool running_ = false;
    LONG delay_ = 0;

private:
    EffectsModuleObject moduleLock_;
};

// An effect class over its parameter block: Parameters is standard-layout with an
// "only3d" byte, and Derived is default-constructible; Clone copies the block into a new
// object with the same host and lets Derived add what it copies besides (CompleteClone).
template <class Derived, class Parameters>
class EffectOf : public Effect {
    static_assert(std::is_standard_layout_v<Parameters>, "the host writes fields by their offsets");

public:
    HRESULT Clone(IEffect** effect) override
    {
        if (!effect)
            return E_POINTER;
        *effect = nullptr;
        ComPtr<Derived> copy = MakeComObject<Derived>();
        if (!copy)
            return E_OUTOFMEMORY;
        copy->SetHost(host_.Get());
        copy->parameters_ = parameters_;
        static_cast<Derived*>(this)->CompleteClone(*copy);
        *effect = copy.Detach();
        return S_OK;
    }

    // What a class copies into its clone besides the parameter block.
    void CompleteClone(Derived&) {}

protected:
    void* ParameterBlock() override { return &parameters_; }
    bool Only3d() const override { return parameters_.only3d != 0; }

    Parameters parameters_;
};

// A timed effect: the timing of its parameter block (member timing), the easing
// prepared at Start and the running test of its timing.
template <class Derived, class Parameters>
class TimedEffectOf : public EffectOf<Derived, Parameters> {
public:
    HRESULT IsRunning(LONG* running) override
    {
        if (!running)
            return E_POINTER;
        *running = 0;
        if (this->running_ && this->host_) {
            const Effect::StageMoment now = this->CurrentMoment();
            *running = TimedRunning(this->parameters_.timing, {now.elapsed, this->delay_, now.animationsDisabled});
        }
        return S_OK;
    }

protected:
    void PrepareStart() override
    {
        easing_.Prepare(this->parameters_.timing.control1, this->parameters_.timing.control2);
    }

    // The preamble and the progress: false when the stage writes nothing.
    bool StageProgress(RepeatVariant variant, DelayValue delayValue, float* progress)
    {
        Effect::StageMoment now;
        if (!this->BeginStage(&now))
            return false;
        return TimedProgress(this->parameters_.timing, easing_, variant, delayValue,
                             {now.elapsed, this->delay_, now.animationsDisabled}, progress);
    }

    Easing easing_;
};
