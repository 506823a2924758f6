/*
 * Fills a record from the path, its suffix type and nearby art, and reports running out of memory
 * like an unhandled file.
 */
#include <new>
#include <string>

#include "common/MediaFileTypes.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/SideCarArt.h"

bool MediaInfo::ReadBasicInfo(std::wstring_view path, ImageCache* imageCache, MediaInfo* info)
{
    try {
        // The long form of a path is the path as given.
        info->resource.path = path;
        const PathParts parts = SplitPath(path);
        const SuffixType type = MediaFileTypes::Lookup(parts.extension);
        // The range test relies on the order of the SuffixType values, so a new type placed
        // between audio and picture would be accepted here. The resource path is already set when
        // this returns false.
        if (type < stypeAudio || type > stypePicture)
            return false;
        info->title = parts.name + parts.extension;
        ResourceInfo& art = info->artResource;
        if (type == stypeAudio) {
            if (!FindSideCarArt(parts, imageCache, 0, art))
                FindFolderPicture(parts, art);
        } else if (type != stypePicture) {
            FindSideCarArt(parts, imageCache, 0, art);
        }
        info->resource.ResolveType();
        art.ResolveType();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
