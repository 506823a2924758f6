#include <png.h>

#include <cstdint>

#include "platform/gfx/ImageDecoder.h"
#include "platform/gfx/PngImageCloser.h"

// libpng's simplified reader keeps its own error handling inside the library and
// reports failure by its result; its messages stay in the image record.
namespace {

// Deflate expands at most about 1,032 to 1; a picture whose declared rows need more
// than the whole file can expand to is refused before its pixels are allocated.
constexpr std::uint64_t kDeflateExpansion = 1032;

std::uint32_t ReadBigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The filtered, uncompressed size of the picture's rows as its header states them
// (signature, then the IHDR chunk: width, height, bit depth, colour type).
std::uint64_t DeclaredRawSize(std::span<const std::uint8_t> bytes)
{
    constexpr size_t kHeader = 16;
    const std::uint64_t width = ReadBigEndian32(bytes.data() + kHeader);
    const std::uint64_t height = ReadBigEndian32(bytes.data() + kHeader + 4);
    const std::uint64_t bitDepth = bytes[kHeader + 8];
    const int colourType = bytes[kHeader + 9];
    const std::uint64_t channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    return height * (1 + (width * channels * bitDepth + 7) / 8);
}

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
    if (DeclaredRawSize(bytes) > bytes.size() * kDeflateExpansion)
        return E_FAIL;
    const bool withAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // 16-bit samples are taken as sRGB values like 8-bit ones, not as linear light.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    image.format = PNG_FORMAT_BGRA;
    SurfacePtr decoded;
    if (HRESULT result =
            CreateSurface(static_cast<int>(image.width), static_cast<int>(image.height), withAlpha, &decoded);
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
