/*
 * Turns a storage entry into the flags and properties of an object. Files are handed to
 * FillStorageFileObject once the common flags are set, while folders are finished here.
 */
#include "medialib/store/query/StorageObject.h"

#include "medialib/didl/MediaObject.h"
#include "medialib/store/edits/FolderObjectPicture.h"

#include <memory>
#include <new>

HRESULT FillStorageObject(MediaObject& object, const StorageEntry& entry, bool filterOn, bool childCountRequested,
                          ImageCache* imageCache)
{
    // Only these bits are reset; other flags already on the object stay.
    object.flags &= ~(kObjectSharingMask | kObjectSearchable);
    object.flags |= kObjectRestricted;
    if (!entry.isFolder)
        return FillStorageFileObject(object, entry.path, imageCache);

    object.flags |= kObjectContainer;
    // Counting walks the directory, so a filter without childCount saves that work.
    if (!filterOn || childCountRequested)
        object.SetChildCount(CountStorageFolder(entry.path));
    try {
        auto title = std::make_unique<MediaElement>();
        title->name.SetText(L"dc:title");
        title->value.SetText(entry.displayName);
        if (FAILED(object.AddElement(std::move(title))))
            return E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return AddFolderPicture(object, entry.path);
}
