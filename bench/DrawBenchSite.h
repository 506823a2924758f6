#pragma once
// A 600 x 400 control site for the drawing benchmarks (a 20-row list, a grid of 30
// cells): it answers what a frame asks without recording it and hands out the
// recording drawing service and effect stacks of the control suites.
#include "LumaroControls/DrawRecordingHelpers.h"
#include "uibase/ControlTestHelpers.h"

class DrawBenchSite final : public RecordingControlSite {
public:
    static constexpr LONG kRowHeight = 20;
    static constexpr LONG kRows = 20;

    HRESULT GetX(LONG* x) override { return Answer(x, 0); }
    HRESULT GetY(LONG* y) override { return Answer(y, 0); }
    HRESULT GetWidth(LONG* width) override { return Answer(width, 600); }
    HRESULT GetHeight(LONG* height) override { return Answer(height, kRows * kRowHeight); }
    HRESULT IsAnimationDisabled(LONG* disabled) override { return Answer(disabled, 0); }
    HRESULT GetPlayerItemInfo(LONG, BSTR* first, BSTR* second, LONG* opening) override
    {
        *first = nullptr;
        *second = nullptr;
        return Answer(opening, 0);
    }
    HRESULT GetDrawingContext(IOsdDrawService** service) override
    {
        *service = drawing.Get();
        drawing->AddRef();
        return S_OK;
    }
    HRESULT CreateEffectStack(IEffectStack** stack) override
    {
        *stack = MakeComObject<controls_test::RecordingEffectStack>().Detach();
        return S_OK;
    }
    HRESULT CreateOverlayEffectStack(IEffectStack** stack) override { return CreateEffectStack(stack); }

    ComPtr<controls_test::RecordingDrawService> drawing = MakeComObject<controls_test::RecordingDrawService>();

private:
    static HRESULT Answer(LONG* out, LONG value)
    {
        *out = value;
        return S_OK;
    }
};
