#pragma once
// The rows that a Search statement returned, kept for the next pages of the same
// search while the library's change counter stays as it was: the statement (its text,
// bound values and the directions of the keys that the store orders) names the
// request, so two requests that build the same statement share the rows.
#include "medialib/store/query/KeptOrderCache.h"
#include "medialib/store/query/SortKeySql.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <string>
#include <vector>

struct SearchOrderRow {
    std::int64_t id = -1;
    std::int64_t nameId = -1;
    std::int64_t valueId = -1;
    std::int64_t uriId = -1;
    std::int64_t parentId = -1;
    std::int64_t classId = -1;
    std::int64_t sharingMode = 0;
    // Read from the title keys, which hold no ParentId (nor, without a class test,
    // ClassId): both are read when the row's page is written.
    bool placeUnread = false;

    // An object's own row (the statement also yields rows of its properties).
    bool IsObject() const { return nameId != -1 && valueId == -1; }
};

// A key by class has no element: its leading id is -1.
using SearchOrder = KeptOrder<SearchOrderRow>;

struct SearchOrderKey {
    std::string sql;
    std::vector<SqlParameter> parameters;
    // The directions of keys that the store orders itself, which the statement's text
    // does not hold.
    std::vector<PlaceSortColumn> placeSort;
    DWORD changeCounter = 0;

    bool SameRequest(const SearchOrderKey& other) const
    {
        return sql == other.sql && parameters == other.parameters && placeSort == other.placeSort;
    }
    bool SameState(const SearchOrderKey& other) const { return changeCounter == other.changeCounter; }
};

using SearchOrderCache = KeptOrderCache<SearchOrderKey, SearchOrder>;
