#pragma once
// Where the video goes: which part of the source picture is shown and where on the
// output it is drawn, from the screen's aspect, the television's overscan margins,
// the picture's aspect, the zoom mode with its automatic limit and the user's offset.
// The computation is pure; the appliers write its result to a renderer's IBasicVideo
// or to the frame's VMR9 placement.
#include "platform/com/HResult.h"

struct IBasicVideo;
struct IFullScreenFrame;

// 4:3, the screen aspect when the frame tells none.
inline constexpr float kDefaultScreenAspect = 1.3333334f;

// The zoom modes of command 53.
enum PictureZoomMode : int {
    pzmAutomatic = 0,
    pzmNone = 1,
    pzmFill = 2,
    pzmManual = 3,
};

struct PictureGeometryInput {
    float screenAspect = kDefaultScreenAspect;
    // Fractions of the target's width (left, right) and height (top, bottom).
    float overscanLeft = 0;
    float overscanRight = 0;
    float overscanTop = 0;
    float overscanBottom = 0;
    // The Xcard's output size or the video window's client size.
    LONG areaWidth = 0;
    LONG areaHeight = 0;
    LONG sourceWidth = 0;
    LONG sourceHeight = 0;
    // Width / height of the picture as it should look.
    float pictureAspect = 1.0f;
    // False for a still picture: the picture is not fitted.
    bool fitPicture = true;
    int zoomMode = pzmAutomatic;
    // Read in the manual mode.
    float zoomFactor = 1.0f;
    // A side item plays: the picture fills the area.
    bool sideItem = false;
    // The frame's video-adjust mode: the offset applies and 16:9 compensation may.
    bool videoAdjust = false;
    int offsetX = 0;
    int offsetY = 0;
    // "VComp" and "AutoZoomLimit".
    bool compensateWide = false;
    int autoZoomLimit = 0;
};

struct PictureGeometry {
    LONG sourceX = 0;
    LONG sourceY = 0;
    LONG sourceWidth = 0;
    LONG sourceHeight = 0;
    LONG destX = 0;
    LONG destY = 0;
    LONG destWidth = 0;
    LONG destHeight = 0;
    // The zoom factor the engine keeps after this computation.
    float zoomFactor = 1.0f;
    // The visible width and the effective screen aspect, for the VMR9 placement.
    LONG visibleWidth = 0;
    float effectiveScreenAspect = kDefaultScreenAspect;
};

// The frame's VMR9 placement: the destination extended by the cropped parts, and the
// horizontal scale.
struct Vmr9Placement {
    LONG x = 0;
    LONG y = 0;
    LONG width = 0;
    LONG height = 0;
    float scale = 1.0f;
};

// False, and nothing computed, when the source or target size is not known yet (0).
bool ComputePictureGeometry(const PictureGeometryInput& input, PictureGeometry* geometry);

// The placement the frame receives for a VMR9 renderer.
Vmr9Placement ExtendForVmr9(const PictureGeometryInput& input, const PictureGeometry& geometry);

// Writes the source and destination rectangles, each only when it differs from what
// the renderer reports.
void ApplyBasicVideoGeometry(IBasicVideo* video, const PictureGeometry& geometry);
