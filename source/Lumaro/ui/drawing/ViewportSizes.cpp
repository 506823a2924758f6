#include "Lumaro/ui/drawing/ViewportSizes.h"

#include "Lumaro/settings/MainSettings.h"

DWORD ReadTvLines()
{
    return Settings::GetProfileDword(Settings::MainProcessRecord(), L"TVRes", 480);
}

ViewportSizes ComputeViewportSizes(bool fullScreen, float aspectRatio, LONG outputWidth, LONG outputHeight,
                                   LONG layoutWidth, LONG layoutHeight, LONG screenWidth, LONG screenHeight,
                                   DWORD tvLines)
{
    ViewportSizes sizes;
    if (fullScreen && screenWidth > 0 && screenHeight > 0 && outputHeight > 0) {
        sizes.horizontalAspectFactor =
            aspectRatio / (static_cast<float>(screenWidth) / static_cast<float>(screenHeight));
        sizes.rasterHeight = static_cast<LONG>(tvLines);
        sizes.rasterWidth = static_cast<LONG>(
            static_cast<float>(static_cast<LONG>(tvLines) * outputWidth / outputHeight) * sizes.horizontalAspectFactor);
        sizes.surfaceWidth = screenWidth;
        sizes.surfaceHeight = screenHeight;
    } else {
        sizes.rasterWidth = outputWidth;
        sizes.rasterHeight = outputHeight;
    }
    sizes.screenWidth = screenWidth;
    sizes.screenHeight = screenHeight;
    sizes.outputWidth = layoutWidth;
    sizes.outputHeight = layoutHeight;
    return sizes;
}

ViewportChange CompareViewports(const ViewportSizes& before, const ViewportSizes& after, bool fullScreen,
                                bool surfacesValid, const LONG lastSurfaceSizes[4])
{
    ViewportChange change;
    const auto ratioChanged = [](LONG outputA, LONG rasterA, LONG outputB, LONG rasterB) {
        return static_cast<long long>(outputA) * rasterB != static_cast<long long>(outputB) * rasterA;
    };
    const bool surfaceChanged =
        before.surfaceWidth != after.surfaceWidth || before.surfaceHeight != after.surfaceHeight;
    change.layoutChanged = ratioChanged(before.outputWidth, before.rasterWidth, after.outputWidth, after.rasterWidth)
        || ratioChanged(before.outputHeight, before.rasterHeight, after.outputHeight, after.rasterHeight)
        || surfaceChanged;
    const bool rasterChanged = before.rasterWidth != after.rasterWidth || before.rasterHeight != after.rasterHeight;
    if (!surfaceChanged && !rasterChanged)
        return change;
    if (fullScreen) {
        const bool sameAsLast = lastSurfaceSizes[0] == after.surfaceWidth && lastSurfaceSizes[1] == after.surfaceHeight
            && lastSurfaceSizes[2] == after.rasterWidth && lastSurfaceSizes[3] == after.rasterHeight;
        change.rebuildAtlas = !(surfacesValid && sameAsLast);
    } else {
        change.rebuildAtlas = !(surfacesValid || !surfaceChanged);
    }
    return change;
}
