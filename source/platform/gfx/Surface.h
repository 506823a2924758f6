#pragma once
// cairo image surfaces as owned pixel stores, the size limits every picture obeys,
// and the conversions between premultiplied storage and straight ARGB words.
#include <cairo.h>

#include <cstdint>
#include <memory>

#include "platform/com/HResult.h"

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct CairoDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

// cairo stops at 32767 pixels a side; the pixel count keeps one picture below 1 GB.
constexpr int kMaxImageSide = 32767;
constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 28;

bool IsAllowedImageSize(std::int64_t width, std::int64_t height);

// A cleared surface of the given size: CAIRO_FORMAT_ARGB32 with alpha, else RGB24.
// E_OUTOFMEMORY beyond the size limits or when cairo cannot allocate it;
// E_INVALIDARG for a side below 1.
HRESULT CreateSurface(int width, int height, bool withAlpha, SurfacePtr* surface);
// As CreateSurface, for a caller that writes every pixel before the surface is read
// (a decoder's rows): its memory is not cleared first.
HRESULT CreateUnclearedSurface(int width, int height, bool withAlpha, SurfacePtr* surface);

// Straight 0xAARRGGBB to premultiplied storage and back. Alpha 0 stores 0. Inline: the
// pixel loops of the codecs and the warp call them for every pixel.
inline std::uint32_t PremultiplyArgb(std::uint32_t argb)
{
    const std::uint32_t alpha = argb >> 24;
    if (alpha == 0xFF)
        return argb;
    if (alpha == 0)
        return 0;
    const auto scale = [alpha, argb](int shift) { return (((argb >> shift) & 0xFFu) * alpha + 127) / 255; };
    return (alpha << 24) | (scale(16) << 16) | (scale(8) << 8) | scale(0);
}

inline std::uint32_t UnpremultiplyArgb(std::uint32_t stored)
{
    const std::uint32_t alpha = stored >> 24;
    if (alpha == 0xFF)
        return stored;
    if (alpha == 0)
        return 0;
    const auto scale = [alpha, stored](int shift) {
        const std::uint32_t value = (((stored >> shift) & 0xFFu) * 255 + alpha / 2) / alpha;
        return value > 255 ? 255u : value;
    };
    return (alpha << 24) | (scale(16) << 16) | (scale(8) << 8) | scale(0);
}

// A surface's stored pixel as straight ARGB and back. An opaque surface (RGB24) stores
// no alpha: it reads as 0xFF and is written as 0xFF.
inline std::uint32_t StraightFromStored(std::uint32_t stored, bool opaque)
{
    return opaque ? stored | 0xFF000000u : UnpremultiplyArgb(stored);
}

inline std::uint32_t StoredFromStraight(std::uint32_t argb, bool opaque)
{
    return opaque ? argb | 0xFF000000u : PremultiplyArgb(argb);
}

inline std::uint32_t* SurfaceRow(cairo_surface_t* surface, int y)
{
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface)
                                            + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface));
}
