#pragma once
// The objects of the live storage view, made on the fly from a folder entry or a drive.
#include "medialib/store/query/StorageListing.h"
#include "platform/com/HResult.h"

#include <string_view>

class ImageCache;
class MediaObject;

// Fills the flag word (restricted, not searchable, not shared; a folder is a
// container) and the properties of an entry's object. A folder gets its child count
// (by listing it again) when the filter is off or admits childCount, a "dc:title" of
// its display name, and its "folder.jpg" as a picture "res" after the title; a file
// is filled from its path (FillStorageFileObject). E_OUTOFMEMORY when the title
// cannot be made; a file's own failure is returned too.
HRESULT FillStorageObject(MediaObject& object, const StorageEntry& entry, bool filterOn, bool childCountRequested,
                          ImageCache* imageCache);

// A file's properties from its path, through the calling thread's image cache: what a
// quick read of the path, its type and its picture gives, without tags. Reading media
// belongs to the metadata code, which defines this.
HRESULT FillStorageFileObject(MediaObject& object, std::wstring_view path, ImageCache* imageCache);
