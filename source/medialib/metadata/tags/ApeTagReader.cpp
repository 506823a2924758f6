/*
 * Finds an APE tag through the footer in the last 32 bytes of a file and stores its known text
 * items in the media record. Read checks the footer, loads the whole tag into memory and calls
 * ParseItems once per item. The shared offset carries the position from one call to the next, and
 * the first item that does not fit ends the walk, with the items stored before it kept.
 */
#include "medialib/metadata/tags/ApeTagReader.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "medialib/metadata/tags/ByteOrder.h"
#include "medialib/metadata/tags/CommentFields.h"
#include "medialib/metadata/tags/TagFileCursor.h"

namespace {

constexpr std::size_t kFooterSize = 32;
// Value length and flags, 4 bytes each, ahead of the key.
constexpr std::size_t kItemHeaderSize = 8;
// Bits 1 and 2 of the item flags give the value kind; 0 is UTF-8 text.
constexpr std::uint32_t kValueKind = 6;

} // namespace

bool ApeTag::ParseItems(std::span<const std::uint8_t> body, std::size_t* offset, MediaInfo* info)
{
    // The offset is compared first because the subtraction would wrap for an offset past the end.
    if (*offset > body.size() || body.size() - *offset < kItemHeaderSize)
        return false;
    const std::uint8_t* item = body.data() + *offset;
    const std::uint32_t valueLength = LittleEndian32(item);
    const std::uint32_t flags = LittleEndian32(item + 4);
    const std::size_t keyStart = *offset + kItemHeaderSize;
    // The key has no stored length; it runs to a zero byte, which is searched for only inside the
    // body.
    const auto* keyEnd =
        static_cast<const std::uint8_t*>(std::memchr(body.data() + keyStart, '\0', body.size() - keyStart));
    if (!keyEnd)
        return false;
    const std::size_t valueStart = static_cast<std::size_t>(keyEnd - body.data()) + 1;
    // Compared with the space left rather than added to the start, so a huge length cannot wrap.
    // For an item at 0 with key "Title", the key starts at 8, its terminator is at 13 and the
    // value starts at 14; a 4-byte value puts the next item at 18.
    if (valueLength > body.size() - valueStart)
        return false;
    const std::string_view key(reinterpret_cast<const char*>(body.data() + keyStart), valueStart - 1 - keyStart);
    CommentField field;
    // Binary items and unknown keys are not stored, but the offset still moves past them.
    if ((flags & kValueKind) == 0 && FindApeField(key, &field))
        StoreCommentField(field, std::string_view(reinterpret_cast<const char*>(body.data() + valueStart), valueLength),
                          info);
    *offset = valueStart + valueLength;
    return true;
}

int ApeTagReader::Read(const std::wstring& path, MediaInfo* info, int* busy)
{
    TagFileCursor file;
    if (FAILED(file.Open(path, busy)))
        return 0;
    std::uint8_t footer[kFooterSize];
    // The size test comes first so that the seek position cannot be negative.
    if (file.Size() <= static_cast<std::int64_t>(kFooterSize) || !file.Seek(file.Size() - kFooterSize)
        || !file.Read(footer, sizeof footer) || std::memcmp(footer, "APETAGEX", 8) != 0)
        return 0;
    const std::uint32_t tagSize = LittleEndian32(footer + 12);
    const std::uint32_t itemCount = LittleEndian32(footer + 16);
    // Checked before the allocation, so the size field cannot demand more memory than the limit or
    // the file allows.
    if (tagSize < kFooterSize || tagSize > kMaxTagSize || tagSize > file.Size())
        return 0;
    std::vector<std::uint8_t> body(tagSize);
    if (!file.Seek(file.Size() - tagSize) || !file.Read(body.data(), body.size()))
        return 1;
    std::size_t offset = 0;
    // The body ends with the footer itself, so the count tells where the items stop. After a bad
    // item the start of the next one is unknown, hence the break.
    for (std::uint32_t item = 0; item < itemCount; ++item) {
        if (!ApeTag::ParseItems(body, &offset, info))
            break;
    }
    return 1;
}
