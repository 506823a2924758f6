/*
 * Maps each HKEY to a hive file, key id and access. The predefined roots are recognised by address
 * and never enter the table; every other handle is the address of an object owned by one
 * process-wide, mutex-guarded table. NewKeyHandle adds entries, ResolveKey copies them out and
 * CloseKeyHandle erases them.
 */
#include "platform/registry/KeyHandle.h"

#include "platform/registry/RegistryName.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace RegistryRoots {
HKEY__ CurrentUser;
HKEY__ LocalMachine;
HKEY__ ClassesRoot;
}

namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<HKEY, std::unique_ptr<HKEY__>> handles;
};

HandleTable& Handles()
{
    static HandleTable table;
    return table;
}

}

LONG ResolveKey(HKEY handle, OpenedKey* key)
{
    if (handle == HKEY_CURRENT_USER) {
        *key = {UserHiveFile(), RootKeyId, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    if (handle == HKEY_LOCAL_MACHINE) {
        *key = {MachineHiveFile(), RootKeyId, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    if (handle == HKEY_CLASSES_ROOT) {
        HiveDatabase* database = nullptr;
        std::vector<std::wstring> path;
        *key = {MachineHiveFile(), RootKeyId, KEY_READ, KEY_READ};
        // This root is looked up at each call, so its id is never stale; while the key or the hive
        // is missing, the call fails.
        if (LONG result = SplitKeyPath(kClassesRootPath, &path))
            return result;
        if (LONG result = HiveDatabase::ForReading(key->hive, &database))
            return result;
        return database->FindKey(RootKeyId, path, &key->id);
    }
    HandleTable& table = Handles();
    // The entry is copied under the lock, so a close on another thread cannot free what the caller
    // goes on using.
    std::lock_guard lock(table.mutex);
    auto entry = table.handles.find(handle);
    if (entry == table.handles.end())
        return ERROR_INVALID_HANDLE;
    *key = entry->second->key;
    return ERROR_SUCCESS;
}

HKEY NewKeyHandle(OpenedKey key)
{
    auto handle = std::make_unique<HKEY__>(HKEY__{std::move(key)});
    // Taken before the move below empties the pointer.
    HKEY result = handle.get();
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    table.handles.emplace(result, std::move(handle));
    return result;
}

LONG CloseKeyHandle(HKEY handle)
{
    if (handle == HKEY_CURRENT_USER || handle == HKEY_LOCAL_MACHINE || handle == HKEY_CLASSES_ROOT)
        return ERROR_SUCCESS;
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    return table.handles.erase(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
