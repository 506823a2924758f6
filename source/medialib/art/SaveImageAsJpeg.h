#pragma once
// Saving any picture as a JPEG file.
#include <string_view>

#include "platform/com/HResult.h"
#include "platform/com/Stream.h"

class Bitmap;

// Decodes the picture stream (from its start), encodes it as "image/jpeg" and writes
// it to target. Without overwrite an existing target is kept: the call returns 1 at
// once unless the JPEG stream is asked for. The file is written beside the target
// under a hidden temporary name and renamed over it once complete, so a failed
// write (disk full, size limit) leaves the target as it was. When asked, size gets
// the JPEG's byte size and jpegStream the JPEG in memory, rewound. 1 on success, 0
// when the picture cannot be decoded or encoded or the file cannot be written.
int SaveImageAsJpeg(IStream* picture, std::wstring_view target, int overwrite, ULONGLONG* size, IStream** jpegStream);

// The same for a picture in memory, always written over the target.
int SaveBitmapAsJpeg(const Bitmap& bitmap, std::wstring_view target, ULONGLONG* size, IStream** jpegStream);
