#pragma once
// A JPEG picture given an Exif block that holds one orientation (tag 0x0112), as a
// camera writes a photograph it stores on its side: the APP1 segment goes right after
// the start-of-image marker.
#include <cstdint>
#include <vector>

namespace test_support {

inline std::vector<std::uint8_t> WithExifOrientation(const std::vector<std::uint8_t>& jpeg, int orientation,
                                                     bool bigEndian = false)
{
    const auto number16 = [bigEndian](std::vector<std::uint8_t>& out, unsigned value) {
        const auto high = static_cast<std::uint8_t>(value >> 8);
        const auto low = static_cast<std::uint8_t>(value);
        out.insert(out.end(), bigEndian ? std::initializer_list<std::uint8_t>{high, low}
                                        : std::initializer_list<std::uint8_t>{low, high});
    };
    const auto number32 = [&](std::vector<std::uint8_t>& out, unsigned value) {
        number16(out, bigEndian ? value >> 16 : value & 0xFFFF);
        number16(out, bigEndian ? value & 0xFFFF : value >> 16);
    };
    std::vector<std::uint8_t> block{'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), bigEndian ? std::initializer_list<std::uint8_t>{'M', 'M'}
                                        : std::initializer_list<std::uint8_t>{'I', 'I'});
    number16(block, 42);
    number32(block, 8); // the first directory follows the header
    number16(block, 1); // one entry
    number16(block, 0x0112);
    number16(block, 3); // SHORT
    number32(block, 1);
    number16(block, static_cast<unsigned>(orientation));
    number16(block, 0);
    number32(block, 0); // no next directory
    const std::size_t length = block.size() + 2;
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

} // namespace test_support
