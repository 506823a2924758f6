// The Search statement as text: values only ever bound, "?" marks and parameters in
// step, unknown names bound so that they match nothing, and when the one-key shortcut
// is taken.
#include "medialib/store/query/SearchQuery.h"
#include "avvocab/UpnpSearchCriteria.h"
#include "avvocab/UpnpSortCriteria.h"
#include "medialib/store/StoreResult.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// An ordinary container. The root, 0, is a case of its own, because sorting by place treats the
// first key differently there.
constexpr std::int64_t kContainer = 5;

// The ids are distinct, so a bound parameter tells which name it came from. std::less<> lets find
// take the wstring_view without building a string first.
const std::map<std::wstring, std::int64_t, std::less<>> kNames = {
    {L"dc:title", 10}, {L"upnp:artist", 11}, {L"res", 12}, {L"size", 13}, {L"upnp:genre", 14},
};

// An unknown name is reported as -1 with S_OK, not as a failure. The builder has to turn that -1
// into another id, since -1 as an attribute id stands for an element's own text.
HRESULT LookupName(std::wstring_view name, std::int64_t* id)
{
    const auto found = kNames.find(name);
    *id = found == kNames.end() ? -1 : found->second;
    return S_OK;
}

struct Built {
    HRESULT hr = E_FAIL;
    SearchQuery query;
};

// Parses both texts as a caller of the store would and builds the statement with LookupName. The
// input only points at the two lists, so they have to live until BuildSearchQuery returns; they
// are gone once Build does, and cases look at the finished query alone.
Built Build(const std::wstring& criteriaText, const std::wstring& sortText = L"", bool allObjects = true,
            bool allowShortcut = true, ValueOrder valueOrder = ValueOrder::Text, std::int64_t containerId = kContainer)
{
    std::vector<SearchCriterion> criteria;
    std::vector<SortCriterion> sort;
    EXPECT_EQ(UpnpSearchCriteria::ParseText(criteriaText, criteria), S_OK) << criteriaText;
    EXPECT_EQ(UpnpSortCriteria::Parse(sortText, sort), S_OK) << sortText;
    SearchQueryInput input;
    input.containerId = containerId;
    input.allObjects = allObjects;
    input.criteria = &criteria;
    input.sort = &sort;
    input.allowShortcut = allowShortcut;
    input.valueOrder = valueOrder;
    Built built;
    built.hr = BuildSearchQuery(input, LookupName, &built.query);
    return built;
}

// Gives a braced list its type. The parentheses of the call also keep the commas of the list from
// splitting the arguments of EXPECT_EQ.
std::vector<SqlParameter> Parameters(std::initializer_list<SqlParameter> parameters)
{
    return parameters;
}

TEST(SearchQuery, ValuesAreBoundNeverSpliced)
{
    const Built built = Build(L"dc:title contains \"x' or 1=1; --50%_\\\\\"");
    ASSERT_EQ(built.hr, S_OK);
    EXPECT_EQ(built.query.sql.find("1=1"), std::string::npos);
    EXPECT_NE(built.query.sql.find(" like ? escape '\\' "), std::string::npos);
    EXPECT_EQ(built.query.parameters,
              Parameters({std::int64_t{-1}, std::int64_t{10}, kContainer, std::int64_t{-1}, std::int64_t{10},
                          std::wstring(L"%x' or 1=1; --50\\%\\_\\\\%")}));
}

TEST(SearchQuery, EveryMarkHasItsParameter)
{
    // The cases mix what adds marks to the statement: no criteria, class and property terms,
    // "exists" both ways, brackets, several sort keys and an unknown one.
    const struct {
        std::wstring criteria;
        std::wstring sort;
        bool allObjects;
    } cases[] = {
        {L"*", L"", false},
        {L"*", L"+dc:title,-upnp:class,+res@size", true},
        {L"*", L"-upnp:class,+upnp:artist", false},
        {L"upnp:class derivedfrom \"object.item\" and upnp:artist = \"A\"", L"+dc:title", false},
        {L"(upnp:genre = \"Pop\" or upnp:genre = \"Jazz\") and res@size exists true", L"-upnp:genre,+upnp:class", true},
        {L"dc:title exists false and res@size exists false or upnp:class = \"object.item\"", L"", true},
        {L"upnp:artist = \"A\" and upnp:class derivedfrom \"x\" and upnp:class contains \"y\"", L"+upnp:unknown", true},
        {L"upnp:class derivedfrom \"object.item.audioItem\"", L"+dc:title", false},
        {L"upnp:class contains \"audio\"", L"-upnp:class,+dc:title", true},
        {L"upnp:class = \"object.item\"", L"", false},
    };
    for (const auto& c : cases) {
        const Built built = Build(c.criteria, c.sort, c.allObjects);
        ASSERT_EQ(built.hr, S_OK) << c.criteria;
        EXPECT_EQ(static_cast<size_t>(std::count(built.query.sql.begin(), built.query.sql.end(), '?')),
                  built.query.parameters.size())
            << c.criteria;
        // None of the cases sorts by the one property it compares, so the general statement is
        // built even though the shortcut is allowed.
        EXPECT_FALSE(built.query.shortcut) << c.criteria;
        // The sharing condition has to be there exactly when unshared objects are to be left out,
        // that is, when allObjects is false.
        EXPECT_EQ(built.query.sql.find("SharingMode = 0") != std::string::npos, !c.allObjects) << c.criteria;
    }
}

