#pragma once
// The bridge between POSIX descriptors and file handles, for the layers that
// open files and hand them to CreateFileMappingW.
#include "platform/kernel/Handle.h"

// Takes ownership of the descriptor (closed with the last handle). Null and
// ERROR_INVALID_HANDLE when the descriptor is negative.
HANDLE FileHandleFromDescriptor(int descriptor);

// The descriptor behind a file handle, still owned by the handle; -1 and
// ERROR_INVALID_HANDLE when the handle is not a file.
int DescriptorOfFileHandle(HANDLE file);
