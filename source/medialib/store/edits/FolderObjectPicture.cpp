/*
 * Adds no picture: the call ignores both arguments and reports success.
 */
#include "medialib/store/edits/FolderObjectPicture.h"

HRESULT AddFolderPicture([[maybe_unused]] MediaObject& folderObject, [[maybe_unused]] std::wstring_view folderPath)
{
    return S_OK;
}
