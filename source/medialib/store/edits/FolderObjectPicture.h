#pragma once
// The picture "res" of a new folder object: the folder's "folder.jpg", as a generated
// resource with its type and size.
#include "platform/com/HResult.h"

#include <string_view>

class MediaObject;

// Adds the picture "res" for the folder's "folder.jpg" when there is one. Resolving a
// picture's type and size and building its resource attributes belong to the art
// and metadata code, which is not in the library yet: until then it adds nothing.
HRESULT AddFolderPicture(MediaObject& folderObject, std::wstring_view folderPath);
