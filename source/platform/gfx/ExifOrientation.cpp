/*
 * Finds the orientation number in an Exif block and rearranges a picture's pixels to match it.
 * ReadExifOrientation checks the header and byte order, then walks the first directory through
 * TiffData until it meets the orientation tag. OrientSurface takes such a number and fills a new
 * surface by asking SourceOf, for each shown pixel, which stored pixel belongs there.
 */
#include "platform/gfx/ExifOrientation.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kExifHeaderSize = 6;
constexpr std::size_t kEntrySize = 12;

// The TIFF data after the "Exif\0\0" header, read in its own byte order.
class TiffData {
public:
    TiffData(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    // The sum is made in 64 bits, so a 32-bit offset from the file cannot wrap round and pass. The
    // Number methods do not check bounds themselves: callers must have established the range
    // first.
    bool Has(std::uint64_t offset, std::uint64_t size) const { return offset + size <= bytes_.size(); }
    std::uint16_t Number16(std::size_t offset) const
    {
        const std::uint16_t first = bytes_[offset];
        const std::uint16_t second = bytes_[offset + 1];
        return bigEndian_ ? static_cast<std::uint16_t>(first << 8 | second)
                          : static_cast<std::uint16_t>(second << 8 | first);
    }
    std::uint32_t Number32(std::size_t offset) const
    {
        // The high half comes first in big-endian data and second in little-endian. The
        // little-endian bytes 08 00 00 00 give low 8 and high 0, so 8.
        const std::uint32_t high = Number16(bigEndian_ ? offset : offset + 2);
        const std::uint32_t low = Number16(bigEndian_ ? offset + 2 : offset);
        return high << 16 | low;
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool bigEndian_;
};

// Where the stored pixel of the shown pixel (x, y) lies, for a stored picture of
// width x height.
struct SourcePixel {
    int x;
    int y;
};

// Width and height are those of the stored picture, so for 5 to 8 x runs up to height - 1 and y up
// to width - 1. With orientation 6 and a stored 4 x 3 picture, shown (0, 0) comes from stored (0,
// 2) and shown (2, 3) from (3, 0).
SourcePixel SourceOf(int orientation, int x, int y, int width, int height)
{
    switch (orientation) {
    case 2:
        return {width - 1 - x, y};
    case 3:
        return {width - 1 - x, height - 1 - y};
    case 4:
        return {x, height - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {y, height - 1 - x};
    case 7:
        return {width - 1 - y, height - 1 - x};
    case 8:
        return {width - 1 - y, x};
    default:
        return {x, y};
    }
}

} // namespace

int ReadExifOrientation(std::span<const std::uint8_t> app1)
{
    constexpr std::array<std::uint8_t, kExifHeaderSize> kExifHeader{'E', 'x', 'i', 'f', 0, 0};
    // Eight bytes after the header cover the byte order mark, the number 42 and the directory
    // offset, which are read below without further checks.
    if (app1.size() < kExifHeaderSize + 8 || !std::equal(kExifHeader.begin(), kExifHeader.end(), app1.begin()))
        return 1;
    const std::span<const std::uint8_t> bytes = app1.subspan(kExifHeaderSize);
    const bool bigEndian = bytes[0] == 'M' && bytes[1] == 'M';
    if (!bigEndian && !(bytes[0] == 'I' && bytes[1] == 'I'))
        return 1;
    const TiffData tiff(bytes, bigEndian);
    if (tiff.Number16(2) != 42)
        return 1;
    const std::uint32_t directory = tiff.Number32(4);
    if (!tiff.Has(directory, 2))
        return 1;
    const std::uint16_t count = tiff.Number16(directory);
    for (std::uint32_t entry = 0; entry < count; ++entry) {
        // Entries follow the directory's 2-byte count: with the directory at 8, entry 1 starts at
        // 8 + 2 + 12 = 22.
        const std::uint64_t at = std::uint64_t{directory} + 2 + std::uint64_t{entry} * kEntrySize;
        if (!tiff.Has(at, kEntrySize))
            return 1;
        const auto offset = static_cast<std::size_t>(at);
        if (tiff.Number16(offset) != kOrientationTag)
            continue;
        if (tiff.Number16(offset + 2) != kShortType || tiff.Number32(offset + 4) != 1)
            return 1;
        // A single 16-bit value sits in the first two bytes of the entry's value field in either
        // byte order, so it is read as 16 bits and not as 32.
        const int orientation = tiff.Number16(offset + 8);
        return orientation >= 1 && orientation <= 8 ? orientation : 1;
    }
    return 1;
}

HRESULT OrientSurface(cairo_surface_t* source, int orientation, SurfacePtr* oriented)
{
    const int width = cairo_image_surface_get_width(source);
    const int height = cairo_image_surface_get_height(source);
    const bool sideways = OrientationSwapsSides(orientation);
    const int shownWidth = sideways ? height : width;
    const int shownHeight = sideways ? width : height;
    SurfacePtr made;
    // The surface may start with undefined pixels because the loops below write every one of them.
    if (HRESULT result = CreateUnclearedSurface(shownWidth, shownHeight,
                                                cairo_image_surface_get_format(source) == CAIRO_FORMAT_ARGB32, &made);
        FAILED(result))
        return result;
    // Finishes cairo's pending drawing before the pixels are read directly.
    cairo_surface_flush(source);
    // Stored words are moved as they are.
    for (int y = 0; y < shownHeight; ++y) {
        std::uint32_t* row = SurfaceRow(made.get(), y);
        for (int x = 0; x < shownWidth; ++x) {
            const SourcePixel from = SourceOf(orientation, x, y, width, height);
            row[x] = SurfaceRow(source, from.y)[from.x];
        }
    }
    cairo_surface_mark_dirty(made.get());
    *oriented = std::move(made);
    return S_OK;
}
