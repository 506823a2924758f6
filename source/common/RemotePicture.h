#pragma once
// Pictures from other hosts (a server's thumbnails, a feed's or a page's pictures) are
// decoded only within a budget: one of more bytes than kMaxRemotePictureBytes, or whose
// header announces more pixels than kMaxRemotePicturePixels, is refused before a pixel
// of it is decoded.
#include "platform/com/HResult.h"

#include <cstddef>
#include <cstdint>

struct IStream;

// 64 megapixels (256 MB as 32-bit pixels): more than any camera's picture.
inline constexpr std::int64_t kMaxRemotePicturePixels = std::int64_t{8192} * 8192;
// What the HTTP client keeps of a body at most.
inline constexpr std::size_t kMaxRemotePictureBytes = 10 * 1024 * 1024;

// S_OK for a JPEG, PNG, GIF or BMP picture within the budget, read from the stream's
// start (its position is left at the start); HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE),
// logged with the address's host, for one beyond it; E_FAIL for bytes that are no such picture.
HRESULT CheckRemotePicture(IStream* stream, const wchar_t* address);
