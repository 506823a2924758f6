#include "medialib/store/query/SearchQuery.h"

#include "medialib/store/StoreResult.h"
#include "medialib/store/query/SortKeySql.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// Bound for a name the library never saw. No row carries it, whereas -1 is the NameId
// of every text row and the AttribId of every element text.
constexpr std::int64_t kNoSuchNameId = -2;
constexpr std::wstring_view kClassProperty = L"upnp:class";

// One evaluated entry of the criteria list: a term, a class term merged into another
// term, or a combination of several by one logical operator.
struct SubQuery {
    SqlText select;
    SqlText from;
    SqlText where;
    // For a class term: the query of the class ids it matches.
    SqlText classQuery;
    int terms = 1;
    bool isClass = false;
    // A comparison (codes 0 to 7) on a property, with its ids, for the shortcut.
    bool propertyComparison = false;
    std::int64_t propertyId = -1;
    std::int64_t attributeId = -1;
    // For a combination: its link, and its operands as whole queries. Operands that are
    // combinations by the same link are spliced in, so that long chains of "or" stay
    // one compound select instead of nesting ever deeper.
    int link = -1;
    std::vector<SqlText> operands;

    SqlText Whole() const
    {
        SqlText whole;
        if (link == -1) {
            whole += select;
            whole += from;
            whole += where;
            return whole;
        }
        whole += " select e.Id  from Edge as e  where e.Id in ( ";
        for (std::size_t i = 0; i < operands.size(); ++i) {
            if (i > 0)
                whole += link == uloAnd ? " intersect " : " union ";
            whole += operands[i];
        }
        whole += " ) ";
        return whole;
    }
};

std::string_view OperatorText(int op)
{
    switch (op) {
    case usoEqual:
        return " = ";
    case usoNotEqual:
        return " <> ";
    case usoLess:
        return " < ";
    case usoLessOrEqual:
        return " <= ";
    case usoGreater:
        return " > ";
    case usoGreaterOrEqual:
        return " >= ";
    case usoContains:
        return " like ";
    default:
        return " not like ";
    }
}

bool IsLike(int op)
{
    return op == usoContains || op == usoDoesNotContain;
}

// "contains" looks for the value itself: its "\", "%" and "_" are escaped.
SqlParameter BoundValue(const SearchCriterion& term)
{
    if (!IsLike(term.op))
        return term.value;
    std::wstring pattern = L"%";
    for (const wchar_t c : term.value) {
        if (c == L'\\' || c == L'%' || c == L'_')
            pattern += L'\\';
        pattern += c;
    }
    pattern += L'%';
    return pattern;
}

// The value comparison ends with its bound value, and for "like" with its escape.
void AddComparison(SqlText& where, std::string_view column, const SearchCriterion& term)
{
    where += column;
    where.Add(std::string(OperatorText(term.op)) + "? ", BoundValue(term));
    if (IsLike(term.op))
        where += "escape '\\' ";
}

HRESULT LookupId(const NameIdLookup& lookupName, std::wstring_view name, std::int64_t* id)
{
    *id = -1;
    if (name.empty())
        return S_OK;
    return lookupName(name, id);
}

// The ids a term binds for its property and attribute: an empty attribute is the
// element's text (-1); a name the library never saw matches nothing.
HRESULT TermIds(const SearchCriterion& term, const NameIdLookup& lookupName, std::int64_t* propertyId,
                std::int64_t* attributeId)
{
    HRESULT hr = LookupId(lookupName, term.property, propertyId);
    if (FAILED(hr))
        return hr;
    if (*propertyId == -1)
        *propertyId = kNoSuchNameId;
    if (FAILED(hr = LookupId(lookupName, term.attribute, attributeId)))
        return hr;
    if (*attributeId == -1 && !term.attribute.empty())
        *attributeId = kNoSuchNameId;
    return S_OK;
}