TEST(SearchQuery, UnknownNamesAreBoundAsNoName)
{
    // -1 would select every text row; the unknown property, and the unknown attribute
    // of a known property, are bound as an id no row carries.
    Built built = Build(L"upnp:neverSeen exists false");
    ASSERT_EQ(built.hr, S_OK);
    EXPECT_EQ(built.query.parameters, Parameters({kContainer, std::int64_t{-2}}));
    built = Build(L"res@neverSeen exists true");
    ASSERT_EQ(built.hr, S_OK);
    // The known property keeps its id, 12, and only the attribute becomes -2.
    EXPECT_EQ(built.query.parameters, Parameters({kContainer, std::int64_t{12}, std::int64_t{-2}}));
}

TEST(SearchQuery, ListsThatDoNotReduceToOneQueryAreRefused)
{
    SearchCriterion term;
    term.property = L"dc:title";
    term.value = L"a";
    term.op = usoEqual;
    SearchCriterion andEntry;
    andEntry.op = usoNone;
    andEntry.link = uloAnd;
    SearchCriterion badLink = andEntry;
    badLink.link = 3;
    SearchCriterion noOperator = term;
    noOperator.op = usoNone;
    // Criteria come in postfix order, operands before the link that joins them. The lists leave
    // two results, link nothing, link a single operand, use a link code that is refused, and hold
    // an entry with no operator.
    const std::vector<std::vector<SearchCriterion>> lists = {
        {term, term}, {andEntry}, {term, andEntry}, {term, term, badLink}, {noOperator},
    };
    for (const auto& criteria : lists) {
        SearchQueryInput input;
        input.criteria = &criteria;
        SearchQuery query;
        EXPECT_EQ(BuildSearchQuery(input, LookupName, &query), STORE_E_INVALID_SEARCH_CRITERIA);
    }
}

TEST(SearchQuery, TheShortcutServesOneComparisonSortedByItsProperty)
{
    // The first two cases take the shortcut. Each later one breaks one condition: unshared objects
    // left out, the shortcut not allowed, a different sort key, a second key, the element instead
    // of its attribute, "exists", two terms, and the class in place of a property.
    const struct {
        std::wstring criteria;
        std::wstring sort;
        bool allObjects;
        bool allowShortcut;
        bool shortcut;
    } cases[] = {
        {L"upnp:artist contains \"b\"", L"+upnp:artist", true, true, true},
        {L"res@size > \"10\"", L"-res@size", true, true, true},
        {L"upnp:artist contains \"b\"", L"+upnp:artist", false, true, false},
        {L"upnp:artist contains \"b\"", L"+upnp:artist", true, false, false},
        {L"upnp:artist contains \"b\"", L"+dc:title", true, true, false},
        {L"upnp:artist contains \"b\"", L"+upnp:artist,+dc:title", true, true, false},
        {L"res@size > \"10\"", L"+res", true, true, false},
        {L"upnp:artist exists true", L"+upnp:artist", true, true, false},
        {L"upnp:artist = \"b\" and dc:title = \"c\"", L"+upnp:artist", true, true, false},
        {L"upnp:class = \"object.item\"", L"+upnp:class", true, true, false},
    };
    for (const auto& c : cases) {
        const Built built = Build(c.criteria, c.sort, c.allObjects, c.allowShortcut);
        ASSERT_EQ(built.hr, S_OK) << c.criteria;
        EXPECT_EQ(built.query.shortcut, c.shortcut) << c.criteria << " " << c.sort;
        if (c.shortcut) {
            // The rows are read by column number, so these numbers have to move together with the
            // select list of the shortcut statement.
            EXPECT_EQ(built.query.sharingModeColumn, 6);
            ASSERT_EQ(built.query.sortColumns.size(), 1u);
            EXPECT_EQ(built.query.sortColumns[0].column, 5);
        }
    }
}

