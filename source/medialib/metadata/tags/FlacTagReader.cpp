#include "medialib/metadata/tags/FlacTagReader.h"

#include <cstring>

#include "medialib/metadata/tags/VorbisComments.h"

namespace {

constexpr std::uint8_t kLastBlock = 0x80;
constexpr std::uint8_t kBlockType = 0x7F;
constexpr std::uint8_t kCommentBlock = 4;

} // namespace

int FlacTagReader::FindCommentBlock(TagFileCursor& file, std::int64_t* skip)
{
    std::uint8_t header[4];
    if (!file.Skip(*skip) || !file.Read(header, sizeof header))
        return -1;
    if ((header[0] & kBlockType) == kCommentBlock)
        return 1;
    if (header[0] & kLastBlock)
        return -1;
    *skip = header[1] << 16 | header[2] << 8 | header[3];
    return 0;
}

int FlacTagReader::Read(const std::wstring& path, MediaInfo* info, int* busy)
{
    TagFileCursor file;
    if (FAILED(file.Open(path, busy)))
        return 0;
    char marker[4];
    if (!file.Read(marker, sizeof marker) || std::memcmp(marker, "fLaC", 4) != 0)
        return 0;
    std::int64_t skip = 0;
    int step = 0;
    do {
        step = FindCommentBlock(file, &skip);
    } while (step == 0);
    if (step < 0)
        return 0;
    VorbisComments::ParseBlock(file, info);
    return 1;
}
