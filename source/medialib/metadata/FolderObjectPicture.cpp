/*
 * Adds a picture element to a folder object when the folder holds a "folder.jpg".
 */
#include "medialib/store/edits/FolderObjectPicture.h"

#include <new>
#include <string>

#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/MediaInfo.h"
#include "platform/fs/CompanionFile.h"

HRESULT AddFolderPicture(MediaObject& folderObject, std::wstring_view folderPath)
{
    try {
        std::wstring folder(folderPath);
        if (!folder.ends_with(L'/'))
            folder += L'/';
        ResourceInfo picture;
        // A folder without the picture is a normal case, so the object stays unchanged and the
        // call succeeds.
        if (!FindCompanionFile(folder, L"folder.jpg", picture.path))
            return S_OK;
        picture.ResolveTypeAndSize();
        std::unique_ptr<MediaElement> element;
        const HRESULT hr = MediaInfo::BuildResAttributes(picture, true, &element);
        // The element's ownership passes to the folder object.
        return FAILED(hr) ? hr : folderObject.AddElement(std::move(element));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
