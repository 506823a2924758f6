#pragma once
// The APEv2 tag at the end of a file (".ape") into a media record. The footer's tag
// size S (items and footer) decides what is read: it must be at least the footer's
// 32 bytes and at most the file and kMaxTagSize, else the tag is not read. The item
// walk stays inside the S bytes read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct MediaInfo;

namespace ApeTagReader {

inline constexpr std::uint32_t kMaxTagSize = 16 * 1024 * 1024;

// 1 once the footer was found and the tag body allocated, even when reading the body
// failed; else 0. Sets *busy when the file is still being written.
int Read(const std::wstring& path, MediaInfo* info, int* busy);

} // namespace ApeTagReader

namespace ApeTag {

// One item at *offset of the tag body: a text item whose key names a field is
// stored; *offset moves to the next item. False, with nothing stored, for an item
// whose key, key terminator or value would pass the end of the body.
bool ParseItems(std::span<const std::uint8_t> body, std::size_t* offset, MediaInfo* info);

} // namespace ApeTag
