#pragma once
// Pictures that belong to other things rather than being pictures of their own: the
// Images folder's pictures of grouping containers, a cover named like a song (its
// album art) or a film (its second resource), and a folder's picture ("folder.jpg" or
// named like the folder), which also becomes the picture of the artist, genre, actor
// or director container that the folder stands for in its scan folder's structure.
#include "platform/com/HResult.h"

#include <cstdint>
#include <memory>
#include <string>

class MediaElement;
class MediaStore;
class TransactionGuard;
struct ResourceInfo;
struct ScanFolderRecord;

class ScanArt {
public:
    // imagesFolder ends with "/".
    ScanArt(MediaStore* store, std::wstring imagesFolder);

    // Attaches every picture of the eight Images sub-folders to its container.
    HRESULT ScanImagesFolder();
    // Replaces the "res" of the container of that kind titled like the picture (its
    // decoded name) by the picture. Kind 11 and a container that does not exist yet
    // attach nothing; the picture stays for a later scan.
    HRESULT AttachContainerImage(int kind, const std::wstring& picturePath);
    // Whether the picture was taken as art; the caller then does not import it as a
    // picture, and its own objects are removed when nothing failed. The record is the
    // picture's scan folder, or null.
    bool FindAlbumArt(const std::wstring& path, const ScanFolderRecord* record);

    // Adds "upnp:albumArtURI" to the media file's object when it has none.
    HRESULT SetAlbumArtUri(const std::wstring& mediaPath, const ResourceInfo& picture);
    // Adds the picture as a flagged "res" of the object when it has no flagged one.
    HRESULT AddPictureResource(const std::wstring& mediaPath, const ResourceInfo& picture);
    // The folder object's picture, and with withAlbumArtUri its album art.
    HRESULT SetFolderArt(const std::wstring& folder, bool withAlbumArtUri, const ResourceInfo& picture);

private:
    // Step by step, inside the caller's transaction guard (begun at the first media
    // file found).
    HRESULT AttachToSameNameMedia(const std::wstring& folder, const std::wstring& stem, ResourceInfo& picture,
                                  TransactionGuard& guard, bool* found);
    HRESULT TakeFolderPicture(const std::wstring& folder, const std::wstring& folderName,
                              const ScanFolderRecord* record, ResourceInfo& picture);
    HRESULT AddElement(std::int64_t objectId, std::unique_ptr<MediaElement> element);
    HRESULT AddAlbumArtUri(std::int64_t objectId, const std::wstring& picturePath);
    // The folder's flagged "res": added when the object has none, renewed when it is
    // the same file with other attributes (a changed picture).
    HRESULT SetFolderPicture(std::int64_t folderId, const ResourceInfo& picture);
    // Adds the picture's "upnp:albumArtURI" unless the folder's object holds it.
    HRESULT AddFolderAlbumArtUri(std::int64_t folderId, const std::wstring& picturePath);
    // The object whose own "res" is the path when it lacks a flagged "res" (or, without
    // flaggedResource, a "upnp:albumArtURI"); id -1 otherwise.
    HRESULT FindObjectLacking(const std::wstring& mediaPath, bool flaggedResource, std::int64_t* id);

    MediaStore* store_;
    std::wstring imagesFolder_;
};
