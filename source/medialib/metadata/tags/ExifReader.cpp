#include "medialib/metadata/tags/ExifReader.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "medialib/metadata/tags/ByteOrder.h"

namespace {

constexpr int kMaxFillBytes = 6;

constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kComment = 0xFE;

constexpr std::size_t kExifPrefixSize = 6;
constexpr std::size_t kEntrySize = 12;
constexpr std::uint32_t kFirstDirectory = 8;

constexpr std::uint16_t kTagDescription = 0x010E;
constexpr std::uint16_t kTagDateTimeOriginal = 0x9003;
constexpr std::uint16_t kTagExifDirectory = 0x8769;
constexpr std::uint16_t kTagInteroperabilityDirectory = 0xA005;

constexpr std::size_t kMaxDescription = 199;
constexpr std::size_t kDateTimeLength = 19;

// Bytes per component of TIFF field types 1 to 12.
constexpr std::uint64_t kComponentSizes[] = {1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

std::string_view UpToNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

} // namespace

bool ExifReader::ReadFile(const std::wstring& path, int* busy)
{
    TagFileCursor file;
    if (FAILED(file.Open(path, busy)))
        return false;
    ReadApp1(file);
    return true;
}

bool ExifReader::ReadApp1(TagFileCursor& file)
{
    std::uint8_t start[2];
    if (!file.Read(start, sizeof start) || start[0] != 0xFF || start[1] != 0xD8)
        return false;
    std::size_t held = 0;
    bool commentHeld = false;
    std::vector<std::uint8_t> payload;
    while (held < kMaxHeldSegments) {
        std::uint8_t marker = 0;
        int fill = 0;
        do {
            if (!file.Read(&marker, 1))
                return false;
        } while (marker == 0xFF && ++fill <= kMaxFillBytes);
        if (marker == 0xFF)
            return false;
        std::uint8_t length[2];
        if (!file.Read(length, sizeof length))
            return false;
        const std::uint16_t segmentLength = BigEndian16(length);
        if (segmentLength < 2)
            return false;
        payload.resize(segmentLength - 2u);
        if (!file.Read(payload.data(), payload.size()))
            return false;
        switch (marker) {
        case kStartOfScan:
            return true;
        case kEndOfImage:
            return false;
        case kApp0:
            break;
        case kApp1:
            if (payload.size() >= 4 && std::memcmp(payload.data(), "Exif", 4) == 0)
                ParseExif(payload);
            break;
        case kComment:
            // The first comment is kept; later ones are dropped.
            if (!commentHeld) {
                commentHeld = true;
                ++held;
            }
            break;
        default:
            ++held;
            break;
        }
    }
    return false;
}

bool ExifReader::ParseExif(std::span<const std::uint8_t> payload)
{
    if (payload.size() < kExifPrefixSize + 8 || std::memcmp(payload.data(), "Exif\0\0", kExifPrefixSize) != 0)
        return false;
    tiff_ = payload.subspan(kExifPrefixSize);
    if (tiff_[0] == 'I' && tiff_[1] == 'I')
        bigEndian_ = false;
    else if (tiff_[0] == 'M' && tiff_[1] == 'M')
        bigEndian_ = true;
    else
        return false;
    const std::uint32_t firstOffset = Number32(4);
    if (Number16(2) != 42 || firstOffset < 8 || firstOffset > 16)
        return false;
    walked_.clear();
    const bool parsed = ParseIfd(kFirstDirectory, 0);
    tiff_ = {};
    return parsed;
}

bool ExifReader::ParseIfd(std::uint32_t offset, int depth)
{
    // A directory met again (one pointing at itself, two at each other) ends the walk.
    if (depth > kMaxDirectoryDepth || !walked_.insert(offset).second)
        return false;
    const std::uint64_t size = tiff_.size();
    if (std::uint64_t{offset} + 2 > size)
        return false;
    const std::uint16_t count = Number16(offset);
    const std::uint64_t entriesEnd = std::uint64_t{offset} + 2 + std::uint64_t{count} * kEntrySize;
    if (entriesEnd > size)
        return false;
    for (std::uint16_t index = 0; index < count; ++index) {
        const std::size_t entry = offset + 2 + std::size_t{index} * kEntrySize;
        const std::uint16_t tag = Number16(entry);
        const std::uint16_t format = Number16(entry + 2);
        if (format > 12)
            return false;
        const std::uint64_t valueSize =
            format == 0 ? 0 : std::uint64_t{Number32(entry + 4)} * kComponentSizes[format - 1];
        std::uint64_t valueOffset = entry + 8;
        if (valueSize > 4) {
            valueOffset = Number32(entry + 8);
            if (valueOffset + valueSize > size)
                return false;
        }
        const std::string_view value(reinterpret_cast<const char*>(tiff_.data() + valueOffset),
                                     static_cast<std::size_t>(valueSize));
        switch (tag) {
        case kTagDescription: {
            std::string_view text = UpToNul(value);
            text = text.substr(0, text.find_last_not_of(' ') + 1);
            description_ = text.substr(0, kMaxDescription);
            break;
        }
        case kTagDateTimeOriginal:
            dateTime_ = UpToNul(value.substr(0, kDateTimeLength));
            break;
        case kTagExifDirectory:
        case kTagInteroperabilityDirectory: {
            const std::uint32_t directory = Number32(entry + 8);
            if (directory >= size || !ParseIfd(directory, depth + 1))
                return false;
            break;
        }
        default:
            break;
        }
    }
    // A directory that ends the data has no room for a next-directory offset.
    if (entriesEnd + 4 > size)
        return true;
    const std::uint32_t next = Number32(static_cast<std::size_t>(entriesEnd));
    if (next == 0)
        return true;
    if (next >= size)
        return false;
    return ParseIfd(next, depth + 1);
}

std::uint16_t ExifReader::Number16(std::size_t offset) const
{
    return bigEndian_ ? BigEndian16(tiff_.data() + offset) : LittleEndian16(tiff_.data() + offset);
}

std::uint32_t ExifReader::Number32(std::size_t offset) const
{
    return bigEndian_ ? BigEndian32(tiff_.data() + offset) : LittleEndian32(tiff_.data() + offset);
}
