#pragma once
// The planar 4:2:0 pictures the video decoder offers and the VMR-9 takes, by subtype:
// YV12, IYUV or I420, and NV12 (platform/gfx/PlanarLayout.h), their rows at the
// picture's width. The bitmap header says 12 bits; its width is the row length, its
// height's size the rows, which run from the top whatever the height's sign.
#include "platform/dshow/core/Types.h"
#include "platform/gfx/PlanarLayout.h"

// The format of a planar subtype; false for any other.
bool PlanarFormatOf(const GUID& subtype, PlanarFormat* format);

// The layout of a picture whose rows are rowLength bytes, its width.
PlanarLayout PlanarPictureLayoutOf(PlanarFormat format, long rowLength, long rows);

// The header of a planar video type of 12 bits and 1 to kMaxPictureSide on each side,
// with its format; else null.
const BITMAPINFOHEADER* PlanarHeaderOf(const AM_MEDIA_TYPE& type, PlanarFormat* format);
