/*
 * Builds binary tag fixtures by joining strings from the inside out: the caller makes the
 * innermost pieces, and each wrapper puts identifiers and sizes around a finished payload. All
 * integers come from Number, which fixes their width and byte order. Sizes are computed from the
 * real payload but cast to the field width without a check, so pieces must fit their fields. Item
 * counts, types and flags passed in by the caller are written as given.
 */
#include "medialib/metadata/TagFormatHelpers.h"

#include <algorithm>

#include "platform/com/Guid.h"
#include "platform/text/Utf.h"

namespace tag_test {

namespace {

// Writes the lowest bytes of the value and drops the rest: 0x1234 in two bytes gives 34 12, or 12
// 34 in big-endian order. At most 8 bytes, since a wider shift would be undefined.
std::string Number(std::uint64_t value, int bytes, bool bigEndian)
{
    std::string text(static_cast<std::size_t>(bytes), '\0');
    for (int i = 0; i < bytes; ++i)
        text[bigEndian ? bytes - 1 - i : i] = static_cast<char>(value >> (8 * i));
    return text;
}

// Writes one of two record layouts after a 16-bit count. The library form has a reserved word, the
// stream number and a 32-bit value length, with all lengths before the name; the other form puts
// the name right after its length, has a 16-bit value length and ignores the stream. Name lengths
// are bytes including the NUL, so "ab" counts as 6.
std::string AsfAttributes(const std::vector<AsfAttribute>& attributes, bool library)
{
    std::string records = LittleEndian16(static_cast<std::uint16_t>(attributes.size()));
    for (const AsfAttribute& attribute : attributes) {
        const std::string name = Utf16Le(attribute.name);
        if (library) {
            records += LittleEndian16(0) + LittleEndian16(attribute.stream)
                + LittleEndian16(static_cast<std::uint16_t>(name.size())) + LittleEndian16(attribute.type)
                + LittleEndian32(static_cast<std::uint32_t>(attribute.value.size())) + name + attribute.value;
        } else {
            records += LittleEndian16(static_cast<std::uint16_t>(name.size())) + name + LittleEndian16(attribute.type)
                + LittleEndian16(static_cast<std::uint16_t>(attribute.value.size())) + attribute.value;
        }
    }
    return records;
}

} // namespace

std::string LittleEndian16(std::uint16_t value)
{
    return Number(value, 2, false);
}

std::string LittleEndian32(std::uint32_t value)
{
    return Number(value, 4, false);
}

std::string LittleEndian64(std::uint64_t value)
{
    return Number(value, 8, false);
}

std::string Utf16Le(std::wstring_view text)
{
    std::string bytes;
    // Goes through UTF-16 because wchar_t is wider on this platform: a character beyond the 16-bit
    // range becomes two units. An empty text still yields the two NUL bytes.
    for (char16_t unit : WideToUtf16(text))
        bytes += LittleEndian16(unit);
    return bytes + std::string(2, '\0');
}

// The array size admits only 36 characters plus the NUL, so a GUID of another length does not
// compile. The first three fields are swapped and the last eight bytes keep their order:
// 75B22630-668E-11CF-... starts 30 26 B2 75 8E 66 CF 11.
std::string AsfGuid(const char (&text)[37])
{
    const GUID guid = MakeGuid(text);
    return LittleEndian32(guid.Data1) + LittleEndian16(guid.Data2) + LittleEndian16(guid.Data3)
        + std::string(reinterpret_cast<const char*>(guid.Data4), 8);
}

std::string AsfObject(const char (&guid)[37], std::string_view payload)
{
    // The size includes the 16 bytes of GUID and its own 8, so a 10 byte payload is stored as 34.
    return AsfGuid(guid) + LittleEndian64(payload.size() + 24) + std::string(payload);
}

std::string AsfFile(std::string_view objects)
{
    // 30 is the 24 byte object head plus the 4 byte count and 2 more bytes that precede the
    // objects. The count is written as 0 whatever is inside, so a reader has to walk by size.
    const std::string header = AsfGuid("75B22630-668E-11CF-A6D9-00AA0062CE6C") + LittleEndian64(objects.size() + 30)
        + LittleEndian32(0) + std::string("\x01\x02", 2) + std::string(objects);
    const std::string data = AsfObject("75B22636-668E-11CF-A6D9-00AA0062CE6C", std::string(26 + 64, '\0'));
    return header + data;
}

std::string AsfContentDescription(std::wstring_view title, std::wstring_view author, std::wstring_view rating)
{
    // An absent text has length 0 and not even a NUL, while "A" has length 4. The third and fourth
    // slots stay empty. All five lengths come before the first text, hence the two loops.
    const std::string texts[] = {title.empty() ? "" : Utf16Le(title), author.empty() ? "" : Utf16Le(author), "", "",
                                 rating.empty() ? "" : Utf16Le(rating)};
    std::string payload;
    for (const std::string& text : texts)
        payload += LittleEndian16(static_cast<std::uint16_t>(text.size()));
    for (const std::string& text : texts)
        payload += text;
    return AsfObject("75B22633-668E-11CF-A6D9-00AA0062CE6C", payload);
}

std::string AsfFileProperties(std::uint64_t playDuration, std::uint64_t prerollMilliseconds, std::uint32_t maxBitrate)
{
    // The duration fills two fields and is written unconverted, without taking the preroll off;
    // units are up to the caller.
    const std::string payload = std::string(16, '\x11') + LittleEndian64(0) + LittleEndian64(0) + LittleEndian64(1)
        + LittleEndian64(playDuration) + LittleEndian64(playDuration) + LittleEndian64(prerollMilliseconds)
        + LittleEndian32(2) + LittleEndian32(3200) + LittleEndian32(3200) + LittleEndian32(maxBitrate);
    return AsfObject("8CABDCA1-A947-11CF-8EE4-00C00C205365", payload);
}

std::string AsfString(std::wstring_view text)
{
    return Utf16Le(text);
}

std::string AsfPicture(std::uint8_t type, std::string_view data)
{
    // The length covers the image data alone, not the two texts before it. The empty description
    // still takes its NUL.
    return std::string(1, static_cast<char>(type)) + LittleEndian32(static_cast<std::uint32_t>(data.size()))
        + Utf16Le(L"image/jpeg") + Utf16Le(L"") + std::string(data);
}

std::string AsfExtendedContentDescription(const std::vector<AsfAttribute>& attributes)
{
    return AsfObject("D2D0A440-E307-11D2-97F0-00A0C95EA850", AsfAttributes(attributes, false));
}

std::string AsfMetadataLibrary(const std::vector<AsfAttribute>& attributes)
{
    // The inner object is finished first because the extension stores its full size, head
    // included. With no attributes the library is 2 + 24 = 26 bytes, and the extension is 24 + 16
    // + 2 + 4 + 26 = 72.
    const std::string library = AsfObject("44231C94-9498-49D1-A141-1D134E457054", AsfAttributes(attributes, true));
    return AsfObject("5FBF03B5-A92E-11CF-8EE3-00C00C205365",
                     AsfGuid("ABD3D211-A9BA-11cf-8EE6-00C00C205365") + LittleEndian16(6)
                         + LittleEndian32(static_cast<std::uint32_t>(library.size())) + library);
}

std::string OggPage(std::string_view body, std::uint32_t sequence)
{
    std::string segments;
    std::size_t left = body.size();
    // A segment shorter than 255 ends the packet, so one is always written: 600 bytes give 255,
    // 255, 90, exactly 255 give 255, 0, and an empty body gives a single 0. The segment count is
    // one byte, which limits the body to 65024 bytes.
    do {
        const std::size_t segment = std::min<std::size_t>(left, 255);
        segments.push_back(static_cast<char>(segment));
        left -= segment;
        if (segment < 255)
            break;
    } while (true);
    // Sequence 0 carries the flag for the beginning of the stream. The fixed serial number ties
    // the pages together. The checksum field stays 0, so these pages suit a reader that does not
    // verify it.
    return "OggS" + std::string(1, '\0') + std::string(1, sequence == 0 ? '\x02' : '\0') + LittleEndian64(0)
        + LittleEndian32(0x1234) + LittleEndian32(sequence) + LittleEndian32(0)
        + std::string(1, static_cast<char>(segments.size())) + segments + std::string(body);
}

std::string VorbisCommentBlock(std::string_view vendor, const std::vector<std::string>& comments)
{
    std::string block = LittleEndian32(static_cast<std::uint32_t>(vendor.size())) + std::string(vendor)
        + LittleEndian32(static_cast<std::uint32_t>(comments.size()));
    for (const std::string& comment : comments)
        block += LittleEndian32(static_cast<std::uint32_t>(comment.size())) + comment;
    return block;
}

std::string FlacBlock(std::uint8_t type, bool last, std::string_view payload)
{
    // The top bit marks the last block, so the type must stay below 0x80: type 4 as the last block
    // gives 0x84. The length is big-endian, unlike those inside a Vorbis comment block.
    return std::string(1, static_cast<char>(type | (last ? 0x80 : 0))) + Number(payload.size(), 3, true)
        + std::string(payload);
}

std::string FlacFile(std::string_view blocks)
{
    return "fLaC" + std::string(blocks);
}

std::string ApeItem(std::string_view key, std::string_view value, std::uint32_t flags)
{
    return LittleEndian32(static_cast<std::uint32_t>(value.size())) + LittleEndian32(flags) + std::string(key)
        + std::string(1, '\0') + std::string(value);
}

std::string ApeTagBytes(std::string_view items, std::uint32_t count)
{
    // The footer is 8 + 4 * 4 + 8 = 32 bytes, which the stored size adds to the items.
    return std::string(items) + "APETAGEX" + LittleEndian32(2000)
        + LittleEndian32(static_cast<std::uint32_t>(items.size() + 32)) + LittleEndian32(count) + LittleEndian32(0)
        + std::string(8, '\0');
}

std::string ExifTiff(bool bigEndian, const std::vector<ExifEntry>& ifd0, const std::vector<ExifEntry>& exifIfd)
{
    auto number = [bigEndian](std::uint64_t value, int bytes) { return Number(value, bytes, bigEndian); };
    std::vector<ExifEntry> first = ifd0;
    // The empty value marks this entry, so that directory() fills in the offset of the Exif
    // directory. It is added before the sizes are computed because it takes up 12 bytes of IFD0.
    if (!exifIfd.empty())
        first.push_back(ExifEntry{0x8769, 4, 1, ""});
    // Each directory is a 2 byte count, 12 bytes per entry and a 4 byte link, and all offsets are
    // known before anything is written. One entry in each list makes IFD0 30 bytes with the
    // pointer, so the Exif directory starts at 8 + 30 = 38 and the data at 38 + 18 = 56.
    const std::size_t firstSize = 2 + 12 * first.size() + 4;
    const std::size_t exifOffset = 8 + firstSize;
    const std::size_t exifSize = exifIfd.empty() ? 0 : 2 + 12 * exifIfd.size() + 4;
    std::size_t dataOffset = exifOffset + exifSize;
    std::string data;
    auto directory = [&](const std::vector<ExifEntry>& entries) {
        std::string bytes = number(entries.size(), 2);
        for (const ExifEntry& entry : entries) {
            bytes += number(entry.tag, 2) + number(entry.format, 2) + number(entry.count, 4);
            if (entry.tag == 0x8769 && entry.value.empty()) {
                bytes += number(exifOffset, 4);
            } else if (entry.value.size() <= 4) {
                // Short values sit in the entry itself, padded at the end. Their bytes are copied
                // as given, so the caller must already have them in the chosen byte order.
                std::string value = entry.value;
                value.resize(4, '\0');
                bytes += value;
            } else {
                // The offset has to be taken before the value is appended: with data starting at
                // 56 and 20 bytes already stored, the next value lies at 76.
                bytes += number(dataOffset + data.size(), 4);
                data += entry.value;
            }
        }
        return bytes + number(0, 4);
    };
    std::string tiff = (bigEndian ? "MM" : "II") + number(42, 2) + number(8, 4);
    tiff += directory(first);
    if (!exifIfd.empty())
        tiff += directory(exifIfd);
    return tiff + data;
}

std::string ExifSegment(std::string_view tiff)
{
    // The explicit length keeps the two NULs, where a plain literal would stop at the first. The
    // segment length below counts itself but not the marker: 100 bytes of TIFF give 108.
    const std::string payload = std::string("Exif\0\0", 6) + std::string(tiff);
    return std::string("\xFF\xE1", 2) + Number(payload.size() + 2, 2, true) + payload;
}

std::string WithApp1(std::string_view jpeg, std::string_view segment)
{
    // Expects at least the two SOI bytes; substr throws on a shorter string.
    return std::string(jpeg.substr(0, 2)) + std::string(segment) + std::string(jpeg.substr(2));
}

} // namespace tag_test
