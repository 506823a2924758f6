/*
 * Lets all users of a name within one process share one object, and turns that object into
 * handles. HandleForNamedObject looks the name up, calls `open` on a miss, and registers the
 * result, where a competing thread may have been faster. The table holds weak references, so the
 * handles and other owners decide how long an object lives.
 */
#include "platform/kernel/NamedObjectRegistry.h"

#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Immortal.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ObjectName.h"

#include <mutex>
#include <unordered_map>

#include <unistd.h>

namespace {

// Entries from before a fork belong to the parent: the child opens its own.
struct Entry {
    std::weak_ptr<KernelObject> object;
    pid_t process;
};

struct Registry {
    std::mutex lock;
    std::unordered_map<std::string, Entry> entries;
};

Registry& TheRegistry()
{
    static Immortal<Registry> registry;
    return *registry;
}

// The caller holds registry.lock. An entry whose object is already gone also gives null, so it
// counts as not found.
std::shared_ptr<KernelObject> Find(Registry& registry, const std::string& posixName)
{
    const auto found = registry.entries.find(posixName);
    if (found == registry.entries.end() || found->second.process != getpid())
        return nullptr;
    return found->second.object.lock();
}

// An object that another thread registered first wins; the caller's copy is dropped.
std::shared_ptr<KernelObject> Register(const std::string& posixName, std::shared_ptr<KernelObject> object)
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    if (std::shared_ptr<KernelObject> earlier = Find(registry, posixName))
        return earlier;
    // Clears out dead entries on each registration, so the table does not grow with names no
    // longer in use. The assignment below also replaces an entry inherited through a fork.
    std::erase_if(registry.entries, [](const auto& entry) { return entry.second.object.expired(); });
    registry.entries[posixName] = Entry{object, getpid()};
    return object;
}

HANDLE HandleFor(std::shared_ptr<KernelObject> object, bool existed)
{
    HANDLE handle = InsertHandle(std::move(object));
    // Set on plain success too, so a caller can test for ERROR_ALREADY_EXISTS without seeing an
    // older error.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

}

bool PosixNameOf(const wchar_t* name, std::string& posixName)
{
    posixName.clear();
    if (name == nullptr || *name == L'\0')
        return true;
    const std::wstring_view view(name);
    // A POSIX shared-memory name has its only slash at the front, and PosixObjectName adds that
    // one.
    if (view.find(L'/') != std::wstring_view::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    posixName = PosixObjectName(view);
    return true;
}

HANDLE HandleForNamedObject(const std::string& posixName, const std::function<bool(const KernelObject&)>& isRightKind,
                            const std::function<OpenedObject()>& open)
{
    if (posixName.empty()) {
        OpenedObject opened = open();
        return opened.object ? HandleFor(std::move(opened.object), false) : nullptr;
    }
    std::shared_ptr<KernelObject> existing;
    {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        existing = Find(registry, posixName);
    }
    if (!existing) {
        // Opened outside the registry's lock: opening may wait for another process.
        OpenedObject opened = open();
        if (!opened.object)
            return nullptr;
        existing = Register(posixName, opened.object);
        // If another thread registered first, its object goes on to the kind check below, since it
        // may be of a different kind, and the handle then reports ERROR_ALREADY_EXISTS.
        if (existing == opened.object)
            return HandleFor(std::move(existing), opened.existed);
    }
    if (!isRightKind(*existing)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return HandleFor(std::move(existing), true);
}
