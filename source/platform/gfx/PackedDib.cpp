/*
 * Decodes a picture and lays it out as one block of memory, header first and pixels right after
 * it. The decoded surface is read top to bottom while the rows are written from the end of the
 * block backwards.
 */
#include "platform/gfx/PackedDib.h"

#include "platform/gfx/BitmapInfo.h"
#include "platform/gfx/ImageDecoder.h"

#include <cstring>

HRESULT DecodeToPackedDib(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* dib)
{
    if (!dib)
        return E_POINTER;
    // Cleared before decoding, so a failed decode leaves no earlier content behind.
    dib->clear();
    SurfacePtr surface;
    const HRESULT decoded = DecodeImage(bytes, DecodeOptions{}, &surface);
    if (FAILED(decoded))
        return decoded;
    cairo_surface_flush(surface.get());
    const int width = cairo_image_surface_get_width(surface.get());
    const int height = cairo_image_surface_get_height(surface.get());
    const bool opaque = cairo_image_surface_get_format(surface.get()) != CAIRO_FORMAT_ARGB32;
    // Four bytes a pixel already meet the format's rule that rows are multiples of four bytes, so
    // no padding is added.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A positive height declares the rows bottom-up, which the row placement below must match.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(rowBytes * static_cast<std::size_t>(height));
    dib->resize(sizeof header + header.biSizeImage);
    std::memcpy(dib->data(), &header, sizeof header);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = SurfaceRow(surface.get(), y);
        // With a height of 3, surface row 0 lands in stored row 2 and row 2 in stored row 0.
        std::uint8_t* out = dib->data() + sizeof header + static_cast<std::size_t>(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t argb = StraightFromStored(row[x], opaque);
            out[x * 4] = static_cast<std::uint8_t>(argb);
            out[x * 4 + 1] = static_cast<std::uint8_t>(argb >> 8);
            out[x * 4 + 2] = static_cast<std::uint8_t>(argb >> 16);
            out[x * 4 + 3] = static_cast<std::uint8_t>(argb >> 24);
        }
    }
    return S_OK;
}
