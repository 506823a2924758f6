/*
 * Enters a POSIX descriptor in the handle table as a FileObject and looks it up again by handle;
 * the number looked up is borrowed and must not be closed by the caller.
 */
#include "platform/kernel/FileHandle.h"

#include "platform/kernel/FileObject.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"

HANDLE FileHandleFromDescriptor(int descriptor)
{
    if (descriptor < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return InsertHandle(std::make_shared<FileObject>(UniqueFd(descriptor)));
}

int DescriptorOfFileHandle(HANDLE file)
{
    const std::shared_ptr<FileObject> object = FindHandleOf<FileObject>(file);
    return object ? object->Descriptor() : -1;
}
