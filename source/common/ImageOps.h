#pragma once
// Pixel operations on whole bitmaps that the library and the drawing code share.
#include "platform/com/HResult.h"
#include "platform/gfx/ImageDecoder.h"
#include "platform/gfx/ImagingTypes.h"

#include <memory>

class Bitmap;
struct IStream;

namespace ImageOps {

// A keystone warp: every column x in [firstColumn, endColumn) of the source keeps its
// horizontal place and is resampled vertically from the source span top0..bottom0 onto
// the destination span whose edges run linearly from top0/bottom0 at the first column
// to top1/bottom1 at the last one. The span starts at row floor(top) and covers
// ceil(bottom) - floor(top) + 2 rows, cut at the bitmap's edges; source rows outside
// the bitmap count as transparent, and a box filter averages in premultiplied form so
// transparent surroundings leave no dark fringe. Rows outside the spans and columns
// outside the range keep their pixels. Both bitmaps must be at least width x height;
// a lock that fails leaves the destination unchanged and gives its result.
HRESULT WarpColumns(Bitmap& source, Bitmap& destination, int width, int height, int firstColumn, int endColumn,
                    double top0, double bottom0, double top1, double bottom1);

// Rewinds the stream and decodes it (at a reduced size where the options allow one); null
// without a stream or when it does not decode.
std::unique_ptr<Bitmap> DecodeBitmap(IStream* stream, const DecodeOptions& options = {});

// Copies width x height pixels from the source's top-left corner into the target at
// (x, y), both as straight 32-bit ARGB. A lock that fails copies nothing and gives its
// result; so does a rectangle outside either bitmap (E_INVALIDARG).
HRESULT LockBits(Bitmap& source, Bitmap& target, int x, int y, int width, int height);

// The first value of a property item as an integer: a byte, a 16-bit or a 32-bit value
// by the item's type; 0 for another type or a missing item.
LONG GetPropertyInt(const Bitmap& image, PROPID id);

} // namespace ImageOps
