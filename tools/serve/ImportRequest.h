#pragma once
// Asking for a folder's import as the main program does for one path: its scan
// entry in the library (mixed media, with its sub-folders, no patterns and no
// defaults), an import request in the file-change queue, and monitoring switched
// on, without which the file change monitor drops every change it sees.
#include "platform/com/HResult.h"

#include <string>

namespace serve {

// dataFolder ends with "/"; folder is absolute. The library is opened on a thread
// of its own and closed again before the call returns. The first failure.
HRESULT RequestFolderImport(const std::wstring& dataFolder, const std::wstring& folder);

}
