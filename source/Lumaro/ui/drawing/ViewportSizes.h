#pragma once
// The drawing spaces of an engine for a viewport: in full-screen display controls are
// rasterised at the TV line count ("TVRes" of the display profile, 480 when absent)
// with the screen's aspect correction and stretched to the output; in a window the
// raster is the output. And what a change of viewport must rebuild.
#include "platform/com/HResult.h"

struct ViewportSizes {
    LONG rasterWidth = 0;
    LONG rasterHeight = 0;
    LONG outputWidth = 0;
    LONG outputHeight = 0;
    LONG surfaceWidth = 640;
    LONG surfaceHeight = 480;
    LONG screenWidth = 0;
    LONG screenHeight = 0;
    // The aspect ratio over the screen's width-to-height ratio; 1 in a window.
    float horizontalAspectFactor = 1.0f;
};

// The current display profile's "TVRes", per user first; 480 when it cannot be read.
DWORD ReadTvLines();

ViewportSizes ComputeViewportSizes(bool fullScreen, float aspectRatio, LONG outputWidth, LONG outputHeight,
                                   LONG layoutWidth, LONG layoutHeight, LONG screenWidth, LONG screenHeight,
                                   DWORD tvLines);

struct ViewportChange {
    // The output-to-raster ratios or the surface size changed: text and image layers
    // must be drawn anew.
    bool layoutChanged = false;
    // The atlas is forgotten and every image packed again.
    bool rebuildAtlas = false;
};

// lastSurfaceSizes: surface width, surface height, raster width and raster height of
// the last rebuild, which surfacesValid says happened.
ViewportChange CompareViewports(const ViewportSizes& before, const ViewportSizes& after, bool fullScreen,
                                bool surfacesValid, const LONG lastSurfaceSizes[4]);
