#include "medialib/metadata/AlbumArt.h"

#include <cstdint>

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/ResourceTyping.h"

namespace {

constexpr DWORD kPlaylistKind = 4;

} // namespace

void AlbumArt::Resolve(MediaInfo* info, int noStat, int, int, int, std::wstring_view)
{
    ResourceInfo& resource = info->resource;
    if (resource.resolved)
        return;
    resource.resolved = TRUE;
    if (!TypeResourceFromPath(resource, true))
        return;
    if (resource.kind == kPlaylistKind && !info->movieSet)
        return;
    if (!noStat) {
        std::uint64_t size = 0;
        if (!ReadFileSize(resource.path, &size))
            return;
        if (!info->movieSet)
            resource.size = size;
    }
}
