#pragma once
// Decoding of JPEG, PNG, GIF and BMP pictures, chosen by their first bytes. Every
// failure is a result code: nothing is printed and nothing is left allocated.
#include <cstdint>
#include <span>

#include "platform/gfx/ImagingTypes.h"
#include "platform/gfx/Surface.h"

struct DecodeOptions {
    // When both are set, the caller will draw the picture fitted into this box, so a
    // decoder may deliver a reduced size that still covers that fit on both sides.
    int fitWidth = 0;
    int fitHeight = 0;
    // The picture will fill the box, cut to its proportions: a reduced size covers the
    // box itself on both sides.
    bool cover = false;
};

// E_FAIL for an unknown or damaged picture, E_OUTOFMEMORY for one beyond the size
// limits (refused before its pixels are allocated).
HRESULT DecodeImage(std::span<const std::uint8_t> bytes, const DecodeOptions& options, SurfacePtr* surface);

// ImageFormatJPEG, PNG, GIF or BMP by the first bytes; GUID_NULL for anything else.
GUID ImageFormatOf(std::span<const std::uint8_t> bytes);

HRESULT DecodeJpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options, SurfacePtr* surface);
HRESULT DecodePng(std::span<const std::uint8_t> bytes, SurfacePtr* surface);
HRESULT DecodeGif(std::span<const std::uint8_t> bytes, SurfacePtr* surface);
HRESULT DecodeBmp(std::span<const std::uint8_t> bytes, SurfacePtr* surface);
