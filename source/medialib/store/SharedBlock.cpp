/*
 * Creates or opens the named shared memory block and maps it, keeping handle and view only when
 * both steps succeeded.
 */
#include "medialib/store/SharedBlock.h"

#include "common/KernelObjects.h"
#include "platform/kernel/LastError.h"

SharedBlockMapping::~SharedBlockMapping()
{
    if (view != nullptr)
        UnmapViewOfFile(view);
}

HRESULT SharedBlockMapping::Open(std::wstring_view name, bool* isNew)
{
    SecurityAttributes security;
    UniqueHandle mapping(
        CreateGlobalFileMapping(INVALID_HANDLE_VALUE, security.Get(), PAGE_READWRITE, 0, sizeof(SharedBlock), name));
    if (!mapping)
        return E_OUTOFMEMORY;
    // Read before any other system call can replace the last error: creating an existing mapping
    // also succeeds, and only this code tells the cases apart.
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    void* mapped = MapViewOfFile(mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SharedBlock));
    if (mapped == nullptr)
        return E_OUTOFMEMORY;
    handle = std::move(mapping);
    view = static_cast<SharedBlock*>(mapped);
    *isNew = created;
    return S_OK;
}
