/*
 * Decodes a BMP in two stages. ReadLayout turns the headers into a BmpLayout and checks that the
 * headers, masks and palette lie within the data; DecodeBmp then checks the pixel rows as a whole
 * and converts them one pixel at a time through ReadPixel. ReadPixel and the getters of ByteReader
 * test no bounds, so a new read needs a Has before it.
 */
#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>

#include "platform/gfx/ImageDecoder.h"

// Windows bitmap files: core and info headers (with their V2 to V5 extensions),
// 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed or with bit fields, stored
// bottom-up or top-down. Run-length encoded files are refused.
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kMaxHeaderSize = 124;
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;

std::uint32_t Read32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Has(std::uint64_t offset, std::uint64_t count) const
    {
        // The first test keeps the subtraction from wrapping, and offset + count, which could
        // overflow, is never formed.
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    std::uint16_t U16(size_t offset) const
    {
        return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
    }
    std::uint32_t U32(size_t offset) const { return Read32(bytes_.data() + offset); }
    std::int32_t I32(size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
    const std::uint8_t* At(size_t offset) const { return bytes_.data() + offset; }

private:
    std::span<const std::uint8_t> bytes_;
};

// One colour channel described by a mask: its value scaled to 0..255.
struct ChannelMask {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t maximum = 0;

    explicit ChannelMask(std::uint32_t value = 0) : mask(value)
    {
        if (mask) {
            // For the mask 0x07E0 the shift is 5 and the maximum 63.
            shift = std::countr_zero(mask);
            maximum = mask >> shift;
        }
    }
    std::uint32_t Read(std::uint32_t pixel) const
    {
        // Half the maximum is added to round to the nearest value: 16 of 31 gives (4080 + 15) / 31
        // = 132. An empty mask reads as 0, which also avoids dividing by zero.
        return maximum ? (((pixel & mask) >> shift) * 255 + maximum / 2) / maximum : 0;
    }
};

struct BmpLayout {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    std::uint32_t compression = BI_RGB;
    size_t pixelOffset = 0;
    size_t paletteOffset = 0;
    size_t paletteEntrySize = 4;
    std::uint32_t paletteCount = 0;
    ChannelMask red, green, blue, alpha;
};

std::optional<BmpLayout> ReadLayout(const ByteReader& reader)
{
    if (!reader.Has(0, kFileHeaderSize + 4))
        return std::nullopt;
    BmpLayout layout;
    // Counted from the start of the file, like the literal offsets below; the header begins at 14,
    // so offset 18 is its byte 4.
    layout.pixelOffset = reader.U32(10);
    const std::uint32_t headerSize = reader.U32(kFileHeaderSize);
    if (!reader.Has(kFileHeaderSize, headerSize))
        return std::nullopt;
    // This header has unsigned 16-bit sizes, three-byte palette entries and no compression or
    // palette count, so those two keep their defaults.
    if (headerSize == kCoreHeaderSize) {
        layout.width = reader.U16(18);
        layout.height = reader.U16(20);
        layout.bitsPerPixel = reader.U16(24);
        layout.paletteEntrySize = 3;
    } else if (headerSize >= kInfoHeaderSize && headerSize <= kMaxHeaderSize) {
        layout.width = reader.I32(18);
        // Widened to 64 bits before the sign is changed, since the smallest 32-bit value has no
        // positive counterpart.
        const std::int64_t height = reader.I32(22);
        layout.topDown = height < 0;
        layout.height = height < 0 ? -height : height;
        layout.bitsPerPixel = reader.U16(28);
        layout.compression = reader.U32(30);
        layout.paletteCount = reader.U32(46);
    } else {
        return std::nullopt;
    }
    layout.paletteOffset = kFileHeaderSize + headerSize;

    if (layout.compression == BI_BITFIELDS) {
        if (layout.bitsPerPixel != 16 && layout.bitsPerPixel != 32)
            return std::nullopt;
        // A plain info header keeps its three masks right after it.
        const size_t masks = headerSize == kInfoHeaderSize ? layout.paletteOffset : kFileHeaderSize + kInfoHeaderSize;
        if (!reader.Has(masks, 12))
            return std::nullopt;
        layout.red = ChannelMask(reader.U32(masks));
        layout.green = ChannelMask(reader.U32(masks + 4));
        layout.blue = ChannelMask(reader.U32(masks + 8));
        // Only a header of at least 56 bytes has room for a fourth mask; with a shorter one alpha
        // stays empty and the picture is opaque.
        if (headerSize >= kInfoHeaderSize + 16)
            layout.alpha = ChannelMask(reader.U32(masks + 12));
        if (headerSize == kInfoHeaderSize)
            layout.paletteOffset += 12;
    } else if (layout.compression == BI_RGB) {
        if (layout.bitsPerPixel == 16) {
            // Five bits for each channel; the top bit belongs to no mask and is ignored.
            layout.red = ChannelMask(0x7C00);
            layout.green = ChannelMask(0x03E0);
            layout.blue = ChannelMask(0x001F);
        }
    } else {
        return std::nullopt;
    }

    switch (layout.bitsPerPixel) {
    case 1:
    case 4:
    case 8: {
        const std::uint32_t full = 1u << layout.bitsPerPixel;
        // A count of 0 means a full palette, and a larger one is cut to what the pixels can
        // address: 16 entries for 4 bits.
        if (layout.paletteCount == 0 || layout.paletteCount > full)
            layout.paletteCount = full;
        if (!reader.Has(layout.paletteOffset, std::uint64_t{layout.paletteCount} * layout.paletteEntrySize))
            return std::nullopt;
        break;
    }
    case 16:
    case 24:
    case 32:
        layout.paletteCount = 0;
        break;
    default:
        return std::nullopt;
    }
    if (layout.width < 1 || layout.height < 1)
        return std::nullopt;
    return layout;
}

std::uint32_t PaletteColour(const ByteReader& reader, const BmpLayout& layout, std::uint32_t index)
{
    // A palette may be shorter than the pixels can address. With 10 entries, index 12 gives opaque
    // black instead of a read past the checked range.
    if (index >= layout.paletteCount)
        return 0xFF000000u;
    const std::uint8_t* entry = reader.At(layout.paletteOffset + index * layout.paletteEntrySize);
    return 0xFF000000u | (std::uint32_t{entry[2]} << 16) | (std::uint32_t{entry[1]} << 8) | entry[0];
}

std::uint32_t ReadPixel(const ByteReader& reader, const BmpLayout& layout, const std::uint8_t* row, std::int64_t x)
{
    switch (layout.bitsPerPixel) {
    case 1:
        // The leftmost pixel is in the highest bit: x = 10 reads byte 1 shifted right by 5.
        return PaletteColour(reader, layout, (row[x / 8] >> (7 - x % 8)) & 0x01);
    case 4:
        // Even pixels take the high half of the byte, so x = 5 reads the low half of byte 2.
        return PaletteColour(reader, layout, (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F);
    case 8:
        return PaletteColour(reader, layout, row[x]);
    case 24: {
        const std::uint8_t* p = row + x * 3;
        return 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
    case 16:
    case 32: {
        const std::uint32_t value = layout.bitsPerPixel == 16
            ? std::uint32_t{row[x * 2]} | (std::uint32_t{row[x * 2 + 1]} << 8)
            : Read32(row + x * 4);
        // Without bit fields the fourth byte is not taken as alpha, and the pixel is made opaque.
        if (layout.bitsPerPixel == 32 && layout.compression == BI_RGB)
            return 0xFF000000u | (value & 0x00FFFFFFu);
        const std::uint32_t a = layout.alpha.mask ? layout.alpha.Read(value) : 0xFFu;
        return (a << 24) | (layout.red.Read(value) << 16) | (layout.green.Read(value) << 8) | layout.blue.Read(value);
    }
    default:
        return 0;
    }
}

} // namespace

HRESULT DecodeBmp(std::span<const std::uint8_t> bytes, SurfacePtr* surface)
{
    surface->reset();
    const ByteReader reader(bytes);
    const std::optional<BmpLayout> layout = ReadLayout(reader);
    if (!layout)
        return E_FAIL;
    if (!IsAllowedImageSize(layout->width, layout->height))
        return E_OUTOFMEMORY;
    // Rows are padded to a multiple of four bytes: 10 pixels of 24 bits take 30 bytes and are
    // stored in (240 + 31) / 32 * 4 = 32.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(layout->width) * layout->bitsPerPixel + 31) / 32) * 4;
    if (!reader.Has(layout->pixelOffset, stride * static_cast<std::uint64_t>(layout->height)))
        return E_FAIL;

    const bool withAlpha = layout->alpha.mask != 0;
    SurfacePtr decoded;
    if (HRESULT result =
            CreateSurface(static_cast<int>(layout->width), static_cast<int>(layout->height), withAlpha, &decoded);
        FAILED(result))
        return result;
    for (std::int64_t y = 0; y < layout->height; ++y) {
        // Bottom-up files store the last row first: with a height of 3, the top row is stored row
        // 2.
        const std::int64_t stored = layout->topDown ? y : layout->height - 1 - y;
        const std::uint8_t* row =
            reader.At(layout->pixelOffset + static_cast<size_t>(stored * static_cast<std::int64_t>(stride)));
        std::uint32_t* target = SurfaceRow(decoded.get(), static_cast<int>(y));
        for (std::int64_t x = 0; x < layout->width; ++x) {
            const std::uint32_t argb = ReadPixel(reader, *layout, row, x);
            // A cairo surface with alpha holds premultiplied colour; opaque pixels are the same
            // either way.
            target[x] = withAlpha ? PremultiplyArgb(argb) : argb;
        }
    }
    // Cairo must be told of pixels written directly. The caller's pointer is set only after this,
    // so it stays empty on every failure.
    cairo_surface_mark_dirty(decoded.get());
    *surface = std::move(decoded);
    return S_OK;
}
