/*
 * Walks a comment block from the cursor: the vendor text is skipped, then the stored count drives
 * one Parse call per comment until one fails. Comments with a recognized key go to
 * StoreCommentField; the others are read and dropped without ending the walk.
 */
#include "medialib/metadata/tags/VorbisComments.h"

#include <string_view>

#include "medialib/metadata/tags/ByteOrder.h"
#include "medialib/metadata/tags/CommentFields.h"

namespace {

bool ReadLength(TagFileCursor& file, std::uint32_t* length)
{
    std::uint8_t bytes[4];
    if (!file.Read(bytes, sizeof bytes))
        return false;
    *length = LittleEndian32(bytes);
    return true;
}

} // namespace

void VorbisComments::ParseBlock(TagFileCursor& file, MediaInfo* info)
{
    std::uint32_t vendorLength = 0;
    std::uint32_t count = 0;
    if (!ReadLength(file, &vendorLength) || !file.Skip(vendorLength) || !ReadLength(file, &count))
        return;
    for (std::uint32_t comment = 0; comment < count; ++comment) {
        if (!Parse(file, info))
            return;
    }
}

bool VorbisComments::Parse(TagFileCursor& file, MediaInfo* info)
{
    std::uint32_t length = 0;
    if (!ReadLength(file, &length))
        return false;
    // The limit keeps the read within the stack buffer: 1023 bytes are read, 1024 are skipped.
    // Returning the result of Skip lets the walk go on after a long comment.
    if (length > kMaxCommentSize)
        return file.Skip(length);
    char buffer[kMaxCommentSize + 1] = {};
    if (!file.Read(buffer, length))
        return false;
    std::string_view comment(buffer, length);
    // Text after an embedded NUL is cut off; without a NUL, find returns npos and the whole
    // comment stays.
    comment = comment.substr(0, comment.find('\0'));
    CommentField field;
    std::size_t valueStart = 0;
    if (FindVorbisField(comment, &field, &valueStart))
        StoreCommentField(field, comment.substr(valueStart), info);
    return true;
}
