#pragma once
// The picture "res" of a new folder object: the folder's "folder.jpg" (found without
// regard to case), as a generated resource with its type and size. Typing a picture
// and building its resource belong to the metadata code, which defines this.
#include "platform/com/HResult.h"

#include <string_view>

class MediaObject;

// Adds the picture "res" for the folder's "folder.jpg" when there is one.
HRESULT AddFolderPicture(MediaObject& folderObject, std::wstring_view folderPath);
