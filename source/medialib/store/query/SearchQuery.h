#pragma once
// The one SQL statement of a library Search, built from the parsed criteria (postfix)
// and sort keys. Criteria come from network peers: only fixed fragments and the
// indexes of sort keys enter the text; names become ids through the Name table, and
// every id and value is a parameter, listed in the order of the "?" marks.
#include "avvocab/UpnpSortCriteria.h"
#include "idl/UpnpAvTypes.h"
#include "medialib/store/query/SortKeySql.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct SearchQueryInput {
    std::int64_t containerId = 0;
    // False keeps objects that are not shared out of the result.
    bool allObjects = false;
    // Postfix; null or empty matches every object below the container, at any depth.
    const std::vector<SearchCriterion>* criteria = nullptr;
    const std::vector<SortCriterion>* sort = nullptr;
    // A search of every object with one property comparison, sorted by that property,
    // may run as the comparison's own statement. Clearing it forces the general form.
    bool allowShortcut = true;
    // Place asks for keys on properties to order by the places of their values
    // (ValueRanks) where the statement sorts.
    ValueOrder valueOrder = ValueOrder::Text;
    // The title's Name id when the library's title keys are current (SortKeySchema.h),
    // else -1: a search below a container sorted by title alone, with no criteria or
    // one class test, then walks the keys in order.
    std::int64_t keyedTitleId = -1;
};

// Where a row tells which element of the object gave a sort key its value.
struct SearchSortColumn {
    bool byClass = false;
    // The result column holding that element's Edge id (-1 when the object has none);
    // -1 for a key by class.
    int column = -1;
};

// Rows hold the object's Id, NameId, ValueId, ParentId and ClassId in columns 0 to 4,
// its sharing mode in sharingModeColumn, then the sort columns, then the placeSort ones. The namespace of the
// object's name is not joined: the store has it cached. A walk of the title keys
// (keyWalk) reads the object's Id, NameId and SharingMode, in order, and its ClassId
// when a class test joined it (keyWalkClass); the rest of a row is read for the
// objects of a page only.
struct SearchQuery {
    std::string sql;
    std::vector<SqlParameter> parameters;
    // One per sort key in use, in key order.
    std::vector<SearchSortColumn> sortColumns;
    int sharingModeColumn = 5;
    bool shortcut = false;
    // The (property, attribute) ids of the keys ordered by place, whose places the
    // statement needs.
    std::vector<std::pair<std::int64_t, std::int64_t>> placedProperties;
    // When every key orders by place, the statement has no "order by": the columns of
    // each key, in key order, that the reader sorts the rows by, stably.
    std::vector<PlaceSortColumn> placeSort;
    bool keyWalk = false;
    bool keyWalkClass = false;
};

// STORE_E_INVALID_SEARCH_CRITERIA when the list does not reduce to one query or holds
// an operator or link outside the language; failures of the name lookup pass through.
HRESULT BuildSearchQuery(const SearchQueryInput& input, const NameIdLookup& lookupName, SearchQuery* query);
