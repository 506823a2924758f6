#pragma once
// The uncompressed pictures the video renderers take and the picture sources offer: RGB32 video whose bitmap header
// says 32 bits and a size of 1 to kMaxPictureSide on each side. A positive height
// stores the rows bottom-up, a negative one top-down; each row is the bitmap width
// x 4 bytes long.
#include "platform/dshow/core/Types.h"

#include <cstddef>

class CMediaType;

// The header of such a type, else null.
const BITMAPINFOHEADER* Rgb32HeaderOf(const AM_MEDIA_TYPE& type);

// Copies the picture's rows (width x 4 bytes each) from a sample of `length` bytes
// into `target`, `pitch` bytes apart, top row first when `topDownTarget`, else
// bottom row first. false, copying nothing, when the sample is shorter than the
// picture or a row does not fit the pitch.
bool CopyPictureRows(const BITMAPINFOHEADER& header, const BYTE* sample, size_t length, BYTE* target, size_t pitch,
                     bool topDownTarget);

// The type a source of width x height RGB32 pictures offers: bottom-up rows, fixed-size
// samples of width x height x 4 bytes, a VIDEOINFOHEADER block with room for a palette.
// false when memory runs out.
bool MakeRgb32SourceType(LONG width, LONG height, CMediaType* type);
// Whether such a source takes the type: RGB32 video of fixed-size samples with a format
// block.
bool IsRgb32SourceType(const CMediaType* type);
