// The viewport's drawing spaces and what a change of them rebuilds: the atlas (packed
// and its pages filled again) when the surface or raster size changes, the text and
// image layers' pictures when the atlas or the layout changes, the previous lists and
// back surfaces of the software modes when the layout or the output size changes.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "common/TraceLog.h"

void OsdEngine::SetViewport(bool fullScreen, LONG windowFlag, float aspectRatio, LONG outputWidth, LONG outputHeight,
                            LONG layoutWidth, LONG layoutHeight, LONG screenWidth, LONG screenHeight)
{
    {
        CriticalSectionLock hold(engineLock_);
        FrameState& state = *drawing_;
        state.windowFlag = windowFlag;
        if (!started_)
            return;
        const ViewportSizes sizes =
            ComputeViewportSizes(fullScreen, aspectRatio, outputWidth, outputHeight, layoutWidth, layoutHeight,
                                 screenWidth, screenHeight, fullScreen ? ReadTvLines() : 480);
        const ViewportChange change =
            CompareViewports(state.sizes, sizes, fullScreen, state.surfacesValid, state.lastSurfaceSizes);
        if (change.rebuildAtlas) {
            state.atlas.Reset();
            state.pageTextures.clear();
            state.pageChanged.clear();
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
        SetMaximized(fullScreen);
        if (change.rebuildAtlas) {
            // Each page on the stack keeps the atlas it would return to, bottom first.
            Resources().RepackAtlasCheckpoints();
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
            ReleaseTextTextures();
            ReleaseImageLayerTextures();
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
    if (started_)
        ApplyScreenAspect();
}

LONG OsdEngine::InvalidateLayers()
{
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    state.overlayPrevious.entries.clear();
    state.xcardPrevious.entries.clear();
    state.fullRedrawOverlay = true;
    state.fullRedrawXcard = true;
    return 1;
}

HRESULT OsdEngine::CreateGdiSurfaces()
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
