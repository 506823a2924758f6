/*
 * Keeps one process-wide table of filters, at most one entry per class identifier, behind one
 * mutex. Registering and unregistering change it under the lock; the merit query hands out a
 * sorted copy, so a caller can walk it while others change the table. The type match is a
 * stateless test that takes no lock.
 */
#include "platform/dshow/core/InstalledFilters.h"

#include <algorithm>
#include <mutex>

namespace {
std::mutex& TableLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<InstalledFilter>& Table()
{
    static std::vector<InstalledFilter> table;
    return table;
}
}

void RegisterInstalledFilter(const InstalledFilter& filter)
{
    std::lock_guard lock(TableLock());
    auto& table = Table();
    auto it = std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.clsid == filter.clsid; });
    // Replacing in place keeps the entry's position, which decides the order among filters of
    // equal merit.
    if (it != table.end())
        *it = filter;
    else
        table.push_back(filter);
}

void UnregisterInstalledFilter(const CLSID& clsid)
{
    std::lock_guard lock(TableLock());
    std::erase_if(Table(), [&](const auto& entry) { return entry.clsid == clsid; });
}

std::vector<InstalledFilter> InstalledFiltersByMerit()
{
    std::vector<InstalledFilter> filters;
    {
        std::lock_guard lock(TableLock());
        filters = Table();
    }
    std::stable_sort(filters.begin(), filters.end(), [](const auto& a, const auto& b) { return a.merit > b.merit; });
    return filters;
}

bool InstalledTypeMatches(const InstalledMediaType& pinType, const GUID& majorType, const GUID& subtype)
{
    auto matches = [](const GUID& a, const GUID& b) { return a == GUID_NULL || b == GUID_NULL || a == b; };
    return matches(pinType.majorType, majorType) && matches(pinType.subtype, subtype);
}
