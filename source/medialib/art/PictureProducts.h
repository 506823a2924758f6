#pragma once
// The pictures made from a picture's bytes: the image cache's thumbnail of a picture
// file and the JPEG copy saved into the art folder. Each depends on the bytes alone, so
// one made on another thread (PictureReadAhead) equals the one made where it is used.
#include <cstdint>
#include <memory>
#include <span>

#include "platform/com/ComPtr.h"
#include "platform/com/HResult.h"
#include "platform/com/Stream.h"

class Bitmap;

// The picture decoded as a thumbnail is made from it: a decoder may stop at a reduced
// size that still covers 300 x 300.
HRESULT DecodeForThumbnail(std::span<const std::uint8_t> picture, std::unique_ptr<Bitmap>* bitmap);
// The picture scaled to fit 300 x 300, keeping its aspect ratio (bilinear, 32-bit ARGB).
HRESULT ScaleToThumbnail(const Bitmap& picture, std::unique_ptr<Bitmap>* thumbnail);
// A decoded picture file's thumbnail: scaled down when a side exceeds 300, encoded as
// JPEG into a new memory stream, rewound.
HRESULT EncodeFileThumbnail(const Bitmap& picture, ComPtr<IStream>& jpeg);
// The thumbnail of a picture file's bytes (DecodeForThumbnail, then EncodeFileThumbnail).
HRESULT MakeFileThumbnail(std::span<const std::uint8_t> picture, ComPtr<IStream>& jpeg);
// The picture's JPEG copy: decoded at full size and encoded as JPEG into a new memory
// stream, rewound.
HRESULT MakeJpegCopy(std::span<const std::uint8_t> picture, ComPtr<IStream>& jpeg);
