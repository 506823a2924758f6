#pragma once
// The uncompressed pictures the video renderers take: RGB32 video whose bitmap header
// says 32 bits and a size of 1 to kMaxPictureSide on each side. A positive height
// stores the rows bottom-up, a negative one top-down; each row is the bitmap width
// x 4 bytes long.
#include "platform/dshow/core/Types.h"

#include <cstddef>

// The header of such a type, else null.
const BITMAPINFOHEADER* Rgb32HeaderOf(const AM_MEDIA_TYPE& type);

// Copies the picture's rows (width x 4 bytes each) from a sample of `length` bytes
// into `target`, `pitch` bytes apart, top row first when `topDownTarget`, else
// bottom row first. false, copying nothing, when the sample is shorter than the
// picture or a row does not fit the pitch.
bool CopyPictureRows(const BITMAPINFOHEADER& header, const BYTE* sample, size_t length, BYTE* target, size_t pitch,
                     bool topDownTarget);
