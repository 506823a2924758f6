#pragma once
// The frame grabber's picture work, apart from the renderer: the geometry of a video
// type, YV12 to 32-bit pixels, the blank-frame test and the size a picture is reduced
// to for its display aspect.
#include "platform/dshow/core/Types.h"

#include <cstdint>
#include <span>
#include <vector>

struct FrameGeometry {
    LONG width = 0;
    // Positive: the rows are stored bottom-up.
    LONG height = 0;
    // Display width / height; 0 when the type gives none.
    float aspect = 0;
};

// From the connection type's source rectangle, or its bitmap header where the
// rectangle is empty; the aspect of VIDEOINFOHEADER2 and MPEG2VIDEOINFO is their
// picture aspect. All zero for another format.
FrameGeometry GeometryOf(const AM_MEDIA_TYPE& type);

// YV12 (planes Y, V, U; chroma at half width and height, rounded up) to 32-bit pixels
// B, G, R, 0 in top-down rows. Rows are read in stored order for a positive height,
// from the last row upward for a negative one. False when the frame holds fewer bytes
// than its planes need.
bool ConvertYv12(std::span<const BYTE> frame, LONG width, LONG height, std::vector<BYTE>* pixels);

// Whether 32-bit pixels B, G, R, x are a black frame: the squared means of the three
// colours add up to 180 or less and their variances to 2000 or less.
bool IsBlankFrame(std::span<const BYTE> pixels);

struct PictureSize {
    int width;
    int height;
};

// The picture reduced to the aspect (never enlarged); unchanged for an aspect of 0.
PictureSize SizeForAspect(int width, int height, float aspect);