HRESULT BuildTerm(const SearchCriterion& term, std::int64_t containerId, const NameIdLookup& lookupName,
                  SubQuery* query)
{
    const bool isComparison = term.op >= usoEqual && term.op <= usoDoesNotContain;
    if (term.op == usoDerivedFrom) {
        query->isClass = true;
        query->select += " select e.Id ";
        query->from += " from Class as cc  inner join ClassAncestor as cac on cac.AncestorId = cc.Id "
                       " inner join EdgeClass as ec on ec.ClassId = cac.Id "
                       " inner join Edge as e on e.Id = ec.Id inner join Ancestor as a on e.Id = a.Id and ";
        query->from.Add("a.AncestorId = ? ", containerId);
        query->where.Add(" where cc.FullName = ? ", term.value);
        query->classQuery.Add(" select distinct cac.Id from Class as cc inner join ClassAncestor as cac "
                              "on cac.AncestorId = cc.Id where cc.FullName = ? ",
                              term.value);
        return S_OK;
    }
    if (isComparison && term.property == kClassProperty) {
        query->isClass = true;
        query->select += " select e.Id ";
        query->from += " from Class as cc inner join EdgeClass as ec on ec.ClassId = cc.Id "
                       " inner join Edge as e on e.Id = ec.Id inner join Ancestor as a on e.Id = a.Id and ";
        query->from.Add("a.AncestorId = ? ", containerId);
        AddComparison(query->where, " where cc.FullName", term);
        AddComparison(query->classQuery, " select Id from Class where FullName", term);
        return S_OK;
    }

    std::int64_t propertyId = -1;
    std::int64_t attributeId = -1;
    HRESULT hr = TermIds(term, lookupName, &propertyId, &attributeId);
    if (FAILED(hr))
        return hr;
    const bool hasAttribute = !term.attribute.empty();
    if (isComparison) {
        query->propertyComparison = true;
        query->propertyId = propertyId;
        query->attributeId = attributeId;
        query->select += " select distinct e.Id ";
        query->from.Add(" from Value as vc inner join Edge as ecv on ecv.ValueId = vc.Id and ecv.NameId = ? ",
                        attributeId);
        query->from.Add("inner join Edge as ec on ecv.ParentId = ec.Id and ec.NameId = ? ", propertyId);
        query->from += "inner join Edge as e on ec.ParentId = e.Id inner join Ancestor as a on e.Id = a.Id and ";
        // Every object lies below the root: there the ancestor index cannot narrow the
        // search, and the value index must lead.
        query->from.Add(containerId == 0 ? "+a.AncestorId = ? " : "a.AncestorId = ? ", containerId);
        query->where.Add(" where vc.AttribId = ? ", attributeId);
        query->where.Add("and vc.PropId = ? ", propertyId);
        AddComparison(query->where, "and vc.Value", term);
        return S_OK;
    }
    if (term.op == usoExists) {
        query->select += " select distinct e.Id ";
        if (hasAttribute) {
            query->from += " from Edge as ecv inner join Edge as ec on ecv.ParentId = ec.Id "
                           "inner join Edge as e on ec.ParentId = e.Id inner join Ancestor as a on e.Id = a.Id and ";
            query->from.Add("a.AncestorId = ? ", containerId);
            query->where.Add(" where ec.NameId = ? ", propertyId);
            query->where.Add("and ecv.NameId = ? ", attributeId);
        } else {
            query->from += " from Edge as ec inner join Edge as e on ec.ParentId = e.Id "
                           "inner join Ancestor as a on e.Id = a.Id and ";
            query->from.Add("a.AncestorId = ? ", containerId);
            query->where.Add(" where ec.NameId = ? ", propertyId);
        }
        return S_OK;
    }
    // "exists false": the objects below the container that lack the property.
    query->select += " select e.Id ";
    query->from += " from Edge as e inner join Ancestor as a on e.Id = a.Id and ";
    query->from.Add("a.AncestorId = ? ", containerId);
    if (hasAttribute) {
        query->where.Add(" where not exists (select ec.Id From Edge as ec, Edge as ecv "
                         "where ec.ParentId = e.Id and ec.NameId = ? ",
                         propertyId);
        query->where.Add("and ecv.ParentId = ec.Id and ecv.NameId = ? ", attributeId);
        query->where += ")";
    } else {
        query->where.Add(" where not exists (select ec.Id From Edge as ec where ec.ParentId = e.Id and ec.NameId = ?) ",
                         propertyId);
    }
    return S_OK;
}

bool IsSingleTerm(const SubQuery& query)
{
    return query.terms == 1 && query.link == -1;
}

// The other term takes the class term as a test of its object's class.
SubQuery MergeClassTerm(SubQuery&& other, const SubQuery& classTerm)
{
    SubQuery merged = std::move(other);
    merged.from += " inner join EdgeClass as ecs on ecs.Id = e.Id ";
    merged.where += " and ecs.ClassId in ( ";
    merged.where += classTerm.classQuery;
    merged.where += " ) ";
    merged.terms = 2;
    merged.propertyComparison = false;
    return merged;
}

