/*
 * Keeps one process-wide list of type libraries behind a mutex. Registration replaces the
 * constants of an exactly equal version or appends a new entry, and lookup hands out a copy, so a
 * later replacement doesn't touch what a caller already has.
 */
#include "platform/script/TypeLibraries.h"

#include "platform/script/ActiveScript.h"

#include <mutex>

namespace {
struct TypeLibrary {
    GUID libid;
    WORD major;
    WORD minor;
    std::vector<TypeLibraryConstant> constants;
};

std::mutex& RegistryMutex()
{
    // Built on first use, so registering works even from another file's static initialiser.
    static std::mutex mutex;
    return mutex;
}

std::vector<TypeLibrary>& Registry()
{
    static std::vector<TypeLibrary> libraries;
    return libraries;
}
}

void RegisterTypeLibrary(REFGUID libid, WORD major, WORD minor, std::vector<TypeLibraryConstant> constants)
{
    std::lock_guard lock(RegistryMutex());
    for (TypeLibrary& library : Registry()) {
        if (library.libid == libid && library.major == major && library.minor == minor) {
            library.constants = std::move(constants);
            return;
        }
    }
    Registry().push_back({libid, major, minor, std::move(constants)});
}

HRESULT FindTypeLibrary(REFGUID libid, WORD major, WORD minor, std::vector<TypeLibraryConstant>* constants)
{
    if (!constants)
        return E_POINTER;
    std::lock_guard lock(RegistryMutex());
    for (const TypeLibrary& library : Registry()) {
        // The first match in registration order wins, not the closest: with 2.5 registered before
        // 2.3, a request for 2.1 gets 2.5.
        if (library.libid == libid && library.major == major && library.minor >= minor) {
            *constants = library.constants;
            return S_OK;
        }
    }
    return TYPE_E_LIBNOTREGISTERED;
}
