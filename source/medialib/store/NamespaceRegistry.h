#pragma once
// The namespace prefixes that a store knows, each with the id of its Uri row.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class NamespaceRegistry {
public:
    // Sets the prefix's entry, adding it when new.
    void Set(std::wstring_view prefix, std::int64_t uriId);
    // The Uri id of the prefix, or -1 when it is not registered.
    std::int64_t Find(std::wstring_view prefix) const;
    void Clear() { entries.clear(); }

private:
    struct Entry {
        std::wstring prefix;
        std::int64_t uriId;
    };
    std::vector<Entry> entries;
};
