#include <png.h>

#include "platform/gfx/ImageEncoder.h"

#include <zlib.h>

#include <csetjmp>
#include <new>
#include <vector>

namespace {

constexpr int kDeflateLevel = 3;

// Packed straight pixels in the layout the writer takes: BGRA for a surface with
// alpha, BGR without.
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

// Where libpng's output goes; a failed append ends the write by libpng's error jump.
struct PngSink {
    std::vector<std::uint8_t>* bytes;
    bool outOfMemory = false;
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    try {
        sink->bytes->insert(sink->bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        sink->outOfMemory = true;
    }
    if (sink->outOfMemory)
        png_error(png, "out of memory");
}

void NoFlush(png_structp)
{}

[[noreturn]] void QuietError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void QuietWarning(png_structp, png_const_charp)
{}

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// The chunks libpng's simplified writer makes (IHDR, sRGB, IDAT, IEND) from rows of
// packed pixels; false when libpng failed. Nothing here has a destructor that libpng's
// error jump back to the setjmp could skip.
bool WritePng(const PngWriter& writer, png_uint_32 width, png_uint_32 height, bool withAlpha,
              std::vector<png_bytep>& rows, PngSink* sink)
{
    if (setjmp(png_jmpbuf(writer.png)))
        return false;
    png_set_write_fn(writer.png, sink, AppendBytes, NoFlush);
    png_set_IHDR(writer.png, writer.info, width, height, 8, withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(writer.png, writer.info, PNG_sRGB_INTENT_PERCEPTUAL);
    // Speed over size: no row filters, and deflate finding only runs of repeated bytes
    // (the transparent margins of a composite, flat areas), about twice as fast as its
    // string matching at a fast level for a somewhat larger file. The pixels are the same.
    png_set_filter(writer.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(writer.png, kDeflateLevel);
    png_set_compression_strategy(writer.png, Z_RLE);
    png_write_info(writer.png, writer.info);
    png_set_bgr(writer.png);
    png_write_image(writer.png, rows.data());
    png_write_end(writer.png, nullptr);
    return true;
}

} // namespace

HRESULT EncodePng(cairo_surface_t* surface, std::vector<std::uint8_t>* bytes)
{
    bytes->clear();
    cairo_surface_flush(surface);
    const bool withAlpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    try {
        const auto width = static_cast<png_uint_32>(cairo_image_surface_get_width(surface));
        const auto height = static_cast<png_uint_32>(cairo_image_surface_get_height(surface));
        const std::vector<std::uint8_t> packed = PackPixels(surface, withAlpha);
        const size_t stride = static_cast<size_t>(width) * (withAlpha ? 4 : 3);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = const_cast<png_bytep>(packed.data()) + y * stride;
        bytes->reserve(packed.size() / 2);
        PngWriter writer;
        writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
        if (writer.png)
            writer.info = png_create_info_struct(writer.png);
        PngSink sink{bytes};
        if (!writer.info || !WritePng(writer, width, height, withAlpha, rows, &sink)) {
            bytes->clear();
            return sink.outOfMemory || !writer.info ? E_OUTOFMEMORY : E_FAIL;
        }
    } catch (const std::bad_alloc&) {
        bytes->clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
