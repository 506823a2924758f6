#pragma once
// Building the fixtures of the Windows Media, Ogg, FLAC, APE and Exif reader tests
// byte by byte: ASF header objects and attributes, Ogg pages, Vorbis comment
// blocks, FLAC metadata blocks, APEv2 tags and TIFF data in JPEG APP1 segments.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tag_test {

std::string LittleEndian16(std::uint16_t value);
std::string LittleEndian32(std::uint32_t value);
std::string LittleEndian64(std::uint64_t value);
// UTF-16LE with a terminating NUL, as ASF stores texts.
std::string Utf16Le(std::wstring_view text);

// ASF: a GUID in the file's byte order ("75B22630-668E-11CF-A6D9-00AA0062CE6C"), an
// object, and a file whose Header Object holds the objects and whose Data Object
// follows.
std::string AsfGuid(const char (&text)[37]);
std::string AsfObject(const char (&guid)[37], std::string_view payload);
std::string AsfFile(std::string_view objects);
std::string AsfContentDescription(std::wstring_view title, std::wstring_view author, std::wstring_view rating = {});
std::string AsfFileProperties(std::uint64_t playDuration, std::uint64_t prerollMilliseconds, std::uint32_t maxBitrate);

// An attribute with its on-disk type (0 string, 1 bytes, 3 DWORD, 6 GUID...).
struct AsfAttribute {
    std::wstring name;
    std::uint16_t type;
    std::string value;
    std::uint16_t stream = 0;
};
std::string AsfString(std::wstring_view text);
// A "WM/Picture" value: type, data length, MIME type, description, data.
std::string AsfPicture(std::uint8_t type, std::string_view data);
std::string AsfExtendedContentDescription(const std::vector<AsfAttribute>& attributes);
// The Metadata Library object inside a Header Extension object.
std::string AsfMetadataLibrary(const std::vector<AsfAttribute>& attributes);

// Ogg: one page around a body (at most 255 segments); a Vorbis comment block.
std::string OggPage(std::string_view body, std::uint32_t sequence);
std::string VorbisCommentBlock(std::string_view vendor, const std::vector<std::string>& comments);

// FLAC: a metadata block (type, last-block flag, payload) and the marker in front.
std::string FlacBlock(std::uint8_t type, bool last, std::string_view payload);
std::string FlacFile(std::string_view blocks);

// APEv2: an item and the tag of items with its footer (whose size counts the items
// and the footer).
std::string ApeItem(std::string_view key, std::string_view value, std::uint32_t flags = 0);
std::string ApeTagBytes(std::string_view items, std::uint32_t count);

// TIFF data in either byte order: IFD0 with its entries and, when there are any, an
// Exif sub-directory that IFD0 points to. Values longer than 4 bytes are laid out
// after the directories.
struct ExifEntry {
    std::uint16_t tag;
    std::uint16_t format;
    std::uint32_t count;
    std::string value;
};
std::string ExifTiff(bool bigEndian, const std::vector<ExifEntry>& ifd0, const std::vector<ExifEntry>& exifIfd);
// An APP1 segment of "Exif\0\0" and the TIFF data, and a JPEG with it after the SOI.
std::string ExifSegment(std::string_view tiff);
std::string WithApp1(std::string_view jpeg, std::string_view segment);

} // namespace tag_test
