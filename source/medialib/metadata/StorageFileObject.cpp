/*
 * Reads a file's metadata and art into a temporary record and applies that to the media object; a
 * file that cannot be read gives S_FALSE with the object unchanged.
 */
#include "medialib/store/query/StorageObject.h"

#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/MediaInfo.h"

#include <new>

HRESULT FillStorageFileObject(MediaObject& object, std::wstring_view path, ImageCache* imageCache)
{
    try {
        MediaInfo info;
        info.lookupFlags = kLookupMetadata | kLookupArt;
        if (!MediaInfo::ReadBasicInfo(path, imageCache, &info))
            return S_FALSE;
        return MediaInfo::ApplyToObject(object, info, 0, -1);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
