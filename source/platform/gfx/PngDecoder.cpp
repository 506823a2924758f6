#include <png.h>

#include "platform/gfx/ImageDecoder.h"

// libpng's simplified reader keeps its own error handling inside the library and
// reports failure by its result; its messages stay in the image record.
namespace {

struct PngImageCloser {
    png_image* image;
    ~PngImageCloser() { png_image_free(image); }
};

} // namespace

HRESULT DecodePng(std::span<const std::uint8_t> bytes, SurfacePtr* surface)
{
    surface->reset();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    PngImageCloser closer{&image};
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return E_FAIL;
    if (!IsAllowedImageSize(image.width, image.height))
        return E_OUTOFMEMORY;
    const bool withAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // 16-bit samples are taken as sRGB values like 8-bit ones, not as linear light.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    image.format = PNG_FORMAT_BGRA;
    SurfacePtr decoded;
    if (HRESULT result = CreateSurface(static_cast<int>(image.width), static_cast<int>(image.height), withAlpha, &decoded);
        FAILED(result))
        return result;
    const int stride = cairo_image_surface_get_stride(decoded.get());
    if (!png_image_finish_read(&image, nullptr, cairo_image_surface_get_data(decoded.get()), stride, nullptr))
        return E_FAIL;
    if (withAlpha) {
        for (int y = 0; y < static_cast<int>(image.height); ++y) {
            std::uint32_t* row = SurfaceRow(decoded.get(), y);
            for (png_uint_32 x = 0; x < image.width; ++x)
                row[x] = PremultiplyArgb(row[x]);
        }
    }
    cairo_surface_mark_dirty(decoded.get());
    *surface = std::move(decoded);
    return S_OK;
}
