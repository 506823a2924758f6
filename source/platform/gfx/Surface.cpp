/*
 * Creates cairo image surfaces within the picture size limits, either on cairo's own cleared
 * memory or on uncleared memory that the surface frees when it is destroyed.
 */
#include "platform/gfx/Surface.h"

#include <cstdlib>

bool IsAllowedImageSize(std::int64_t width, std::int64_t height)
{
    // The sides are tested first, then the product in 64 bits: 16384 x 16384 is exactly the limit
    // and passes, while 32767 x 32767 fails on the pixel count.
    return width <= kMaxImageSide && height <= kMaxImageSide && width * height <= kMaxImagePixels;
}

namespace {

// E_INVALIDARG for a side below 1, E_OUTOFMEMORY beyond the picture size limits.
HRESULT CheckSurfaceSize(int width, int height)
{
    if (width < 1 || height < 1)
        return E_INVALIDARG;
    return IsAllowedImageSize(width, height) ? S_OK : E_OUTOFMEMORY;
}

// The key under which a surface keeps the pixel memory it frees when it is destroyed.
const cairo_user_data_key_t kOwnedPixelsKey{};

} // namespace

HRESULT CreateSurface(int width, int height, bool withAlpha, SurfacePtr* surface)
{
    surface->reset();
    if (HRESULT hr = CheckSurfaceSize(width, height); FAILED(hr))
        return hr;
    SurfacePtr created(cairo_image_surface_create(withAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(created.get()) != CAIRO_STATUS_SUCCESS)
        return E_OUTOFMEMORY;
    *surface = std::move(created);
    return S_OK;
}

HRESULT CreateUnclearedSurface(int width, int height, bool withAlpha, SurfacePtr* surface)
{
    surface->reset();
    if (HRESULT hr = CheckSurfaceSize(width, height); FAILED(hr))
        return hr;
    const cairo_format_t format = withAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    const int stride = cairo_format_stride_for_width(format, width);
    // cairo gives -1 for a width it cannot lay out.
    if (stride <= 0)
        return E_OUTOFMEMORY;
    auto* pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(stride) * static_cast<size_t>(height)));
    if (!pixels)
        return E_OUTOFMEMORY;
    // cairo only borrows this memory, so the free function is attached as user data and runs with
    // the surface's destruction.
    SurfacePtr created(cairo_image_surface_create_for_data(pixels, format, width, height, stride));
    if (cairo_surface_status(created.get()) != CAIRO_STATUS_SUCCESS
        || cairo_surface_set_user_data(created.get(), &kOwnedPixelsKey, pixels, std::free) != CAIRO_STATUS_SUCCESS) {
        // After either failure the free function is not attached, so the memory still belongs to
        // this function.
        std::free(pixels);
        return E_OUTOFMEMORY;
    }
    *surface = std::move(created);
    return S_OK;
}