void AddOperand(SubQuery& combined, SubQuery&& operand)
{
    if (operand.link == combined.link) {
        for (SqlText& text : operand.operands)
            combined.operands.push_back(std::move(text));
    } else {
        combined.operands.push_back(operand.Whole());
    }
}

SubQuery Combine(SubQuery&& left, SubQuery&& right, int link)
{
    if (link == uloAnd && IsSingleTerm(left) && IsSingleTerm(right) && left.isClass != right.isClass)
        return left.isClass ? MergeClassTerm(std::move(right), left) : MergeClassTerm(std::move(left), right);
    SubQuery combined;
    combined.link = link;
    combined.terms = left.terms + right.terms;
    AddOperand(combined, std::move(left));
    AddOperand(combined, std::move(right));
    return combined;
}

HRESULT EvaluateCriteria(const std::vector<SearchCriterion>& criteria, std::int64_t containerId,
                         const NameIdLookup& lookupName, SubQuery* result)
{
    std::vector<SubQuery> stack;
    for (const SearchCriterion& entry : criteria) {
        if (entry.link == -1) {
            if (entry.op < usoEqual || entry.op > usoExistsFalse)
                return STORE_E_INVALID_SEARCH_CRITERIA;
            SubQuery term;
            const HRESULT hr = BuildTerm(entry, containerId, lookupName, &term);
            if (FAILED(hr))
                return hr;
            stack.push_back(std::move(term));
            continue;
        }
        if ((entry.link != uloAnd && entry.link != uloOr) || stack.size() < 2)
            return STORE_E_INVALID_SEARCH_CRITERIA;
        SubQuery right = std::move(stack.back());
        stack.pop_back();
        SubQuery left = std::move(stack.back());
        stack.back() = Combine(std::move(left), std::move(right), entry.link);
    }
    if (stack.size() != 1)
        return STORE_E_INVALID_SEARCH_CRITERIA;
    *result = std::move(stack.back());
    return S_OK;
}

struct SortKey {
    int index;
    bool byClass;
    bool ascending;
    std::int64_t propertyId;
    std::int64_t attributeId;
};

// Keys by class, and keys on properties the library knows. A key that names an
// attribute the library never saw could only sort by nothing, and is left out too.
HRESULT UsableSortKeys(const std::vector<SortCriterion>* sort, const NameIdLookup& lookupName,
                       std::vector<SortKey>* keys)
{
    if (!sort)
        return S_OK;
    for (std::size_t i = 0; i < sort->size(); ++i) {
        const SortCriterion& entry = (*sort)[i];
        SortKey key{static_cast<int>(i), entry.property == kClassProperty, entry.ascending, -1, -1};
        if (!key.byClass) {
            HRESULT hr = LookupId(lookupName, entry.property, &key.propertyId);
            if (FAILED(hr) || FAILED(hr = LookupId(lookupName, entry.attribute, &key.attributeId)))
                return hr;
            if (key.propertyId == -1 || (key.attributeId == -1 && !entry.attribute.empty()))
                continue;
        }
        keys->push_back(key);
    }
    return S_OK;
}

void BuildShortcut(SubQuery&& term, const SortKey& key, SearchQuery* query)
{
    // Grouping returns an object that matches with several values once, at its first
    // value in the requested order, with the element that holds it.
    SqlText sql;
    sql += "select e.Id, e.NameId, e.ValueId, e.ParentId, ecs.ClassId, ec.Id, e.SharingMode, ";
    sql += key.ascending ? "min(vc.Value) " : "max(vc.Value) ";
    sql += term.from;
    sql += " inner join EdgeClass as ecs on ecs.Id = e.Id ";
    sql += term.where;
    sql += " group by e.Id order by ";
    sql += key.ascending ? " vc.Value asc" : " vc.Value desc";
    query->sql = std::move(sql.text);
    query->parameters = std::move(sql.parameters);
    query->sortColumns = {{false, 5}};
    query->sharingModeColumn = 6;
    query->shortcut = true;
}

