#pragma once
// Encoding a picture in memory into a stream.
#include <cstdint>
#include <string_view>

#include "platform/com/ComPtr.h"
#include "platform/com/HResult.h"
#include "platform/com/Stream.h"

class Bitmap;

// Encodes the picture with the encoder of the MIME type ("image/jpeg", "image/png") into
// a new memory stream, rewound; size, when asked, gets its byte size. E_FAIL when no
// encoder has that type; encoded is set only on success.
HRESULT EncodeBitmap(const Bitmap& bitmap, std::wstring_view mimeType, ComPtr<IStream>& encoded,
                     std::uint64_t* size = nullptr);
