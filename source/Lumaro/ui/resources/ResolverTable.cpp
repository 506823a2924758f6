/*
 * One lock covers both lookups, so threads asking for the same new folder share one resolver.
 */
#include "Lumaro/ui/resources/ResolverTable.h"

ComPtr<ResourceResolver> ResolverTable::GetResolver(const std::wstring& folder)
{
    std::lock_guard hold(lock_);
    // Indexing inserts an empty entry for a new folder; FindResolver never adds one.
    ComPtr<ResourceResolver>& resolver = resolvers_[folder];
    if (!resolver)
        resolver = MakeComObject<FolderResourceResolver>(folder);
    return resolver;
}

ComPtr<ResourceResolver> ResolverTable::FindResolver(const std::wstring& folder) const
{
    std::lock_guard hold(lock_);
    const auto found = resolvers_.find(folder);
    return found == resolvers_.end() ? nullptr : found->second;
}
