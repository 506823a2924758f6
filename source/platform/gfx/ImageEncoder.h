#pragma once
// Encoding of a surface into JPEG or PNG bytes, and the list of encoders by class id.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gfx/ImagingTypes.h"
#include "platform/gfx/Surface.h"

// Class ids of the two encoders; the JPEG encoder comes first in the list.
constexpr CLSID CLSID_JpegEncoder = MakeGuid("3922ce0d-a211-480e-b5f3-c929a0c1de3a");
constexpr CLSID CLSID_PngEncoder = MakeGuid("5dd5545d-ddfe-498c-a82a-557aa5c2cc8a");

std::span<const ImageCodecInfo> GetImageEncoders();

// JPEG at quality 75, 4:2:0, baseline; colour only, un-premultiplied.
HRESULT EncodeJpeg(cairo_surface_t* surface, std::vector<std::uint8_t>* bytes);
// 8-bit RGBA for a surface with alpha, 8-bit RGB for one without; written for speed
// (no row filters, run-length deflate), which changes the size, never a pixel.
HRESULT EncodePng(cairo_surface_t* surface, std::vector<std::uint8_t>* bytes);
// E_INVALIDARG for a class id that is not in the list.
HRESULT EncodeImage(cairo_surface_t* surface, const CLSID& encoder, std::vector<std::uint8_t>* bytes);
