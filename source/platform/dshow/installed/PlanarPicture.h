#pragma once
// The planar 4:2:0 pictures the video decoder offers and the VMR-9 takes, by subtype:
// YV12 (the Y plane, then V, then U) and IYUV or I420 (Y, U, V), each chroma plane half
// the row length and half the rows, rounded up; NV12 (the Y plane, then one plane of U
// and V pairs whose rows are the row length rounded up to even). The bitmap header says
// 12 bits; its width is the row length, its height's size the rows, which run from the
// top whatever the height's sign.
#include "platform/dshow/core/Types.h"

enum class PlanarFormat { Yv12, Iyuv, Nv12 };

struct PlanarPictureLayout {
    long rowLength = 0;
    long rows = 0;
    long chromaRowLength = 0;
    long chromaRows = 0;
    // Where the U and V planes begin; NV12's pairs begin at both.
    long uOffset = 0;
    long vOffset = 0;
    long bytes = 0;
};

// The format of a planar subtype; false for any other.
bool PlanarFormatOf(const GUID& subtype, PlanarFormat* format);

PlanarPictureLayout PlanarPictureLayoutOf(PlanarFormat format, long rowLength, long rows);

// The header of a planar video type of 12 bits and 1 to kMaxPictureSide on each side,
// with its format; else null.
const BITMAPINFOHEADER* PlanarHeaderOf(const AM_MEDIA_TYPE& type, PlanarFormat* format);
