#pragma once
// Value ids that the open write transaction has looked up or created, by text, property
// and attribute, so that the values many objects share ("audio/mpeg", a sample rate,
// an album's title) cost one query per transaction. Holding SQLite's write lock, no
// other writer changes the Value table meanwhile; the store clears the cache when a
// transaction begins or ends and when it deletes or renames values itself. Past
// kMaxEntries texts the cache starts again empty.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ValueIdCache {
public:
    // The Value id, or -1 when the value is not cached.
    std::int64_t Find(std::wstring_view text, std::int64_t propId, std::int64_t attribId) const
    {
        const auto found = ids.find(text);
        if (found == ids.end())
            return -1;
        for (const Entry& entry : found->second) {
            if (entry.propId == propId && entry.attribId == attribId)
                return entry.id;
        }
        return -1;
    }
    void Add(std::wstring_view text, std::int64_t propId, std::int64_t attribId, std::int64_t id)
    {
        auto found = ids.find(text);
        if (found == ids.end()) {
            if (ids.size() >= kMaxEntries)
                ids.clear();
            found = ids.emplace(std::wstring(text), std::vector<Entry>()).first;
        }
        found->second.push_back({propId, attribId, id});
    }
    void Clear() { ids.clear(); }

private:
    static constexpr std::size_t kMaxEntries = 4096;
    struct Entry {
        std::int64_t propId;
        std::int64_t attribId;
        std::int64_t id;
    };
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::wstring_view text) const { return std::hash<std::wstring_view>()(text); }
    };
    std::unordered_map<std::wstring, std::vector<Entry>, TextHash, std::equal_to<>> ids;
};
