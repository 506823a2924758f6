#pragma once
// The ContentDirectory and ConnectionManager services over the media library, shared by
// the media server program and the main program's in-process server.
#include "idl/ConnectionManagerService.h"
#include "idl/ContentDirectoryService.h"

#include <string>

namespace MediaServerServices {

// Opens the library in the data folder and returns both services; on failure nothing
// remains and both out pointers stay null. The services use the calling thread's store:
// call them on the thread that created them.
HRESULT CreateInstance(const std::wstring& dataFolder, IContentDirectoryService** contentDirectory,
                       IConnectionManagerService** connectionManager);

}
