#pragma once
// A picture stored inside a media file (an ID3 APIC frame, an MP4 "covr" item, a
// Windows Media picture attribute) becomes the record's art: a JPEG in memory whose
// path is the media file's path with ".jpg" for its extension. No file is written
// there; the path text is the image-cache key of the picture.
#include <span>
#include <string_view>

#include "medialib/metadata/ResourceInfo.h"
#include "platform/com/HResult.h"

// S_OK with `art` filled; a failure code, and `art` unchanged, for bytes that do not
// decode to a picture with a width and a height, or that cannot be encoded. The
// bytes are only borrowed.
HRESULT ConvertEmbeddedPicture(std::span<const BYTE> bytes, std::wstring_view mediaPath, ResourceInfo& art);
