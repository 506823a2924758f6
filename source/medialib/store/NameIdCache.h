#pragma once
// Name ids that the import has looked up or created, by qualified name and namespace,
// so that the names every object repeats cost no query. Name rows are never deleted,
// but rows created in a transaction that rolls back are gone: the store clears the
// cache on every rollback and when it closes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class NameIdCache {
public:
    // The Name id, or -1 when the pair is not cached.
    std::int64_t Find(std::wstring_view name, std::int64_t uriId) const;
    void Add(std::wstring_view name, std::int64_t uriId, std::int64_t id);
    void Clear() { ids.clear(); }

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::wstring_view name) const { return std::hash<std::wstring_view>()(name); }
    };
    // Per name, its {Uri id, Name id} pairs.
    std::unordered_map<std::wstring, std::vector<std::pair<std::int64_t, std::int64_t>>, NameHash, std::equal_to<>> ids;
};
