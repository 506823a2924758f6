#pragma once
// The progress bar ("progress"): a fraction that only script sets, its changes eased by
// the "move-effect". It takes no input.
#include "LumaroControls/SkinControl.h"

struct ProgressValues {
    SkinHandle imageBack;
    SkinHandle imageProgress;
    SkinEffect moveEffect;
};

class Progress final
        : public SkinControl<Progress, ControlElementObject<ILumaroProgress, LumaroProgressDispatch>, ProgressValues> {
public:
    static constexpr wchar_t kTypeName[] = L"progress";

    Progress();

    HRESULT Draw() override;

    // ILumaroProgress: with jump the bar shows the value at once; without, the move
    // effect eases it from what the bar shows now.
    HRESULT GetCurrent(float* current) override;
    HRESULT SetCurrent(float current, VARIANT_BOOL jump) override;

    float Displayed() const { return displayed_; }
    float AnimationStart() const { return animationStart_; }

private:
    float current_ = 0.0f;
    float displayed_ = 0.0f;
    float animationStart_ = 0.0f;
};
