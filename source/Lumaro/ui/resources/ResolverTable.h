#pragma once
// One resolver per skin folder for the life of its engine, keyed by the folder exactly
// (folders are paths).
#include "Lumaro/ui/resources/FolderResourceResolver.h"
#include "platform/com/ComPtr.h"

#include <map>
#include <mutex>
#include <string>

class ResolverTable {
public:
    // The folder's resolver (folder without its trailing "/"), made on first use.
    ComPtr<ResourceResolver> GetResolver(const std::wstring& folder);
    // The resolver made for the folder, or none.
    ComPtr<ResourceResolver> FindResolver(const std::wstring& folder) const;

private:
    mutable std::mutex lock_;
    std::map<std::wstring, ComPtr<ResourceResolver>> resolvers_;
};
