/*
 * Steps through an Ogg file page by page until a page body begins with byte 3, checks that
 * "vorbis" follows, and hands the cursor to VorbisComments at that point. The skip value carries
 * the unread rest of one page body into the next step.
 */
#include "medialib/metadata/tags/OggTagReader.h"

#include <cstring>

#include "medialib/metadata/tags/VorbisComments.h"

namespace {

constexpr std::size_t kHeaderAfterCapture = 23;
constexpr std::uint8_t kCommentPacket = 3;

} // namespace

int OggTagReader::FindCommentPacket(TagFileCursor& file, std::int64_t* skip)
{
    if (!file.Skip(*skip))
        return -1;
    std::uint8_t capture[4];
    std::uint8_t header[kHeaderAfterCapture];
    if (!file.Read(capture, sizeof capture) || std::memcmp(capture, "OggS", 4) != 0
        || !file.Read(header, sizeof header))
        return -1;
    const std::size_t segments = header[kHeaderAfterCapture - 1];
    std::uint8_t table[256];
    // One read takes the segment table and the first body byte; 255 segments need all 256 bytes of
    // the table.
    if (!file.Read(table, segments + 1))
        return -1;
    // The first body byte is already read, so a 58-byte body leaves a skip of 57. A page without
    // segments gives -1, which steps back onto the start of the next page.
    std::int64_t bodyLength = 0;
    for (std::size_t segment = 0; segment < segments; ++segment)
        bodyLength += table[segment];
    if (table[segments] == kCommentPacket)
        return 1;
    *skip = bodyLength - 1;
    return 0;
}

int OggTagReader::Read(const std::wstring& path, MediaInfo* info, int* busy)
{
    TagFileCursor file;
    if (FAILED(file.Open(path, busy)))
        return 0;
    std::int64_t skip = 0;
    int step = 0;
    do {
        step = FindCommentPacket(file, &skip);
    } while (step == 0);
    char marker[6];
    if (step < 0 || !file.Read(marker, sizeof marker) || std::memcmp(marker, "vorbis", 6) != 0)
        return 0;
    VorbisComments::ParseBlock(file, info);
    return 1;
}
