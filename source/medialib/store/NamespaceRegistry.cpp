/*
 * Maps namespace prefixes to Uri ids in a plain list searched from the front; setting a known
 * prefix overwrites its id, so prefixes stay unique.
 */
#include "medialib/store/NamespaceRegistry.h"

void NamespaceRegistry::Set(std::wstring_view prefix, std::int64_t uriId)
{
    for (auto& entry : entries) {
        if (entry.prefix == prefix) {
            entry.uriId = uriId;
            return;
        }
    }
    entries.push_back({std::wstring(prefix), uriId});
}

std::int64_t NamespaceRegistry::Find(std::wstring_view prefix) const
{
    for (const auto& entry : entries) {
        if (entry.prefix == prefix)
            return entry.uriId;
    }
    return -1;
}
