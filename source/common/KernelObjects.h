#pragma once
// Named mutexes, events and file mappings shared by every program and by the
// members of the data group (common/DataGroup.h).
// Objects live in the global namespace: the kernel name is "Global\" + name.
#include "platform/com/HResult.h"
#include "platform/kernel/Handle.h"
#include "platform/kernel/NamedObjects.h"

#include <string>
#include <string_view>

// Attributes for what the programs share, objects and files alike: when this
// process belongs to the data group, an object it creates gets that group and
// mode 0660 (the group's members may open it); otherwise mode 0600 (its owner
// only). Other accounts get no access. An existing object is used when it is
// the process's own, root's or the data group's (IsTrustedObject). The group
// and the membership are looked up when the attributes are made.
class SecurityAttributes {
public:
    SecurityAttributes();
    SecurityAttributes(const SecurityAttributes&) = delete;
    SecurityAttributes& operator=(const SecurityAttributes&) = delete;

    SECURITY_ATTRIBUTES* Get() { return &attributes_; }

private:
    SECURITY_DESCRIPTOR descriptor_;
    SECURITY_ATTRIBUTES attributes_;
};

// Each returns the handle, or null, exactly as the kernel call does; an
// existing object is opened and GetLastError gives ERROR_ALREADY_EXISTS.
HANDLE CreateGlobalMutex(const SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, std::wstring_view name);
HANDLE CreateGlobalEvent(const SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState,
                         std::wstring_view name);
HANDLE CreateGlobalFileMapping(HANDLE file, const SECURITY_ATTRIBUTES* attributes, DWORD protect, DWORD maximumSizeHigh,
                               DWORD maximumSizeLow, std::wstring_view name);

// The name of an object that belongs to a file: prefix + the full path with
// every "/" replaced by "_".
std::wstring MakeObjectNameFromPath(std::wstring_view prefix, std::wstring_view path);

// A global mutex created at its first Wait; a failed creation is tried again at
// the next Wait. Owned recursively by a thread. Not itself thread-safe: each
// user (normally one per thread) holds its own object.
class NamedMutex {
public:
    explicit NamedMutex(std::wstring name);
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // S_OK when the caller owns the mutex (also when its last owner died holding
    // it), E_PENDING on time-out, E_FAIL when it could not be created or waited for.
    HRESULT Wait(DWORD milliseconds);
    BOOL Release();

private:
    UniqueHandle handle_;
    std::wstring name_;
};

// Releases a NamedMutex that a successful Wait took, once: at Release() or at
// the end of its scope, whichever comes first.
class MutexGuard {
public:
    explicit MutexGuard(NamedMutex* mutex) : mutex_(mutex) {}
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;
    ~MutexGuard() { Release(); }

    void Release();

private:
    NamedMutex* mutex_;
};
