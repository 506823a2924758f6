/*
 * Remembers name ids in two steps, first by name and then by a linear scan of its namespace pairs;
 * adding a pair twice keeps both, and the lookup returns the older one.
 */
#include "medialib/store/NameIdCache.h"

std::int64_t NameIdCache::Find(std::wstring_view name, std::int64_t uriId) const
{
    const auto found = ids.find(name);
    if (found == ids.end())
        return -1;
    for (const auto& [cachedUri, id] : found->second) {
        if (cachedUri == uriId)
            return id;
    }
    return -1;
}

void NameIdCache::Add(std::wstring_view name, std::int64_t uriId, std::int64_t id)
{
    auto found = ids.find(name);
    if (found == ids.end())
        found = ids.emplace(std::wstring(name), std::vector<std::pair<std::int64_t, std::int64_t>>()).first;
    found->second.emplace_back(uriId, id);
}
