/*
 * Looks for a picture beside a media file, by the file's own name or as the folder's shared one,
 * and fills the caller's art record, which stays untouched when nothing is found.
 */
#include "medialib/metadata/SideCarArt.h"

#include <cstdint>
#include <string>

#include "medialib/art/ImageTypes.h"
#include "medialib/metadata/ResourceInfo.h"
#include "medialib/store/ImageCache.h"
#include "platform/fs/CompanionFile.h"

bool FindSideCarArt(const PathParts& parts, ImageCache* imageCache, int skipImageCache, ResourceInfo& art)
{
    // Disk and cache are both tried for one extension before the next, so a cached ".jpg" wins
    // over a ".gif" on disk.
    for (std::wstring_view extension : kPictureExtensions) {
        const std::wstring name = parts.name + std::wstring(extension);
        std::wstring found;
        if (FindCompanionFile(parts.folder, name, found)) {
            art.path = std::move(found);
            return true;
        }
        if (skipImageCache || !imageCache)
            continue;
        // No separator is added, so the folder must already end in its slash.
        const std::wstring cached = parts.folder + name;
        std::int64_t size = 0;
        if (imageCache->GetEntrySize(cached, &size)) {
            art.path = cached;
            art.size = static_cast<std::uint64_t>(size);
            ImageTypeFromExtension(L".jpg", &art.kind, &art.mimeType, &art.protocolInfo);
            art.resolved = TRUE;
            art.inImageCache = TRUE;
            return true;
        }
    }
    return false;
}

bool FindFolderPicture(const PathParts& parts, ResourceInfo& art)
{
    std::wstring found;
    if (!FindCompanionFile(parts.folder, L"folder.jpg", found))
        return false;
    art.path = std::move(found);
    return true;
}
