#pragma once
// The library's root folders in "fileRoots.xml" (common data folder): document element
// "roots", one "root" element per added folder with "name" (the folder's last path
// component), "device" (empty), "id" and "path" (both the full path).
#include "platform/com/HResult.h"

#include <string>

namespace RootFolders {

// Appends a "root" for the folder to the file, which starts as "<roots/>" when it is
// missing or unreadable. The same folder may be added more than once. The file is
// written beside itself and renamed over the old one, so a failed save leaves it
// unchanged.
HRESULT Add(const std::wstring& filePath, const std::wstring& folder);

}
