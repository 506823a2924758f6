#pragma once
// A picture file's bytes as the packed device-independent bitmap that a clipboard or a
// drop carries as CF_DIB: a BITMAPINFOHEADER followed by 32-bit BI_RGB rows (blue,
// green, red, alpha; straight alpha), bottom row first.
#include "platform/com/HResult.h"

#include <cstdint>
#include <span>
#include <vector>

// Any picture DecodeImage reads; its results (E_FAIL for an unknown or damaged picture,
// E_OUTOFMEMORY beyond the size limits) and nothing in dib on failure.
HRESULT DecodeToPackedDib(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* dib);
