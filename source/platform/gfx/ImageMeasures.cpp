/*
 * Finds a picture's size and depth by looking at its leading bytes and picking the format from its
 * signature. Both public overloads fill a zeroed 32-byte buffer and pass it on with the count of
 * bytes really read, which decides what formats may be tried. PNG, GIF and BMP are answered from
 * that buffer alone; a JPEG has its frame header at no fixed place, so its segments are walked
 * through ReadAt, which hides whether the source is a file or memory.
 */
#include "platform/gfx/ImageMeasures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "platform/com/UniqueFd.h"
#include "platform/gfx/ExifOrientation.h"
#include "platform/text/Utf.h"

namespace {

using Bytes = std::array<std::uint8_t, 32>;

// The picture's bytes: from an open file, or held in memory.
struct PictureSource {
    // A descriptor of 0 or more selects the file, a negative one selects bytes. Neither is owned
    // here, so both must outlive the measuring.
    int file = -1;
    std::span<const std::uint8_t> bytes;
};

// Delivers exactly count bytes or fails; after a failure the buffer may be partly filled.
bool ReadAt(const PictureSource& source, off_t offset, std::uint8_t* buffer, size_t count)
{
    if (source.file < 0) {
        // The offset is checked first so that the subtraction cannot wrap. With 10 bytes held,
        // offset 8 and count 4 fail because only 2 remain.
        if (offset < 0 || static_cast<size_t>(offset) > source.bytes.size()
            || count > source.bytes.size() - static_cast<size_t>(offset))
            return false;
        std::memcpy(buffer, source.bytes.data() + offset, count);
        return true;
    }
    size_t done = 0;
    while (done < count) {
        // pread may return fewer bytes than asked, so the loop continues from where it stopped; 0
        // means the file ended too soon.
        const ssize_t got = ::pread(source.file, buffer + done, count - done, offset + static_cast<off_t>(done));
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

int BigEndian16(const std::uint8_t* p)
{
    return (p[0] << 8) | p[1];
}

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

int LittleEndian16(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

std::int32_t LittleEndian32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16)
                                     | (std::uint32_t{p[3]} << 24));
}

bool IsStartOfFrame(std::uint8_t marker)
{
    // The three exceptions lie inside the range but start no frame: C4 holds Huffman tables, C8 is
    // reserved and CC holds arithmetic coding conditions.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments up to the first start-of-frame. The size is the shown picture's:
// an Exif orientation that turns it a quarter exchanges the sides, as the decode does.
bool MeasureJpeg(const PictureSource& file, ImageMeasures* measures)
{
    // Skips the two-byte start-of-image marker that MeasureSource has already matched.
    off_t offset = 2;
    std::uint8_t header[4];
    int orientation = 1;
    // A marker may be preceded by fill bytes 0xFF.
    for (int segments = 0; segments < 4096; ++segments) {
        if (!ReadAt(file, offset, header, 2) || header[0] != 0xFF)
            return false;
        if (header[1] == 0xFF) {
            ++offset;
            continue;
        }
        const std::uint8_t marker = header[1];
        // These markers stand alone without a length field, so only their two bytes are skipped.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            offset += 2;
            continue;
        }
        // The end of the image or the start of scan data before any frame header means there is no
        // size to find.
        if (marker == 0xD9 || marker == 0xDA || !ReadAt(file, offset + 2, header, 2))
            return false;
        // The length counts its own two bytes but not the marker, so anything below 2 is
        // malformed.
        const int length = BigEndian16(header);
        if (length < 2)
            return false;
        if (IsStartOfFrame(marker)) {
            std::uint8_t frame[6];
            // Two length bytes plus the six read here: precision, height, width and component
            // count. Precision 8 with 3 components gives 24 bits.
            if (length < 8 || !ReadAt(file, offset + 4, frame, sizeof frame))
                return false;
            measures->height = BigEndian16(frame + 1);
            measures->width = BigEndian16(frame + 3);
            if (OrientationSwapsSides(orientation))
                std::swap(measures->width, measures->height);
            measures->bitsPerPixel = frame[0] * frame[5];
            return true;
        }
        // Exif data is looked for only until an orientation other than 1 turns up. An unreadable
        // payload leaves the orientation as it was and the walk goes on.
        if (marker == 0xE1 && orientation == 1) {
            std::vector<std::uint8_t> payload(static_cast<size_t>(length - 2));
            if (ReadAt(file, offset + 4, payload.data(), payload.size()))
                orientation = ReadExifOrientation(payload);
        }
        // Moves past the marker and its segment: a length of 16 advances 18 bytes.
        offset += 2 + length;
    }
    return false;
}

bool MeasurePng(const Bytes& bytes, ImageMeasures* measures)
{
    // The eight signature bytes and a four-byte chunk length come before the chunk name, which
    // must be the header chunk. The fields after it are big-endian.
    if (std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return false;
    const std::uint32_t width = BigEndian32(bytes.data() + 16);
    const std::uint32_t height = BigEndian32(bytes.data() + 20);
    const int depth = bytes[24];
    int channels = 0;
    // The colour type gives the samples per pixel: grey or palette index 1, RGB 3, grey with alpha
    // 2, RGBA 4. Type 6 at depth 8 gives 32 bits.
    switch (bytes[25]) {
    case 0:
    case 3:
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return false;
    }
    // A larger value would not fit the int fields.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    measures->width = static_cast<int>(width);
    measures->height = static_cast<int>(height);
    measures->bitsPerPixel = channels * depth;
    return true;
}

bool MeasureBmp(const Bytes& bytes, ImageMeasures* measures)
{
    // The info header follows the 14-byte file header and begins with its own size, which tells
    // the layouts apart: the 12-byte one has 16-bit sides, those from 40 bytes on have signed
    // 32-bit sides.
    const std::int32_t headerSize = LittleEndian32(bytes.data() + 14);
    if (headerSize == 12) {
        measures->width = LittleEndian16(bytes.data() + 18);
        measures->height = LittleEndian16(bytes.data() + 20);
        measures->bitsPerPixel = LittleEndian16(bytes.data() + 24);
        return true;
    }
    if (headerSize < 40)
        return false;
    const std::int32_t width = LittleEndian32(bytes.data() + 18);
    const std::int32_t height = LittleEndian32(bytes.data() + 22);
    // A negative height marks a top-down picture.
    if (width < 0 || height == INT32_MIN)
        return false;
    measures->width = width;
    measures->height = std::abs(height);
    measures->bitsPerPixel = LittleEndian16(bytes.data() + 28);
    return true;
}

// Measures the picture from its first bytes (those that were there, at most 32) and,
// for a JPEG, its segments.
HRESULT MeasureSource(const PictureSource& source, const Bytes& bytes, size_t size, ImageMeasures* measures)
{
    if (size < 4)
        return E_FAIL;
    // Filled apart from the caller's record, which therefore stays untouched on failure.
    ImageMeasures found;
    bool known = false;
    if (bytes[0] == 0xFF && bytes[1] == 0xD8)
        known = MeasureJpeg(source, &found);
    else if (size >= 26 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
        known = MeasurePng(bytes, &found);
    else if (size >= 10
             && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0)) {
        found.width = LittleEndian16(bytes.data() + 6);
        found.height = LittleEndian16(bytes.data() + 8);
        found.bitsPerPixel = 8;
        known = true;
    } else if (size >= 30 && bytes[0] == 'B' && bytes[1] == 'M') {
        known = MeasureBmp(bytes, &found);
    }
    if (!known)
        return E_FAIL;
    *measures = found;
    return S_OK;
}

} // namespace

HRESULT ReadImageMeasures(std::wstring_view path, ImageMeasures* measures)
{
    const UniqueFd file(::open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        return E_FAIL;
    Bytes bytes{};
    const ssize_t got = ::pread(file.Get(), bytes.data(), bytes.size(), 0);
    // Covers a failed read (-1) as well as a file too short to identify.
    if (got < 4)
        return E_FAIL;
    return MeasureSource(PictureSource{file.Get(), {}}, bytes, static_cast<size_t>(got), measures);
}

HRESULT ReadImageMeasures(std::span<const std::uint8_t> picture, ImageMeasures* measures)
{
    Bytes bytes{};
    const size_t size = std::min(picture.size(), bytes.size());
    std::memcpy(bytes.data(), picture.data(), size);
    return MeasureSource(PictureSource{-1, picture}, bytes, size, measures);
}
