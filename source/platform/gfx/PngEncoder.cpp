#include <png.h>

#include "platform/gfx/ImageEncoder.h"
#include "platform/gfx/PngImageCloser.h"

namespace {

// Packed straight pixels in the layout libpng's simplified writer takes: BGRA for
// a surface with alpha, BGR without.
std::vector<std::uint8_t> PackPixels(cairo_surface_t* surface, bool withAlpha)
{
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const size_t channels = withAlpha ? 4 : 3;
    std::vector<std::uint8_t> packed(static_cast<size_t>(width) * static_cast<size_t>(height) * channels);
    std::uint8_t* out = packed.data();
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = SurfaceRow(surface, y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t argb = withAlpha ? UnpremultiplyArgb(row[x]) : row[x];
            *out++ = static_cast<std::uint8_t>(argb);
            *out++ = static_cast<std::uint8_t>(argb >> 8);
            *out++ = static_cast<std::uint8_t>(argb >> 16);
            if (withAlpha)
                *out++ = static_cast<std::uint8_t>(argb >> 24);
        }
    }
    return packed;
}

} // namespace

HRESULT EncodePng(cairo_surface_t* surface, std::vector<std::uint8_t>* bytes)
{
    bytes->clear();
    cairo_surface_flush(surface);
    const bool withAlpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    try {
        const std::vector<std::uint8_t> packed = PackPixels(surface, withAlpha);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(cairo_image_surface_get_width(surface));
        image.height = static_cast<png_uint_32>(cairo_image_surface_get_height(surface));
        image.format = withAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
        // Speed over size: no row filters and a fast deflate level. The pixels are the
        // same; the pictures written (folder and category composites, rebuilt often)
        // cost a fraction of the time for a somewhat larger file.
        image.flags |= PNG_IMAGE_FLAG_FAST;
        PngImageCloser closer{&image};
        // The worst case for stored deflate blocks, so one pass always fits.
        png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
        bytes->resize(size);
        if (!png_image_write_to_memory(&image, bytes->data(), &size, 0, packed.data(), 0, nullptr)) {
            bytes->clear();
            return E_FAIL;
        }
        bytes->resize(size);
    } catch (const std::bad_alloc&) {
        bytes->clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
