/*
 * Turns a cairo image surface into a complete PNG held in memory. PackRows undoes the
 * premultiplied storage into rows with a filter byte, and EncodePng compresses them as one zlib
 * stream. Each chunk is written between BeginChunk and EndChunk, which needs the position the
 * first one returned to compute its CRC. A failure result leaves the output vector empty.
 */
#include "platform/gfx/ImageEncoder.h"

#include <libdeflate.h>

#include <memory>
#include <new>
#include <vector>

namespace {

// libdeflate's fastest level: a real match finder that is still faster than zlib's
// run-only strategy, and makes smaller files.
constexpr int kDeflateLevel = 1;

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kColourTypeRgb = 2;
constexpr std::uint8_t kColourTypeRgba = 6;
constexpr std::uint8_t kPerceptualIntent = 0;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// The rows as PNG stores them before compression: each a filter byte (0: none)
// followed by straight RGBA pixels for a surface with alpha, RGB without.
std::vector<std::uint8_t> PackRows(cairo_surface_t* surface, bool withAlpha)
{
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const size_t channels = withAlpha ? 4 : 3;
    // One filter byte a row on top of the pixels: 10 x 2 pixels with alpha take 2 * (1 + 10 * 4) =
    // 82 bytes. The loops below write exactly this many through the raw pointer.
    std::vector<std::uint8_t> packed(static_cast<size_t>(height) * (1 + static_cast<size_t>(width) * channels));
    std::uint8_t* out = packed.data();
    for (int y = 0; y < height; ++y) {
        *out++ = 0;
        const std::uint32_t* row = SurfaceRow(surface, y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t argb = StraightFromStored(row[x], !withAlpha);
            *out++ = static_cast<std::uint8_t>(argb >> 16);
            *out++ = static_cast<std::uint8_t>(argb >> 8);
            *out++ = static_cast<std::uint8_t>(argb);
            if (withAlpha)
                *out++ = static_cast<std::uint8_t>(argb >> 24);
        }
    }
    return packed;
}

// PNG integers are big-endian: 258 is appended as 0, 0, 1, 2.
void AppendUint32(std::vector<std::uint8_t>* bytes, std::uint32_t value)
{
    bytes->push_back(static_cast<std::uint8_t>(value >> 24));
    bytes->push_back(static_cast<std::uint8_t>(value >> 16));
    bytes->push_back(static_cast<std::uint8_t>(value >> 8));
    bytes->push_back(static_cast<std::uint8_t>(value));
}

// Opens a chunk: its length and type; the data follows, then EndChunk.
size_t BeginChunk(std::vector<std::uint8_t>* bytes, const char (&type)[5], std::uint32_t length)
{
    AppendUint32(bytes, length);
    // Taken after the length, because the CRC covers the type and the data but not the length.
    const size_t start = bytes->size();
    // Four characters only; the literal's terminating zero stays out.
    bytes->insert(bytes->end(), type, type + 4);
    return start;
}

// The CRC over the chunk's type and data.
void EndChunk(std::vector<std::uint8_t>* bytes, size_t start)
{
    // The CRC is computed before anything is appended, so it does not cover itself.
    AppendUint32(bytes, libdeflate_crc32(0, bytes->data() + start, bytes->size() - start));
}

} // namespace

// The chunks IHDR, sRGB, one IDAT and IEND, as libpng's plain writer makes them.
HRESULT EncodePng(cairo_surface_t* surface, std::vector<std::uint8_t>* bytes)
{
    bytes->clear();
    // Pending drawing must reach the pixel memory before PackRows reads it directly.
    cairo_surface_flush(surface);
    const bool withAlpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    try {
        const auto width = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface));
        const auto height = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface));
        const std::vector<std::uint8_t> rows = PackRows(surface, withAlpha);
        const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
            libdeflate_alloc_compressor(kDeflateLevel));
        if (!compressor)
            return E_OUTOFMEMORY;
        const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rows.size());
        // Signature, whole IHDR (12 + 13), whole sRGB (12 + 1), the IDAT frame with the largest
        // possible data, and IEND: one allocation serves the appends that follow.
        bytes->reserve(sizeof kSignature + 25 + 13 + 12 + bound + 12);
        bytes->insert(bytes->end(), std::begin(kSignature), std::end(kSignature));

        size_t chunk = BeginChunk(bytes, "IHDR", 13);
        AppendUint32(bytes, width);
        AppendUint32(bytes, height);
        // Eight bits a sample, the colour type, then deflate, the standard filter set and no
        // interlacing.
        bytes->insert(bytes->end(), {8, withAlpha ? kColourTypeRgba : kColourTypeRgb, 0, 0, 0});
        EndChunk(bytes, chunk);

        chunk = BeginChunk(bytes, "sRGB", 1);
        bytes->push_back(kPerceptualIntent);
        EndChunk(bytes, chunk);

        // The compressed size is not known yet, so the IDAT length is written as 0 and filled in
        // here later.
        const size_t lengthAt = bytes->size();
        chunk = BeginChunk(bytes, "IDAT", 0);
        const size_t dataAt = bytes->size();
        bytes->resize(dataAt + bound);
        const size_t compressed =
            libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), bytes->data() + dataAt, bound);
        // libdeflate returns 0 when the result does not fit the buffer.
        if (compressed == 0) {
            bytes->clear();
            return E_FAIL;
        }
        bytes->resize(dataAt + compressed);
        for (int i = 0; i < 4; ++i)
            (*bytes)[lengthAt + static_cast<size_t>(i)] = static_cast<std::uint8_t>(compressed >> (24 - 8 * i));
        // Must follow the cut to the compressed size, since the CRC runs to the vector's end.
        EndChunk(bytes, chunk);

        chunk = BeginChunk(bytes, "IEND", 0);
        EndChunk(bytes, chunk);
    } catch (const std::bad_alloc&) {
        bytes->clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
