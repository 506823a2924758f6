#pragma once
// Recording a folder that the user chose to import.
#include <string_view>

#include "platform/com/HResult.h"

// Writes the scan-folder row of path to the calling thread's store, replacing the
// row of that path if there is one (whose detected type stays): Type and AutoType
// type, the folder and file-name patterns, dir as the folder flag, and the seven
// defaults joined as one escaped comma list. E_FAIL without a store; else the
// store's result.
HRESULT AddImportFolderScan(std::wstring_view path, int type, int dir, std::wstring_view folderPattern,
                            std::wstring_view fileNamePattern, std::wstring_view genre, std::wstring_view album,
                            std::wstring_view artist, std::wstring_view actor, std::wstring_view director,
                            std::wstring_view year, std::wstring_view mpaa);
