#pragma once
// The effects that run until they are stopped: "highlight" sweeps an image across the
// target in every cycle of its duration and draws nothing during the cycle's pause;
// "forever" only reports itself running.
#include "LumaroEffects/Effect.h"
#include "platform/com/TaskString.h"

struct HighlightParameters {
    LONG duration = 0; // milliseconds of one cycle
    LONG pause = 0; // milliseconds at the end of each cycle
    TaskString image;
    float control1 = 0.333f;
    float control2 = 0.666f;
    BYTE only3d = 0;
};

struct ForeverParameters {
    BYTE only3d = 0; // not a skin attribute
};

class HighlightEffect final : public EffectOf<HighlightEffect, HighlightParameters> {
public:
    // Interns "image" with the host first.
    HRESULT SetTarget(IControlElement* target) override;
    // The highlight image's texture coordinates at the element's top-left and
    // bottom-right corners and the image; nothing during the pause, and nothing at all
    // when the cycle has no band (duration 0 or a pause as long as the duration).
    HRESULT ApplyHighlight(float* uLeft, float* vTop, float* uRight, float* vBottom, ImageTexture** image) override;

protected:
    const ChildPropertyTable* ParameterTable() const override;
    void PrepareStart() override;

private:
    Easing easing_;
    ImageTexture* image_ = nullptr; // the host's image table keeps it
};

class ForeverEffect final : public EffectOf<ForeverEffect, ForeverParameters> {
public:
    HRESULT SetDelay(LONG) override { return S_OK; }

protected:
    const ChildPropertyTable* ParameterTable() const override;
};