void BuildGeneral(std::optional<SubQuery>&& criteria, const std::vector<SortKey>& keys, const SearchQueryInput& input,
                  SearchQuery* query)
{
    // A lone class term tests each object's class in place: the objects come from the
    // container's ancestor rows in id order, as the list of the term's matches would
    // give them, without reading the container's objects twice. The "+" keeps the class
    // index from leading, which would change that order.
    const bool classOnly = criteria && IsSingleTerm(*criteria) && criteria->isClass;
    SqlText select;
    select += "select e.Id, e.NameId, e.ValueId, e.ParentId, ec.ClassId, e.SharingMode ";
    int column = 6;
    for (const SortKey& key : keys) {
        if (key.byClass) {
            query->sortColumns.push_back({true, -1});
            continue;
        }
        select += Keyed(", coalesce(es%d.Id, -1)", key.index);
        query->sortColumns.push_back({false, column++});
    }

    SqlText from;
    SqlText where;
    where += input.allObjects ? " where " : " where not e.SharingMode = 0 and ";
    bool conditionBefore = false;
    bool baseJoined = false;
    if (criteria)
        from += " Edge as e ";
    // How each key orders. Without criteria the first key is the base of the joins, the
    // others are joined onto the object.
    std::vector<ValueOrder> keyOrders(keys.size(), ValueOrder::Text);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const SortKey& key = keys[i];
        const int k = key.index;
        if (!criteria && !baseJoined) {
            baseJoined = true;
            if (key.byClass) {
                from += Keyed(" Class as cs%d inner join EdgeClass as ecs%d on ecs%d.ClassId = cs%d.Id "
                              "inner join Edge as e on ecs%d.Id = e.Id ",
                              k);
            } else if (input.containerId != 0 && input.valueOrder == ValueOrder::Place) {
                // Below any other container the container's objects are read and sorted,
                // which keeps the cost to the container's size, whatever the size of the
                // library. Only the values of the property have places (a value without
                // one fails the statement), so the value rows need no reading.
                from.Add(Keyed(" Edge as esv%d inner join Edge as es%d on esv%d.ParentId = es%d.Id "
                               "and esv%d.NameId = ? ",
                               k),
                         key.attributeId);
                from.Add(Keyed("and es%d.NameId = ? inner join Edge as e on es%d.ParentId = e.Id ", k), key.propertyId);
                keyOrders[i] = ValueOrder::Place;
            } else {
                from.Add(Keyed(" Value as vs%d inner join Edge as esv%d on vs%d.Id = esv%d.ValueId "
                               "and esv%d.NameId = ? ",
                               k),
                         key.attributeId);
                from.Add(Keyed("inner join Edge as es%d on esv%d.ParentId = es%d.Id and es%d.NameId = ? ", k),
                         key.propertyId);
                from += Keyed("inner join Edge as e on es%d.ParentId = e.Id ", k);
                // Below the root every value of the property is in the result, and
                // reading them in index order saves the sort. Below any other container,
                // reading the container's objects and sorting them keeps the cost to the
                // container's size, whatever the size of the library.
                where.Add(Keyed(input.containerId == 0 ? " vs%d.PropId = ? " : " +vs%d.PropId = ? ", k),
                          key.propertyId);
                where.Add(Keyed("and vs%d.AttribId = ? ", k), key.attributeId);
                conditionBefore = true;
            }
            continue;
        }
        if (key.byClass) {
            from += ClassSortJoins(k);
        } else {
            keyOrders[i] = input.valueOrder;
            AddPropertySortJoins(from, k, key.propertyId, key.attributeId, input.valueOrder);
        }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keyOrders[i] == ValueOrder::Place)
            query->placedProperties.emplace_back(keys[i].propertyId, keys[i].attributeId);
    }
    // Keys all by place: the reader orders the rows (stably, as SQLite's sorter would).
    const bool placeSort = !keys.empty() && query->placedProperties.size() == keys.size();
    if (placeSort) {
        for (const SortKey& key : keys) {
            select += PlaceSortSelect(key.index);
            query->placeSort.push_back({column, key.ascending});
            column += 2;
        }
    }
    if (!criteria && !baseJoined)
        from += " Edge as e ";
    from += " inner join EdgeClass as ec on e.Id = ec.Id ";

    if (!criteria || classOnly) {
        from += " inner join Ancestor on e.Id = Ancestor.Id ";
        where.Add(conditionBefore ? " and Ancestor.AncestorId = ? " : " Ancestor.AncestorId = ? ", input.containerId);
        if (classOnly) {
            where += " and +ec.ClassId in ( ";
            where += criteria->classQuery;
            where += " ) ";
        }
    } else {
        where += conditionBefore ? " and e.Id in ( " : " e.Id in ( ";
        where += criteria->Whole();
    }

    std::string order;
    if (!keys.empty() && !placeSort) {
        order = criteria && !classOnly ? " ) order by " : " order by ";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const SortKey& key = keys[i];
            if (i > 0)
                order += ", ";
            order += SortKeyOrder(key.index, key.byClass, key.ascending, keyOrders[i]);
        }
    } else if (criteria && !classOnly) {
        order = " ) ";
    }

    SqlText sql;
    sql += select;
    sql += " from ";
    sql += from;
    sql += where;
    sql += order;
    query->sql = std::move(sql.text);
    query->parameters = std::move(sql.parameters);
    query->sharingModeColumn = 5;
}

