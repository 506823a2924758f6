#pragma once
// The property values that objects were found to list in the open write transaction
// (MediaStore::ListsPropertyValue), so that the category step, which asks the same of
// an album or artist container for each of its tracks, reads the rows once per
// transaction. Only found listings are kept: new rows never take a listing away, and
// the store clears the cache when a transaction begins or ends and before any
// statement that deletes property rows or changes their values (ChangesListedValues).
// Past kMaxEntries listings the cache starts again empty.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

class ListedValueCache {
public:
    bool Holds(std::int64_t objectId, std::int64_t nameId, std::wstring_view text, bool exact) const
    {
        if (listings.empty())
            return false;
        return listings.contains(Listing{objectId, nameId, exact, std::wstring(text)});
    }
    void Add(std::int64_t objectId, std::int64_t nameId, std::wstring_view text, bool exact)
    {
        if (listings.size() >= kMaxEntries)
            listings.clear();
        listings.insert(Listing{objectId, nameId, exact, std::wstring(text)});
    }
    void Clear() { listings.clear(); }

private:
    static constexpr std::size_t kMaxEntries = 4096;
    struct Listing {
        std::int64_t objectId;
        std::int64_t nameId;
        bool exact;
        std::wstring text;
        bool operator==(const Listing&) const = default;
    };
    struct ListingHash {
        std::size_t operator()(const Listing& listing) const
        {
            const std::size_t ids =
                std::hash<std::int64_t>()(listing.objectId * 1000003 + listing.nameId * 2 + listing.exact);
            return ids ^ (std::hash<std::wstring_view>()(listing.text) * 31);
        }
    };
    std::unordered_set<Listing, ListingHash> listings;
};
