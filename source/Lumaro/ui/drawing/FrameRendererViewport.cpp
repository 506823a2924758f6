// The viewport's drawing spaces and what a change of them rebuilds: the atlas (packed
// and its pages filled again) when the surface or raster size changes, the text and
// image layers' pictures when the atlas or the layout changes, the previous lists and
// back surfaces of the software modes when the layout or the output size changes. And
// the sizes and aspect ratios the viewport sets.
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/DrawService.h"
#include "Lumaro/ui/drawing/FrameRenderer.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "common/TraceLog.h"

#include <algorithm>

void FrameRenderer::SetViewport(bool fullScreen, LONG windowFlag, float aspectRatio, LONG outputWidth,
                                LONG outputHeight, LONG layoutWidth, LONG layoutHeight, LONG screenWidth,
                                LONG screenHeight)
{
    {
        CriticalSectionLock hold(engineLock_);
        FrameState& state = *drawing_;
        state.windowFlag = windowFlag;
        if (!engine_.Started())
            return;
        const ViewportSizes sizes =
            ComputeViewportSizes(fullScreen, aspectRatio, outputWidth, outputHeight, layoutWidth, layoutHeight,
                                 screenWidth, screenHeight, fullScreen ? ReadTvLines() : 480);
        const ViewportChange change =
            CompareViewports(state.sizes, sizes, fullScreen, state.surfacesValid, state.lastSurfaceSizes);
        if (change.rebuildAtlas) {
            state.atlas.Reset();
            state.pageTextures.clear();
            state.pageStale.clear();
            state.surfacesValid = displayMode_ != osmXcard;
            state.lastSurfaceSizes[0] = sizes.surfaceWidth;
            state.lastSurfaceSizes[1] = sizes.surfaceHeight;
            state.lastSurfaceSizes[2] = sizes.rasterWidth;
            state.lastSurfaceSizes[3] = sizes.rasterHeight;
        }
        state.sizes = sizes;
        screenAspectRatio_ = sizes.horizontalAspectFactor;
        SetRasterSize(sizes.rasterWidth, sizes.rasterHeight, sizes.outputWidth, sizes.outputHeight);
        SetScreenSize(sizes.screenWidth, sizes.screenHeight);
        engine_.Input().SetMaximized(fullScreen);
        if (change.rebuildAtlas) {
            // Each page on the stack keeps the atlas it would return to, bottom first.
            engine_.Resources().RepackAtlasCheckpoints();
            PackImageAtlas(state.images.Count());
            // Texts are measured in raster pixels: new fonts.
            RemakeFonts();
            // The software methods draw the images from the atlas pages: those are filled
            // again now (the Direct3D method's render sets its device up at every frame).
            HRESULT hr = S_OK;
            if (displayMode_ != osmVMR9 && FAILED(hr = SetDevice(nullptr)))
                GetTraceLog().Error(hr, L"The images were not set up again for the new size");
        }
        if (change.rebuildAtlas || change.layoutChanged) {
            // Text and image layers hold pictures in output pixels: a new scale of the raster
            // to the output, or images packed anew, draws them again.
            engine_.Draw().ReleaseTextTextures();
            engine_.Draw().ReleaseImageLayerTextures();
        }
        const bool backSurfaceFits =
            state.backSurface.Width == sizes.outputWidth && state.backSurface.Height == sizes.outputHeight;
        if (change.layoutChanged || !backSurfaceFits) {
            state.overlayPrevious.entries.clear();
            state.xcardPrevious.entries.clear();
            state.fullRedrawOverlay = true;
            state.fullRedrawXcard = true;
            if (displayMode_ != osmVMR9)
                state.backSurface.Create(nullptr, sizes.outputWidth, sizes.outputHeight);
            if (displayMode_ == osmXcard)
                state.xcardSurface.Create(nullptr, sizes.outputWidth, sizes.outputHeight);
        }
    }
    if (engine_.Started())
        engine_.ApplyScreenAspect();
}

LONG FrameRenderer::InvalidateLayers()
{
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    state.overlayPrevious.entries.clear();
    state.xcardPrevious.entries.clear();
    state.fullRedrawOverlay = true;
    state.fullRedrawXcard = true;
    return 1;
}

HRESULT FrameRenderer::CreateGdiSurfaces()
{
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    const ViewportSizes& sizes = state.sizes;
    HRESULT hr = S_OK;
    if (state.backSurface.Width != sizes.outputWidth || state.backSurface.Height != sizes.outputHeight)
        hr = state.backSurface.Create(nullptr, sizes.outputWidth, sizes.outputHeight);
    if (SUCCEEDED(hr) && displayMode_ == osmXcard
        && (state.xcardSurface.Width != sizes.outputWidth || state.xcardSurface.Height != sizes.outputHeight))
        hr = state.xcardSurface.Create(nullptr, sizes.outputWidth, sizes.outputHeight);
    return hr;
}

void FrameRenderer::SetRasterSize(LONG width, LONG height, LONG outputWidth, LONG outputHeight)
{
    rasterWidth_ = width;
    rasterHeight_ = height;
    outputWidth_ = outputWidth;
    outputHeight_ = outputHeight;
}

void FrameRenderer::SetScreenSize(LONG width, LONG height)
{
    screenWidth_ = width;
    screenHeight_ = height;
}

void FrameRenderer::SetLayoutSizes(const LONG sizes[4])
{
    std::copy(sizes, sizes + 4, layoutSizes_);
}

float FrameRenderer::GetAdjustedAspectRatio()
{
    CriticalSectionLock hold(engineLock_);
    const auto adjust = static_cast<LONG>(Settings::MainProcessRecord().aspectRatioAdjust);
    const float factor =
        adjust <= 0 ? static_cast<float>(adjust + 100) / 100.0f : 100.0f / static_cast<float>(100 - adjust);
    return factor > 0.0f ? screenAspectRatio_ / factor : screenAspectRatio_;
}

void FrameRenderer::SetScreenAspectRatio(float ratio)
{
    CriticalSectionLock hold(engineLock_);
    screenAspectRatio_ = ratio;
}

float FrameRenderer::GetScaledAspectRatio()
{
    const float adjusted = GetAdjustedAspectRatio();
    return outputHeight_ > 0 ? adjusted * static_cast<float>(outputWidth_) / static_cast<float>(outputHeight_)
                             : adjusted;
}
