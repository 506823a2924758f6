#pragma once
// A 32-bit drawing surface with its own memory context: what text, outlines and the GDI
// display modes draw into and blend from. Pixels are premultiplied 0xAARRGGBB words,
// stored top row first (cairo cannot address rows bottom-up); Bits is Width x Height
// words without gaps, and what is written there directly every later drawing sees.
#include <cstdint>
#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/window/WindowTypes.h"

struct DibSurface {
    DibSurface() = default;
    DibSurface(const DibSurface&) = delete;
    DibSurface& operator=(const DibSurface&) = delete;
    ~DibSurface() { Destroy(); }

    // Destroys the surface held before, then makes a context (every memory context is
    // alike here, so the window does not matter) and a zero-filled surface of the size
    // selected into it. On failure the record stays empty and the error is returned.
    HRESULT Create(HWND window, int width, int height);
    // Selects the previous picture back and frees the surface and the context.
    void Destroy();

    std::unique_ptr<DeviceContext> Dc;
    std::unique_ptr<::Bitmap> Bitmap;
    ::Bitmap* PreviousBitmap = nullptr;
    std::uint32_t* Bits = nullptr;
    int Width = 0;
    int Height = 0;
    int Owned = 0;
};

// A zero-filled 32-bit surface of width x height and its pixels. The context is that
// of the caller (every memory context is alike here). E_INVALIDARG for a side below 1,
// E_OUTOFMEMORY beyond the picture size limits.
HRESULT CreateDib32(DeviceContext* dc, int width, int height, std::unique_ptr<Bitmap>* dib, std::uint32_t** bits);

// HIMETRIC units (hundredths of a millimetre) to pixels at 96 per inch, rounded as
// MulDiv rounds.
SIZE HimetricToPixels(const SIZE& himetric);
