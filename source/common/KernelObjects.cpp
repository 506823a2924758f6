/*
 * Creates kernel objects under global names, with access that depends on whether the process
 * belongs to the data group. SecurityAttributes carries that access to the creation functions, and
 * NamedMutex uses both when it first waits. MutexGuard then gives back what a successful Wait
 * took.
 */
#include "common/KernelObjects.h"

#include "common/DataGroup.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Wait.h"

#include <algorithm>

namespace {

std::wstring GlobalName(std::wstring_view name)
{
    return L"Global\\" + std::wstring(name);
}

SECURITY_DESCRIPTOR SharedObjectDescriptor()
{
    const std::optional<gid_t> group = FindDataGroup();
    // Without a data group there is nobody to share with, so the object stays with its owner.
    if (!group)
        return {OWNER_ONLY_FILE_MODE, NO_GROUP};
    return {ProcessBelongsToGroup(*group) ? GROUP_SHARED_FILE_MODE : OWNER_ONLY_FILE_MODE, *group};
}
}

// attributes_ keeps a pointer to descriptor_ in the same object, which is why copying is deleted
// and why the object must outlive the use of Get().
SecurityAttributes::SecurityAttributes()
        : descriptor_(SharedObjectDescriptor()),
          attributes_{sizeof(SECURITY_ATTRIBUTES), &descriptor_, FALSE}
{}

HANDLE CreateGlobalMutex(const SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, std::wstring_view name)
{
    return CreateMutexW(attributes, initialOwner, GlobalName(name).c_str());
}

HANDLE CreateGlobalEvent(const SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState,
                         std::wstring_view name)
{
    return CreateEventW(attributes, manualReset, initialState, GlobalName(name).c_str());
}

HANDLE CreateGlobalFileMapping(HANDLE file, const SECURITY_ATTRIBUTES* attributes, DWORD protect, DWORD maximumSizeHigh,
                               DWORD maximumSizeLow, std::wstring_view name)
{
    return CreateFileMappingW(file, attributes, protect, maximumSizeHigh, maximumSizeLow, GlobalName(name).c_str());
}

std::wstring MakeObjectNameFromPath(std::wstring_view prefix, std::wstring_view path)
{
    std::wstring name(prefix);
    name.append(path);
    // The replacement starts after the prefix, which stays as given: prefix "M/" with path "/a/b"
    // gives "M/_a_b".
    std::replace(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), L'/', L'_');
    return name;
}

NamedMutex::NamedMutex(std::wstring name) : name_(std::move(name))
{}

HRESULT NamedMutex::Wait(DWORD milliseconds)
{
    if (!handle_) {
        SecurityAttributes attributes;
        handle_.Reset(CreateGlobalMutex(attributes.Get(), FALSE, name_));
    }
    if (!handle_)
        return E_FAIL;
    switch (WaitForSingleObject(handle_.Get(), milliseconds)) {
    case WAIT_OBJECT_0:
    // An abandoned mutex also belongs to the caller now, so it needs a Release like a normal one.
    case WAIT_ABANDONED:
        return S_OK;
    case WAIT_TIMEOUT:
        return E_PENDING;
    default:
        return E_FAIL;
    }
}

BOOL NamedMutex::Release()
{
    return ReleaseMutex(handle_.Get());
}

void MutexGuard::Release()
{
    if (mutex_ != nullptr) {
        mutex_->Release();
        // Clearing the pointer keeps the destructor from releasing a second time after an explicit
        // Release.
        mutex_ = nullptr;
    }
}