// The title keys answer a search sorted by title alone below a container, with no
// criteria or one class test, as the general statement would: without criteria the
// objects that have a title (the key's join there is inner), with a class test every
// object of the class, untitled ones first going up and last going down; objects of
// equal titles by id either way. Below the root the statement without criteria reads
// the titles in the value index's order instead, whose ties differ: it stays.
bool KeysAnswer(const std::optional<SubQuery>& criteria, const std::vector<SortKey>& keys,
                const SearchQueryInput& input)
{
    if (input.keyedTitleId == -1 || keys.size() != 1 || keys[0].byClass || keys[0].propertyId != input.keyedTitleId
        || keys[0].attributeId != -1)
        return false;
    return criteria ? IsSingleTerm(*criteria) && criteria->isClass : input.containerId != 0;
}

void BuildKeyWalk(std::optional<SubQuery>&& criteria, const SortKey& key, const SearchQueryInput& input,
                  SearchQuery* query)
{
    SqlText sql;
    sql += "select k.Id, k.NameId, k.SharingMode";
    if (criteria)
        sql += ", ec.ClassId from SortKey as k cross join EdgeClass as ec on ec.Id = k.Id ";
    else
        sql += " from SortKey as k ";
    sql.Add("where k.AncestorId = ? ", input.containerId);
    if (!criteria)
        sql += "and k.Value is not null ";
    if (!input.allObjects)
        sql += "and not k.SharingMode = 0 ";
    if (criteria) {
        sql += "and +ec.ClassId in ( ";
        sql += criteria->classQuery;
        sql += " ) ";
    }
    sql += key.ascending ? "order by k.Value asc, k.Id asc" : "order by k.Value desc, k.Id asc";
    query->sql = std::move(sql.text);
    query->parameters = std::move(sql.parameters);
    query->sortColumns = {{false, -1}};
    query->keyWalk = true;
    query->keyWalkClass = criteria.has_value();
}

HRESULT Build(const SearchQueryInput& input, const NameIdLookup& lookupName, SearchQuery* query)
{
    std::vector<SortKey> keys;
    HRESULT hr = UsableSortKeys(input.sort, lookupName, &keys);
    if (FAILED(hr))
        return hr;
    std::optional<SubQuery> criteria;
    if (input.criteria && !input.criteria->empty()) {
        criteria.emplace();
        if (FAILED(hr = EvaluateCriteria(*input.criteria, input.containerId, lookupName, &*criteria)))
            return hr;
    }

    // The shortcut's own where part has no sharing test, so it serves searches of
    // every object only.
    if (input.allowShortcut && input.allObjects && criteria && keys.size() == 1 && !keys[0].byClass
        && IsSingleTerm(*criteria) && criteria->propertyComparison && criteria->propertyId == keys[0].propertyId
        && criteria->attributeId == keys[0].attributeId) {
        BuildShortcut(std::move(*criteria), keys[0], query);
    } else if (KeysAnswer(criteria, keys, input)) {
        BuildKeyWalk(std::move(criteria), keys[0], input, query);
    } else {
        BuildGeneral(std::move(criteria), keys, input, query);
    }

    // Every value is bound: the text holds exactly one "?" per parameter.
    if (static_cast<std::size_t>(std::count(query->sql.begin(), query->sql.end(), '?')) != query->parameters.size())
        return E_UNEXPECTED;
    return S_OK;
}

}

HRESULT BuildSearchQuery(const SearchQueryInput& input, const NameIdLookup& lookupName, SearchQuery* query)
{
    *query = SearchQuery{};
    try {
        return Build(input, lookupName, query);
    } catch (const std::bad_alloc&) {
        *query = SearchQuery{};
        return E_OUTOFMEMORY;
    }
}
