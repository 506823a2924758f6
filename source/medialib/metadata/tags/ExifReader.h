#pragma once
// The description (tag 0x010E) and the shooting date and time (tag 0x9003) in the
// Exif block of a JPEG picture, as the narrow texts the file holds.
//
// The walk goes over the JPEG segments up to the start of the image data and parses
// the APP1 "Exif" segment's TIFF data in place. Every read stays inside that data;
// sizes and ends are computed in 64 bits, so no component count can wrap past a
// check; a directory already walked is not walked again, and sub-directories nest
// at most kMaxDirectoryDepth deep, so no directory chain can recurse without end.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "medialib/metadata/tags/TagFileCursor.h"

class ExifReader {
public:
    // Reads the file's texts. False when it cannot be opened (*busy set for a file
    // that is still being written); otherwise true, whatever the walk found.
    bool ReadFile(const std::wstring& path, int* busy);

    // Walks the JPEG segments at the cursor, parsing each Exif segment; true when the
    // start of the image data was reached.
    bool ReadApp1(TagFileCursor& file);
    // Parses the payload of an APP1 segment that begins with "Exif"; false for a
    // malformed block (texts found before the fault stay).
    bool ParseExif(std::span<const std::uint8_t> payload);

    // At most 199 bytes, without trailing blanks; empty when not found.
    const std::string& Description() const { return description_; }
    // At most 19 bytes; empty when not found.
    const std::string& DateTime() const { return dateTime_; }

    static constexpr std::size_t kMaxHeldSegments = 20;
    static constexpr int kMaxDirectoryDepth = 32;

private:
    bool ParseIfd(std::uint32_t offset, int depth);
    std::uint16_t Number16(std::size_t offset) const;
    std::uint32_t Number32(std::size_t offset) const;

    std::string description_;
    std::string dateTime_;
    // The TIFF data being parsed and its byte order.
    std::span<const std::uint8_t> tiff_;
    bool bigEndian_ = false;
    std::set<std::uint32_t> walked_;
};