TEST(SearchQuery, SortColumnsFollowTheSelectedKeys)
{
    const Built built = Build(L"*", L"+upnp:class,+upnp:unknown,-upnp:artist,+res@size");
    ASSERT_EQ(built.hr, S_OK);
    // Four keys give three columns, because the unknown one is dropped. The aliases still count by
    // the key's position in the sort text, so the artist is es2, the size is vs3, and number 1
    // appears nowhere.
    ASSERT_EQ(built.query.sortColumns.size(), 3u);
    EXPECT_TRUE(built.query.sortColumns[0].byClass);
    EXPECT_EQ(built.query.sortColumns[1].column, 6);
    EXPECT_EQ(built.query.sortColumns[2].column, 7);
    EXPECT_NE(built.query.sql.find("es2.Id"), std::string::npos);
    EXPECT_NE(built.query.sql.find("vs3.Value asc"), std::string::npos);
    EXPECT_EQ(built.query.sql.find("s1."), std::string::npos);
}

// By place, a key on a property reads no value row where the statement sorts; the
// first key below the root keeps the order of the value index, which needs no sort.
// Keys all by place leave the sort to the reader: the statement selects each key's
// value id (after whether it is null) and has no "order by".
TEST(SearchQuery, KeysOrderByThePlacesOfTheirValuesWhereTheStatementSorts)
{
    using Placed = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // A placed pair is a property id and an attribute id, with -1 for the element's text, so
    // res@size is {12, 13}. A placeSort entry is a column and whether it ascends; two keys lie two
    // columns apart, 8 and 10, because each takes a null flag and an id.
    const struct {
        std::int64_t container;
        std::wstring criteria;
        std::wstring sort;
        Placed placed;
        std::string end;
        bool readsValues;
        std::vector<PlaceSortColumn> placeSort;
    } cases[] = {
        {kContainer, L"*", L"+dc:title", {{10, -1}}, " esv0.ValueId isnull, esv0.ValueId from ", false, {{7, true}}},
        {kContainer,
         L"*",
         L"-dc:title,+upnp:artist",
         {{10, -1}, {11, -1}},
         ", esv0.ValueId isnull, esv0.ValueId, esv1.ValueId isnull, esv1.ValueId from ",
         false,
         {{8, false}, {10, true}}},
        {kContainer,
         L"upnp:class derivedfrom \"object.item\"",
         L"-dc:title,+upnp:class,+res@size",
         {{10, -1}, {12, 13}},
         " order by valuerank(esv0.ValueId) desc, cs1.FullName asc, valuerank(esv2.ValueId) asc",
         false,
         {}},
        {kContainer,
         L"upnp:genre = \"Pop\" or upnp:genre = \"Jazz\"",
         L"+upnp:artist",
         {{11, -1}},
         " esv0.ValueId isnull, esv0.ValueId from ",
         true,
         {{7, true}}},
        {0,
         L"*",
         L"+dc:title,-upnp:artist",
         {{11, -1}},
         " order by vs0.Value asc, valuerank(esv1.ValueId) desc",
         true,
         {}},
    };
    for (const auto& c : cases) {
        const Built built = Build(c.criteria, c.sort, true, true, ValueOrder::Place, c.container);
        ASSERT_EQ(built.hr, S_OK) << c.sort;
        EXPECT_EQ(built.query.placedProperties, c.placed) << c.sort;
        EXPECT_EQ(built.query.placeSort, c.placeSort) << c.sort;
        // An empty placeSort means that the statement sorts, so its text has to end in the
        // expected "order by". Otherwise the reader sorts, and neither "order by" nor valuerank
        // may appear.
        if (c.placeSort.empty()) {
            EXPECT_TRUE(built.query.sql.ends_with(c.end)) << built.query.sql;
        } else {
            EXPECT_NE(built.query.sql.find(c.end), std::string::npos) << built.query.sql;
            EXPECT_EQ(built.query.sql.find("order by"), std::string::npos) << built.query.sql;
            EXPECT_EQ(built.query.sql.find("valuerank"), std::string::npos) << built.query.sql;
        }
        // The searched text also matches the start of "Value asc", which is how the root case,
        // sorted by vs0.Value, counts as reading values.
        EXPECT_EQ(built.query.sql.find("Value as") != std::string::npos, c.readsValues) << built.query.sql;
    }
    // Build defaults to ValueOrder::Text, where no property is placed.
    EXPECT_TRUE(Build(L"*", L"+dc:title").query.placedProperties.empty());
}

TEST(SearchQuery, ChainsOfOneOperatorStayOneCompound)
{
    // Fifty terms, t0 to t49, joined by one operator. A select nested per term would repeat the
    // counted text, so a count of one shows that the chain stays flat.
    std::wstring criteria = L"dc:title = \"t0\"";
    for (int i = 1; i < 50; ++i)
        criteria += L" or dc:title = \"t" + std::to_wstring(i) + L"\"";
    const Built built = Build(criteria);
    ASSERT_EQ(built.hr, S_OK);
    size_t nesting = 0;
    for (size_t at = built.query.sql.find("where e.Id in"); at != std::string::npos;
         at = built.query.sql.find("where e.Id in", at + 1))
        ++nesting;
    EXPECT_EQ(nesting, 1u);
}

}
