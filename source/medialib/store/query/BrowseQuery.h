#pragma once
// The statement of a BrowseDirectChildren of a library container: its child objects in
// the order of the sort criteria, then by id. Built per request, since its joins depend
// on the criteria; only fixed fragments and key indexes enter the text.
#include "avvocab/UpnpSortCriteria.h"
#include "medialib/store/query/SortKeySql.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One per sort criterion, in criterion order. rowEdgeId is filled per row: the Edge id
// of the object's element that gave the key its value, -1 when none.
struct BrowseSortKey {
    std::int64_t propertyNameId = -1;
    std::int64_t attributeNameId = -1;
    std::int64_t rowEdgeId = -1;
    bool byClass = false;
    bool used = false;
    // The result column of the element's id; -1 for keys not used or by class.
    int edgeColumn = -1;
};

// Rows hold the object's Id and ClassId in columns 0 and 1, then the element ids of
// the used property keys, then the placeSort columns; the rest of an object's row is read for the objects of the
// page only.
struct BrowseQuery {
    std::string sql;
    std::vector<SqlParameter> parameters;
    std::vector<BrowseSortKey> keys;
    // The (property, attribute) ids of the keys ordered by place, whose places the
    // statement needs.
    std::vector<std::pair<std::int64_t, std::int64_t>> placedProperties;
    // When every key in use orders by place, the statement has no "order by": the
    // columns of each key, in key order, that the reader sorts the rows by, then by id.
    std::vector<PlaceSortColumn> placeSort;
};

// "upnp:class" sorts by the class's full name. Any other criterion is used when the
// library knows its property; an attribute it does not know (or none) sorts by the
// element's text. Without localAccess unshared children are left out. Keys on
// properties order by valueOrder. keyedTitleId is the title's Name id when the
// library's title keys are current (SortKeySchema.h), else -1: a sort by title alone
// then walks the container's keys in order, untitled children first going up and last
// going down. Failures of the name lookup pass through.
HRESULT BuildBrowseQuery(std::int64_t containerId, bool localAccess, const std::vector<SortCriterion>* sort,
                         ValueOrder valueOrder, std::int64_t keyedTitleId, const NameIdLookup& lookupName,
                         BrowseQuery* query);
