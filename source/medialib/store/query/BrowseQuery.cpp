/*
 * Turns a container id and the sort criteria into the SQL text and bound values that list the
 * container's children, along with what a reader needs to interpret the rows. BuildBrowseQuery
 * resets the result and calls Build, which looks up the ids of the sort properties, then either
 * walks the ready title keys or adds joins for each key in use. A key's position among the
 * criteria picks its direction and numbers its table aliases, so every criterion keeps its slot,
 * even one that sorts nothing.
 */
#include "medialib/store/query/BrowseQuery.h"

#include <algorithm>
#include <new>

namespace {

constexpr std::wstring_view kClassProperty = L"upnp:class";
constexpr int kFixedColumns = 2;

HRESULT LookupSortKeys(const std::vector<SortCriterion>* sort, const NameIdLookup& lookupName,
                       std::vector<BrowseSortKey>* keys)
{
    if (!sort)
        return S_OK;
    for (const SortCriterion& criterion : *sort) {
        BrowseSortKey key;
        if (criterion.property == kClassProperty) {
            key.byClass = true;
            key.used = true;
        } else {
            HRESULT hr = lookupName(criterion.property, &key.propertyNameId);
            if (FAILED(hr))
                return hr;
            if (!criterion.attribute.empty() && FAILED(hr = lookupName(criterion.attribute, &key.attributeNameId)))
                return hr;
            key.used = key.propertyNameId != -1;
        }
        keys->push_back(key);
    }
    return S_OK;
}

// The terms of the "order by": the keys in use, then the id.
void AddOrderTerms(const std::vector<SortCriterion>* sort, const std::vector<BrowseSortKey>& keys,
                   ValueOrder valueOrder, SqlText* sql)
{
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const BrowseSortKey& key = keys[i];
        if (!key.used)
            continue;
        *sql += SortKeyOrder(static_cast<int>(i), key.byClass, (*sort)[i].ascending, valueOrder);
        *sql += ", ";
    }
    *sql += "e.Id asc";
}

// The children below the container in the order of their title keys. Every child has
// a key row under its parent; the key names no element.
void BuildKeyWalk(std::int64_t containerId, bool localAccess, bool ascending, BrowseQuery* query)
{
    SqlText sql;
    // SQLite does not reorder the tables of a cross join, so SortKey stays the outer loop and its
    // rows can come out in key order without a separate sort.
    sql += "select k.Id, ec.ClassId from SortKey as k cross join Edge as e on e.Id = k.Id "
           "cross join EdgeClass as ec on ec.Id = k.Id ";
    sql.Add("where k.AncestorId = ? ", containerId);
    sql.Add("and e.ParentId = ? ", containerId);
    if (!localAccess)
        sql += "and not k.SharingMode = 0 ";
    sql += ascending ? "order by k.Value asc, k.Id asc" : "order by k.Value desc, k.Id asc";
    query->sql = std::move(sql.text);
    query->parameters = std::move(sql.parameters);
}

HRESULT Build(std::int64_t containerId, bool localAccess, const std::vector<SortCriterion>* sort, ValueOrder valueOrder,
              std::int64_t keyedTitleId, const NameIdLookup& lookupName, BrowseQuery* query)
{
    HRESULT hr = LookupSortKeys(sort, lookupName, &query->keys);
    if (FAILED(hr))
        return hr;
    // The first test matters: a property the library does not know has the id -1 as well and would
    // otherwise pass for the title. The walk leaves placedProperties and placeSort empty and
    // edgeColumn at -1, so its rows need no places and no sorting by the reader.
    if (keyedTitleId != -1 && query->keys.size() == 1 && !query->keys[0].byClass
        && query->keys[0].propertyNameId == keyedTitleId && query->keys[0].attributeNameId == -1) {
        BuildKeyWalk(containerId, localAccess, (*sort)[0].ascending, query);
        return S_OK;
    }
    SqlText sql;
    sql += "select e.Id, ec.ClassId ";
    int column = kFixedColumns;
    for (std::size_t i = 0; i < query->keys.size(); ++i) {
        BrowseSortKey& key = query->keys[i];
        if (!key.used || key.byClass)
            continue;
        sql += Keyed(", coalesce(es%d.Id, -1)", static_cast<int>(i));
        key.edgeColumn = column++;
    }
    // A class key has no place, so one of them in use sends the whole sort back to "order by";
    // with no key in use the rows are ordered by id there.
    const bool placeSort = valueOrder == ValueOrder::Place
        && std::ranges::any_of(query->keys, [](const BrowseSortKey& key) { return key.used; })
        && std::ranges::none_of(query->keys, [](const BrowseSortKey& key) { return key.used && key.byClass; });
    for (std::size_t i = 0; placeSort && i < query->keys.size(); ++i) {
        if (!query->keys[i].used)
            continue;
        sql += PlaceSortSelect(static_cast<int>(i));
        // Each key takes two columns, of which the first is recorded. With two property keys the
        // element ids are in columns 2 and 3, and the places start at 4 and 6.
        query->placeSort.push_back({column, (*sort)[i].ascending});
        column += 2;
    }
    sql += " from Edge as e ";
    for (std::size_t i = 0; i < query->keys.size(); ++i) {
        const BrowseSortKey& key = query->keys[i];
        if (!key.used)
            continue;
        if (key.byClass) {
            sql += ClassSortJoins(static_cast<int>(i));
        } else {
            AddPropertySortJoins(sql, static_cast<int>(i), key.propertyNameId, key.attributeNameId, valueOrder);
            if (valueOrder == ValueOrder::Place)
                query->placedProperties.emplace_back(key.propertyNameId, key.attributeNameId);
        }
    }
    sql += "inner join EdgeClass as ec on e.Id = ec.Id ";
    sql.Add("where e.ParentId = ? ", containerId);
    if (!localAccess)
        sql += "and not e.SharingMode = 0 ";
    if (!placeSort) {
        sql += "order by ";
        AddOrderTerms(sort, query->keys, valueOrder, &sql);
    }
    query->sql = std::move(sql.text);
    query->parameters = std::move(sql.parameters);
    // The text and the values are built side by side, so a fragment added without its value is
    // caught here. It also means that no fragment may hold a literal question mark.
    if (static_cast<std::size_t>(std::count(query->sql.begin(), query->sql.end(), '?')) != query->parameters.size())
        return E_UNEXPECTED;
    return S_OK;
}

}

HRESULT BuildBrowseQuery(std::int64_t containerId, bool localAccess, const std::vector<SortCriterion>* sort,
                         ValueOrder valueOrder, std::int64_t keyedTitleId, const NameIdLookup& lookupName,
                         BrowseQuery* query)
{
    *query = BrowseQuery{};
    try {
        return Build(containerId, localAccess, sort, valueOrder, keyedTitleId, lookupName, query);
    } catch (const std::bad_alloc&) {
        *query = BrowseQuery{};
        return E_OUTOFMEMORY;
    }
}
