/*
 * Maps handle values to shared references under one lock. Lookups hand out a reference of their
 * own, so an object found by one thread stays alive while another thread closes its handle.
 */
#include "platform/kernel/HandleTable.h"

#include "platform/kernel/Immortal.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace {

struct Table {
    std::mutex lock;
    // Starts above zero, so no entry looks like a null handle, and rises by 4 for each insertion:
    // 4, 8, 12. Since values only go up, a closed one is not given out again.
    std::uintptr_t nextValue = 4;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
};

Table& TheTable()
{
    static Immortal<Table> table;
    return *table;
}

}

HANDLE InsertHandle(std::shared_ptr<KernelObject> object)
{
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    const std::uintptr_t value = table.nextValue;
    table.nextValue += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle)
{
    Table& table = TheTable();
    {
        std::lock_guard guard(table.lock);
        const auto found = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found != table.objects.end())
            return found->second;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle)
{
    Table& table = TheTable();
    {
        std::lock_guard guard(table.lock);
        const auto found = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found != table.objects.end()) {
            // Moved out before the entry is erased, so that the object's destructor, if this was
            // the last reference, runs in the caller after the lock is released and may itself
            // close handles.
            std::shared_ptr<KernelObject> object = std::move(found->second);
            table.objects.erase(found);
            return object;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}
