// Search over a small imported library: the operators, their combinations, sorting,
// paging, sharing, shown ids, resource URLs, the DIDL-Lite output and the failures.
// Every case runs with and without the one-key shortcut.
#include "avvocab/UpnpSearchCriteria.h"
#include "avvocab/UpnpSortCriteria.h"
#include "medialib/didl/DidlLiteParse.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/query/CancelCallback.h"
#include "medialib/store/query/SearchRequest.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/text/Utf.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/StoreTestHelpers.h"
#include "medialib/store/query/QueryTestValues.h"

#include "support/ChildProcess.h"
#include "support/StreamBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace library_test;
using namespace store_test;

namespace {

using Titles = std::vector<std::wstring>;

using query_test::kFolder;
using query_test::kTrack;
const std::wstring kPhoto = L"object.item.imageItem.photo";
using query_test::kMp3;
using query_test::kUntouched;

// The counts start at kUntouched so that a case can tell a count written as 0 from one that Search
// left alone.
struct SearchOutcome {
    HRESULT hr = E_FAIL;
    DWORD total = kUntouched;
    DWORD returned = kUntouched;
    DWORD updateId = kUntouched;
    std::vector<std::unique_ptr<MediaObject>> objects;

    // Takes the first element of an object as its title. It therefore needs objects that have at
    // least one element, with dc:title in front.
    Titles TitlesInOrder() const
    {
        Titles titles;
        for (const auto& object : objects)
            titles.push_back(object->elements.front()->value.GetText());
        return titles;
    }
    // Sorted, but duplicates stay in, so an object returned twice makes a comparison with the
    // expected titles fail.
    Titles TitleSet() const
    {
        Titles titles = TitlesInOrder();
        std::sort(titles.begin(), titles.end());
        return titles;
    }
    // An object shown under another parent has the stored id in refId, and -1 there means that it
    // refers to nothing. Taking refId first makes the same stored object compare equal however it
    // was shown.
    std::vector<std::int64_t> Ids() const
    {
        std::vector<std::int64_t> ids;
        for (const auto& object : objects)
            ids.push_back(object->refId.id != -1 ? object->refId.id : object->objectId.id);
        return ids;
    }
};

// The cases fill this by position, as in {criteria, sort, allObjects, start, count}, so a new
// field belongs at the end. A count of 0 asks for everything from start on. By default unshared
// objects are included and no server addresses are given.
struct Query {
    std::wstring criteria = L"*";
    std::wstring sort = {};
    bool allObjects = true;
    DWORD start = 0;
    DWORD count = 0;
    std::wstring parentText = {};
    const ServerAddressRecord* addresses = nullptr;
    std::vector<UpnpFilterEntry>* filter = nullptr;
};

// The whole suite shares one store, and some tests add to it for good: a container below the root,
// V00 in Paging, and the folder Edits below Lib. These stand after the tests that compare with
// AllBelowLib or count the 15 videos, and they have to stay there.
class SearchTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        folder = new TemporaryFolder;
        ASSERT_EQ(OpenStore(*folder, &store), S_OK);
        MediaStore& s = *store;
        // The library hangs below a folder of its own instead of the root. Importing also files
        // items under category containers, which a search from the root finds and one from lib
        // does not.
        lib = Import(s, 0, true, kFolder, {{L"dc:title", L"Lib"}});
        music = Import(s, lib, true, kFolder, {{L"dc:title", L"Music"}});
        pictures = Import(s, lib, true, kFolder, {{L"dc:title", L"Pictures"}});
        paging = Import(s, lib, true, kFolder, {{L"dc:title", L"Paging"}});
        // Björk, björk and Bjork are spelled three ways on purpose. "=" ignores the case of ö and
        // finds the first two, while "contains" ignores case for plain letters only: BJÖRK finds
        // none of the three and bj finds them all.
        anthem = Import(s, music, false, kTrack,
                        {{L"dc:title", L"Anthem"},
                         {L"upnp:artist", L"Björk"},
                         {L"upnp:genre", L"Pop"},
                         {L"upnp:album", L"Homogenic"},
                         {L"upnp:originalTrackNumber", L"1"},
                         {L"res", L"/m/anthem.mp3", {{L"protocolInfo", kMp3}, {L"size", L"100"}}}});
        Import(s, music, false, kTrack,
               {{L"dc:title", L"Bachelorette"},
                {L"upnp:artist", L"björk"},
                {L"upnp:genre", L"Pop"},
                {L"upnp:originalTrackNumber", L"2"},
                {L"res", L"/m/bach.mp3", {{L"protocolInfo", kMp3}, {L"size", L"200"}}}});
        // Track 10 against Duet's 9 tells numbers from text: as text, 10 would sort before 9. The
        // resource has no size, so "res exists" and "res@size exists" give different answers.
        Import(s, music, false, kTrack,
               {{L"dc:title", L"Joga"},
                {L"upnp:artist", L"Bjork"},
                {L"upnp:genre", L"Rock"},
                {L"upnp:originalTrackNumber", L"10"},
                {L"res", L"/m/joga.mp3", {{L"protocolInfo", kMp3}}}});
        // Two artists in the order Zed, Abe: sorting has to go by the first one, and the object
        // may still come only once.
        Import(s, music, false, kTrack,
               {{L"dc:title", L"Duet"},
                {L"upnp:artist", L"Zed"},
                {L"upnp:artist", L"Abe"},
                {L"upnp:genre", L"Jazz"},
                {L"upnp:originalTrackNumber", L"9"}});
        // This title and the next differ only where a % taken as a wildcard would match both. The
        // pair a_b and axb does the same for the underscore.
        Import(s, music, false, kTrack, {{L"dc:title", L"Discount 50% Off"}, {L"upnp:artist", L"Cat"}});
        Import(s, music, false, kTrack,
               {{L"dc:title", L"Discount 500 Off"}, {L"upnp:artist", L"Cat"}, {L"upnp:genre", L"Jazz"}});
        unshared = Import(s, music, false, kTrack,
                          {{L"dc:title", L"a_b"}, {L"upnp:artist", L"Dog"}, {L"upnp:genre", L"Rock"}});
        Import(s, music, false, kTrack, {{L"dc:title", L"axb"}, {L"upnp:artist", L"Dog"}, {L"upnp:genre", L"Rock"}});
        Import(s, pictures, false, kPhoto,
               {{L"dc:title", L"Beach"},
                {L"upnp:album", L"Summer"},
                {L"res", L"/p/beach.jpg", {{L"protocolInfo", L"http-get:*:image/jpeg:*"}, {L"size", L"300"}}},
                {L"upnp:albumArtURI", L"/p/beach_thumb.jpg"}});
        Import(s, pictures, false, kPhoto, {{L"dc:title", L"Mountain"}});
        // Two digits make the order of the titles as text the order of the numbers, which the
        // paging cases rely on.
        for (int i = 1; i <= 15; ++i) {
            wchar_t title[8];
            swprintf(title, 8, L"V%02d", i);
            Import(s, paging, false, L"object.item.videoItem", {{L"dc:title", title}});
        }
        // Sharing Lib also makes the objects below it visible to the network cases. Then a_b alone
        // is taken out, so it is the one object that tells a search of shared objects from a
        // search of everything.
        ASSERT_EQ(s.SetSharingMode(lib, TRUE), S_OK);
        ASSERT_EQ(s.SetSharingMode(unshared, FALSE), S_OK);
    }

    static void TearDownTestSuite()
    {
        // The store keeps its files in the folder, so it is closed before the folder object is
        // destroyed.
        store.reset();
        delete folder;
    }

    // Parses the texts, collects what the sink is given and returns it with the counts. A
    // container of -2 stands for lib; 0 cannot mean "not given", because it is the root. The
    // update id is asked for as well, so UpdateIds can use the same path.
    static SearchOutcome Run(const Query& query, bool allowShortcut = true, std::int64_t container = -2)
    {
        SearchOutcome outcome;
        std::vector<SearchCriterion> criteria;
        std::vector<SortCriterion> sort;
        EXPECT_EQ(UpnpSearchCriteria::ParseText(query.criteria, criteria), S_OK) << query.criteria;
        EXPECT_EQ(UpnpSortCriteria::Parse(query.sort, sort), S_OK);
        ObjectCollector sink;
        SearchRequest request;
        request.serverAddresses = query.addresses;
        request.containerId = container == -2 ? lib : container;
        request.allObjects = query.allObjects;
        // The request only points at locals of this method, so it serves this one search and must
        // not outlive the call.
        request.criteria = &criteria;
        request.filter = query.filter;
        request.sort = &sort;
        request.startingIndex = query.start;
        request.requestedCount = query.count;
        request.parentText = query.parentText;
        request.sink = &sink;
        request.allowShortcut = allowShortcut;
        outcome.hr = store->Search(request, &outcome.total, &outcome.returned, &outcome.updateId);
        // Taken over whatever hr says, so a case can also look at what arrived before a failure.
        outcome.objects = std::move(sink.objects);
        return outcome;
    }

    // What SetUpTestSuite puts below Lib, without Lib itself: 3 folders, 8 tracks, 2 photos and 15
    // videos, 28 titles in all. An import added there has to be added here too.
    static Titles AllBelowLib()
    {
        Titles titles = {L"Music", L"Pictures", L"Paging",           L"Anthem",           L"Bachelorette",
                         L"Joga",  L"Duet",     L"Discount 50% Off", L"Discount 500 Off", L"a_b",
                         L"axb",   L"Beach",    L"Mountain"};
        for (int i = 1; i <= 15; ++i) {
            wchar_t title[8];
            swprintf(title, 8, L"V%02d", i);
            titles.push_back(title);
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    // Keeps the sorted order of AllBelowLib. A title that is not in that list removes nothing, so
    // a misspelled one shows up as a failing comparison.
    static Titles Except(const Titles& removed)
    {
        Titles titles;
        for (const std::wstring& title : AllBelowLib()) {
            if (std::find(removed.begin(), removed.end(), title) == removed.end())
                titles.push_back(title);
        }
        return titles;
    }

    // Static because googletest makes a new fixture object for each test, while the library is
    // imported once. The ids hold -1 until SetUpTestSuite has run.
    static inline TemporaryFolder* folder = nullptr;
    static inline std::unique_ptr<MediaStore> store;
    static inline std::int64_t lib = -1;
    static inline std::int64_t music = -1;
    static inline std::int64_t pictures = -1;
    static inline std::int64_t paging = -1;
    static inline std::int64_t anthem = -1;
    static inline std::int64_t unshared = -1;
};

Titles Sorted(Titles titles)
{
    std::sort(titles.begin(), titles.end());
    return titles;
}

// Runs the query with and without the shortcut: both give the same objects and counts.
SearchOutcome RunBoth(const Query& query)
{
    SearchOutcome general = SearchTest::Run(query, false);
    SearchOutcome withShortcut = SearchTest::Run(query, true);
    EXPECT_EQ(general.hr, withShortcut.hr) << query.criteria;
    EXPECT_EQ(general.total, withShortcut.total) << query.criteria;
    EXPECT_EQ(general.returned, withShortcut.returned) << query.criteria;
    // Only the sets of ids are compared here. Whether each way also gives the right order is left
    // to the cases that sort.
    std::vector<std::int64_t> generalIds = general.Ids();
    std::vector<std::int64_t> shortcutIds = withShortcut.Ids();
    std::sort(generalIds.begin(), generalIds.end());
    std::sort(shortcutIds.begin(), shortcutIds.end());
    EXPECT_EQ(generalIds, shortcutIds) << query.criteria;
    for (size_t i = 0; i < withShortcut.objects.size() && i < general.objects.size(); ++i)
        EXPECT_EQ(withShortcut.objects[i]->GetSharingMode(), general.objects[i]->GetSharingMode());
    // The caller gets the outcome of the run that allowed the shortcut. A case that cares about
    // the order of the general statement has to run it once more, as Sorting does.
    return withShortcut;
}

TEST_F(SearchTest, OperatorsAndTheirCombinations)
{
    // Also the answer to genre != "Pop": an object without a genre, such as Beach, does not match
    // "!=".
    const Titles rockOrJazz = {L"Joga", L"a_b", L"axb", L"Duet", L"Discount 500 Off"};
    const Titles withGenre = {L"Anthem", L"Bachelorette", L"Joga", L"Duet", L"Discount 500 Off", L"a_b", L"axb"};
    // "and" binds before "or". Without brackets, Rock or Jazz-with-u gives the three Rock tracks
    // plus Duet and Discount 500 Off. With brackets every match needs a "u", which Joga, a_b and
    // axb lack, so two remain. Track numbers compare by value: < "10" finds 1, 2 and 9. An unknown
    // property or attribute exists nowhere, so "exists false" gives the whole library and the
    // other operators give nothing.
    const struct {
        std::wstring criteria;
        Titles titles;
    } cases[] = {
        {L"dc:title = \"anthem\"", {L"Anthem"}},
        {L"upnp:artist = \"BJÖRK\"", {L"Anthem", L"Bachelorette"}},
        {L"upnp:genre != \"Pop\"", rockOrJazz},
        {L"upnp:originalTrackNumber < \"10\"", {L"Anthem", L"Bachelorette", L"Duet"}},
        {L"upnp:originalTrackNumber >= \"9\"", {L"Duet", L"Joga"}},
        {L"dc:title contains \"50%\"", {L"Discount 50% Off"}},
        {L"dc:title contains \"a_b\"", {L"a_b"}},
        {L"upnp:class derivedfrom \"object.item.audioItem\" and dc:title doesNotContain \"0%\"",
         {L"Anthem", L"Bachelorette", L"Joga", L"Duet", L"Discount 500 Off", L"a_b", L"axb"}},
        {L"upnp:artist contains \"BJÖRK\"", {}},
        {L"upnp:artist contains \"bj\"", {L"Anthem", L"Bachelorette", L"Joga"}},
        {L"upnp:class derivedfrom \"object.item.imageItem\"", {L"Beach", L"Mountain"}},
        {L"upnp:class derivedfrom \"object.container\"", {L"Music", L"Pictures", L"Paging"}},
        {L"upnp:class contains \"imageItem.ph\"", {L"Beach", L"Mountain"}},
        {L"upnp:genre exists true", withGenre},
        {L"upnp:genre exists false", Except(withGenre)},
        {L"res@size exists true", {L"Anthem", L"Bachelorette", L"Beach"}},
        {L"res@size exists false", Except({L"Anthem", L"Bachelorette", L"Beach"})},
        {L"res exists true", {L"Anthem", L"Bachelorette", L"Joga", L"Beach"}},
        {L"upnp:neverSeen exists true", {}},
        {L"upnp:neverSeen exists false", AllBelowLib()},
        {L"upnp:neverSeen = \"x\"", {}},
        {L"res@neverSeen contains \"/\"", {}},
        {L"res@neverSeen exists true", {}},
        {L"res@neverSeen exists false", AllBelowLib()},
        {L"upnp:genre = \"Rock\" or upnp:genre = \"Jazz\" and dc:title contains \"u\"", rockOrJazz},
        {L"(upnp:genre = \"Rock\" or upnp:genre = \"Jazz\") and dc:title contains \"u\"",
         {L"Duet", L"Discount 500 Off"}},
        {L"upnp:class derivedfrom \"object.item.audioItem\" and upnp:artist = \"Cat\"",
         {L"Discount 50% Off", L"Discount 500 Off"}},
        {L"dc:title exists true and upnp:class = \"object.item.imageItem.photo\"", {L"Beach", L"Mountain"}},
        {L"upnp:class derivedfrom \"object.item\" and upnp:genre = \"Rock\" and upnp:class derivedfrom "
         L"\"object.item.audioItem\"",
         {L"Joga", L"a_b", L"axb"}},
        {L"upnp:album = \"Homogenic\" or upnp:album = \"Summer\" or upnp:artist = \"Dog\" or dc:title = \"V03\"",
         {L"Anthem", L"Beach", L"a_b", L"axb", L"V03"}},
    };
    for (const auto& c : cases) {
        const SearchOutcome outcome = RunBoth({c.criteria});
        ASSERT_EQ(outcome.hr, S_OK) << c.criteria;
        EXPECT_EQ(outcome.TitleSet(), Sorted(c.titles)) << c.criteria;
        // No page size is set, so the total and the returned count have to agree.
        EXPECT_EQ(outcome.total, c.titles.size()) << c.criteria;
        EXPECT_EQ(outcome.returned, c.titles.size()) << c.criteria;
    }
}

TEST_F(SearchTest, Sorting)
{
    // With +upnp:genre,-dc:title, Jazz comes before Pop, and the titles descend within each genre.
    // With +upnp:artist, Duet counts as Zed and follows Cat; taken as Abe it would come first.
    // When the unknown first key drops out, the track number takes its place, and objects without
    // a number are left out just as if it had been written first.
    const struct {
        std::wstring criteria;
        std::wstring sort;
        Titles titles;
    } cases[] = {
        {L"dc:title = \"Beach\" or dc:title = \"Anthem\" or dc:title = \"Music\"",
         L"+upnp:class",
         {L"Music", L"Anthem", L"Beach"}},
        {L"dc:title = \"Beach\" or dc:title = \"Anthem\" or dc:title = \"Music\"",
         L"-upnp:class",
         {L"Beach", L"Anthem", L"Music"}},
        {L"upnp:genre = \"Pop\" or upnp:genre = \"Jazz\"",
         L"-dc:title",
         {L"Duet", L"Discount 500 Off", L"Bachelorette", L"Anthem"}},
        {L"upnp:genre = \"Pop\" or upnp:genre = \"Jazz\"",
         L"+upnp:genre,-dc:title",
         {L"Duet", L"Discount 500 Off", L"Bachelorette", L"Anthem"}},
        // A first key without criteria leaves out the objects that lack it; numbers
        // sort by value.
        {L"*", L"+upnp:originalTrackNumber", {L"Anthem", L"Bachelorette", L"Duet", L"Joga"}},
        {L"*", L"-upnp:originalTrackNumber", {L"Joga", L"Duet", L"Bachelorette", L"Anthem"}},
        {L"*", L"+upnp:unknown,-upnp:originalTrackNumber", {L"Joga", L"Duet", L"Bachelorette", L"Anthem"}},
        // An object with two artists is sorted by its first one, and returned once.
        {L"upnp:genre = \"Jazz\"", L"+upnp:artist", {L"Discount 500 Off", L"Duet"}},
        {L"upnp:genre = \"Jazz\"", L"-upnp:artist", {L"Duet", L"Discount 500 Off"}},
        {L"upnp:originalTrackNumber < \"99\"",
         L"+upnp:originalTrackNumber",
         {L"Anthem", L"Bachelorette", L"Duet", L"Joga"}},
        {L"upnp:originalTrackNumber < \"99\"",
         L"-upnp:originalTrackNumber",
         {L"Joga", L"Duet", L"Bachelorette", L"Anthem"}},
    };
    for (const auto& c : cases) {
        Query query{c.criteria, c.sort};
        const SearchOutcome outcome = RunBoth(query);
        ASSERT_EQ(outcome.hr, S_OK) << c.criteria << " " << c.sort;
        EXPECT_EQ(outcome.TitlesInOrder(), c.titles) << c.criteria << " " << c.sort;
        EXPECT_EQ(outcome.total, c.titles.size());
        // RunBoth handed back the run with the shortcut, so the order of the general statement is
        // checked by a run of its own.
        EXPECT_EQ(Run(query, false).TitlesInOrder(), c.titles) << c.criteria << " " << c.sort;
    }
}

TEST_F(SearchTest, BelowTheRoot)
{
    // Container 0 is the root. Genre Pop brings in the containers Björk and Homogenic besides the
    // two tracks. An item that is also filed under categories still comes back once, because
    // TitleSet would keep a second copy.
    const struct {
        std::wstring criteria;
        std::wstring sort;
        Titles titles;
    } cases[] = {
        // The category containers that the items were filed under match as well.
        {L"dc:title = \"Joga\" or upnp:genre = \"Pop\"",
         L"+dc:title",
         {L"Anthem", L"Bachelorette", L"Bj\u00f6rk", L"Homogenic", L"Joga"}},
        {L"upnp:artist contains \"bj\"", L"-upnp:artist", {L"Anthem", L"Bachelorette", L"Homogenic", L"Joga"}},
        {L"*", L"+upnp:originalTrackNumber", {L"Anthem", L"Bachelorette", L"Duet", L"Joga"}},
    };
    for (const auto& c : cases) {
        const SearchOutcome outcome = Run({c.criteria, c.sort}, true, 0);
        ASSERT_EQ(outcome.hr, S_OK);
        EXPECT_EQ(outcome.TitleSet(), Sorted(c.titles)) << c.criteria;
        // Several of these matches share an artist apart from its case, so the sort leaves their
        // order open and only the set of titles is compared.
        if (c.criteria != L"upnp:artist contains \"bj\"") {
            EXPECT_EQ(outcome.TitlesInOrder(), c.titles) << c.criteria;
        }
    }
}

TEST_F(SearchTest, ObjectsWithSeveralValuesOfTheSortKeyComeOnce)
{
    // Music holds 8 tracks. An "e" occurs in both artists of Duet and in no other artist, so two
    // matching values must still make one object. A "b" is in the three Björk spellings and in
    // Abe, which makes 4.
    const struct {
        std::wstring criteria;
        std::int64_t container;
        size_t count;
    } cases[] = {
        {L"*", music, 8},
        {L"upnp:artist contains \"e\"", lib, 1},
        {L"upnp:artist contains \"b\"", lib, 4},
        {L"upnp:artist exists true", lib, 8},
    };
    for (const auto& c : cases) {
        for (const bool allowShortcut : {false, true}) {
            const SearchOutcome outcome = Run({c.criteria, L"+upnp:artist"}, allowShortcut, c.container);
            ASSERT_EQ(outcome.hr, S_OK);
            // The total is checked on its own, since a count of matching values instead of objects
            // would be too high even if the objects came once.
            EXPECT_EQ(outcome.total, c.count) << c.criteria;
            const Titles titles = outcome.TitleSet();
            EXPECT_EQ(std::set<std::wstring>(titles.begin(), titles.end()).size(), titles.size()) << c.criteria;
            EXPECT_EQ(titles.size(), c.count) << c.criteria;
        }
    }
}

TEST_F(SearchTest, EveryDescendantAndOnlySharedOnesForTheNetwork)
{
    // A default Query includes unshared objects, so a_b has to be in this answer. It is missing
    // from all the answers below.
    SearchOutcome outcome = RunBoth({});
    EXPECT_EQ(outcome.TitleSet(), AllBelowLib());

    // The search for "o" finds Bjork and Dog but neither spelling with ö, as ö is not taken for o.
    // The last case drops two kinds of objects: those without a genre, because it is the first
    // sort key, and the unshared a_b.
    const struct {
        std::wstring criteria;
        std::wstring sort;
        Titles titles;
    } cases[] = {
        {L"upnp:genre = \"Rock\"", L"", {L"Joga", L"axb"}},
        {L"upnp:artist = \"Dog\"", L"+upnp:artist", {L"axb"}},
        {L"upnp:artist contains \"o\"", L"+upnp:artist", {L"Joga", L"axb"}},
        {L"*", L"", Except({L"a_b"})},
        {L"*", L"+upnp:genre", {L"Anthem", L"Bachelorette", L"Joga", L"Duet", L"Discount 500 Off", L"axb"}},
    };
    for (const auto& c : cases) {
        Query query{c.criteria, c.sort};
        query.allObjects = false;
        outcome = RunBoth(query);
        ASSERT_EQ(outcome.hr, S_OK);
        EXPECT_EQ(outcome.TitleSet(), Sorted(c.titles)) << c.criteria;
        EXPECT_EQ(outcome.total, c.titles.size()) << c.criteria;
        for (const auto& object : outcome.objects)
            EXPECT_NE(object->GetSharingMode(), 0);
    }
}

TEST_F(SearchTest, Paging)
{
    // start counts from 0, so 10 begins at V11. A page that reaches past the end is cut short: 14
    // with a count of 5 gives V15 alone. A start beyond the end, 20, is not an error and gives an
    // empty page.
    const struct {
        DWORD start;
        DWORD count;
        Titles titles;
    } cases[] = {
        {10, 0, {L"V11", L"V12", L"V13", L"V14", L"V15"}},
        {3, 4, {L"V04", L"V05", L"V06", L"V07"}},
        {0, 2, {L"V01", L"V02"}},
        {14, 5, {L"V15"}},
        {20, 0, {}},
    };
    for (const auto& c : cases) {
        Query query{L"*", L"+dc:title"};
        query.start = c.start;
        query.count = c.count;
        const SearchOutcome outcome = Run(query, true, paging);
        ASSERT_EQ(outcome.hr, S_OK);
        EXPECT_EQ(outcome.TitlesInOrder(), c.titles) << c.start << " " << c.count;
        // The total covers all matches and does not depend on the page, even when the page is
        // empty.
        EXPECT_EQ(outcome.total, 15u);
        EXPECT_EQ(outcome.returned, c.titles.size());
    }
}

TEST_F(SearchTest, AParentTextShowsEachObjectUnderIt)
{
    Query query{L"dc:title = \"Anthem\""};
    query.parentText = L"77";
    const SearchOutcome outcome = RunBoth(query);
    ASSERT_EQ(outcome.objects.size(), 1u);
    const MediaObject& object = *outcome.objects[0];
    // The shown id joins the stored id and the parent text, so that the object has an id of its
    // own under that parent. The stored id stays reachable through refId.
    EXPECT_EQ(object.objectId.GetText(), std::to_wstring(anthem) + L"-77");
    EXPECT_EQ(object.parentId.GetText(), L"77");
    EXPECT_EQ(object.refId.GetText(), std::to_wstring(anthem));
    EXPECT_TRUE(object.IsRestricted());
    EXPECT_FALSE(object.IsSearchable());
}

TEST_F(SearchTest, ResourceUrlsOnEveryServerAddress)
{
    // The addresses hold their first byte lowest: 0x0100007F has the bytes 7F 00 00 01 and reads
    // 127.0.0.1. The other two end in 2 and 3, which the loop below relies on when it builds each
    // host from i + 1.
    const ServerAddressRecord three{61210, {0x0100007F, 0x0200007F, 0x0300007F}};
    Query query{L"dc:title = \"Beach\""};
    query.addresses = &three;
    SearchOutcome outcome = Run(query);
    ASSERT_EQ(outcome.objects.size(), 1u);
    const Titles urls = ElementValues(*outcome.objects[0], L"res");
    ASSERT_EQ(urls.size(), 3u);
    const std::wstring resourcePath = L"/media/R";
    for (size_t i = 0; i < urls.size(); ++i) {
        const std::wstring host = L"http://127.0.0." + std::to_wstring(i + 1) + L":61210" + resourcePath;
        EXPECT_EQ(urls[i].rfind(host, 0), 0u) << urls[i];
        EXPECT_EQ(urls[i].substr(urls[i].size() - 4), L".jpg");
        // What follows /media/R must be the same on each address, so that the URLs name one
        // resource. The first URL is cut at the path, since its host part is not what is being
        // compared.
        EXPECT_EQ(urls[i].substr(host.size()), urls[0].substr(urls[0].find(resourcePath) + resourcePath.size()));
    }
    const Titles art = ElementValues(*outcome.objects[0], L"upnp:albumArtURI");
    ASSERT_EQ(art.size(), 1u);
    // Unlike res, the album art is given once, on the first address. It is a resource of its own,
    // so its URL differs from that of the photo.
    EXPECT_EQ(art[0].rfind(L"http://127.0.0.1:61210/media/R", 0), 0u);
    EXPECT_NE(art[0], urls[0]);

    // An empty list of addresses is not the same as none given: without an address no URL can be
    // made, and the elements are left out instead of showing the local path.
    const ServerAddressRecord none{61210, {}};
    query.addresses = &none;
    outcome = Run(query);
    ASSERT_EQ(outcome.objects.size(), 1u);
    EXPECT_TRUE(ElementValues(*outcome.objects[0], L"res").empty());
    EXPECT_TRUE(ElementValues(*outcome.objects[0], L"upnp:albumArtURI").empty());

    // Local callers see their paths.
    query.addresses = nullptr;
    outcome = Run(query);
    ASSERT_EQ(outcome.objects.size(), 1u);
    EXPECT_EQ(ElementValues(*outcome.objects[0], L"res"), Titles{L"/p/beach.jpg"});
}

TEST_F(SearchTest, UpdateIds)
{
    DWORD stored = 0;
    // S_FALSE is a success code as well, so a check against S_OK would fail here although an id is
    // delivered.
    ASSERT_EQ(store->GetUpdateId(lib, &stored), S_FALSE);
    EXPECT_EQ(Run({}).updateId, stored);
    // A search from the root reports the change counter of the shared block. The counter is read
    // before the search, so nothing may change the library between the two.
    DWORD changeCounter = 0;
    ASSERT_EQ(store->AccessSharedBlock([&](SharedBlock& block) { changeCounter = block.changeCounter; }), S_OK);
    const SearchOutcome root = Run({L"dc:title = \"Anthem\""}, true, 0);
    EXPECT_EQ(root.hr, S_OK);
    EXPECT_EQ(root.updateId, changeCounter);
    EXPECT_EQ(root.objects.size(), 1u);
}

TEST_F(SearchTest, ANonContainerGivesNothingAndLeavesTheCounts)
{
    // Anthem is an item. The search succeeds without writing the counts, so a caller that does not
    // set them beforehand would read whatever they held.
    const SearchOutcome outcome = Run({}, true, anthem);
    EXPECT_EQ(outcome.hr, S_OK);
    EXPECT_TRUE(outcome.objects.empty());
    EXPECT_EQ(outcome.total, kUntouched);
    EXPECT_EQ(outcome.returned, kUntouched);
    EXPECT_EQ(outcome.updateId, kUntouched);
}

// Runs a copy of the request with its output set to a new memory stream and leaves the caller's
// request as it was. The sink is not cleared here; a caller that wants the stream alone has to do
// that first.
ComPtr<IStream> SearchToStream(MediaStore& store, const SearchRequest& base, HRESULT* hr)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    SearchRequest request = base;
    request.output = stream.Get();
    DWORD total = 0;
    DWORD returned = 0;
    *hr = store.Search(request, &total, &returned, nullptr);
    // Writing leaves the position at the end of the text, so it is set back for the reader.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

TEST_F(SearchTest, TheDidlLiteOutputReadsBackAsTheSameObjects)
{
    // An empty list sets no condition and matches everything below the container.
    std::vector<SearchCriterion> criteria;
    std::vector<SortCriterion> sort;
    ASSERT_EQ(UpnpSortCriteria::Parse(L"+dc:title", sort), S_OK);
    SearchRequest request;
    request.containerId = lib;
    request.allObjects = true;
    request.writerOptions = 1;
    request.criteria = &criteria;
    request.sort = &sort;

    // The same request runs twice, first into a sink and then into the stream. The objects from
    // the sink are the measure for those parsed back, and the fixed sort lets both lists be
    // compared index by index.
    ObjectCollector direct;
    request.sink = &direct;
    DWORD total = 0;
    DWORD returned = 0;
    ASSERT_EQ(store->Search(request, &total, &returned, nullptr), S_OK);
    request.sink = nullptr;

    HRESULT hr = E_FAIL;
    ComPtr<IStream> stream = SearchToStream(*store, request, &hr);
    ASSERT_EQ(hr, S_OK);
    const std::string text = test_support::ReadWholeStream(stream.Get());
    EXPECT_EQ(text.rfind("<DIDL-Lite", 0), 0u) << text.substr(0, 200);
    // Cut at the first > so that the checks below look at the start tag of the root alone. A
    // namespace declared further down would not count.
    const std::string root = text.substr(0, text.find('>'));
    EXPECT_NE(root.find("xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\""), std::string::npos) << root;
    EXPECT_NE(root.find("xmlns:dc=\"http://purl.org/dc/elements/1.1/\""), std::string::npos) << root;
    EXPECT_NE(root.find("xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\""), std::string::npos) << root;
    EXPECT_EQ(root.find("xmlns:xmlns"), std::string::npos) << root;
    EXPECT_NE(text.find("Björk"), std::string::npos);

    ObjectCollector parsed;
    ASSERT_EQ(ParseDidlLiteStream(stream.Get(), &parsed), S_OK);
    ASSERT_EQ(parsed.objects.size(), direct.objects.size());
    ASSERT_EQ(parsed.objects.size(), total);
    for (size_t i = 0; i < parsed.objects.size(); ++i) {
        const MediaObject& read = *parsed.objects[i];
        const MediaObject& loaded = *direct.objects[i];
        EXPECT_EQ(read.objectId.GetText(), loaded.objectId.GetText());
        EXPECT_EQ(read.parentId.GetText(), loaded.parentId.GetText());
        EXPECT_EQ(read.upnpClass.GetText(), loaded.upnpClass.GetText());
        EXPECT_EQ(read.IsContainer(), loaded.IsContainer());
        EXPECT_EQ(read.GetChildCount(), loaded.GetChildCount());
        // Equal names also mean equally many elements, so the loop may use one index for both
        // lists. That is why this one is an ASSERT.
        ASSERT_EQ(ElementNames(read), ElementNames(loaded));
        for (size_t e = 0; e < read.elements.size(); ++e) {
            EXPECT_EQ(read.elements[e]->value.GetText(), loaded.elements[e]->value.GetText());
            ASSERT_EQ(read.elements[e]->attributes.size(), loaded.elements[e]->attributes.size());
        }
    }
}

TEST_F(SearchTest, AFilterShapesTheOutput)
{
    std::vector<SearchCriterion> criteria;
    ASSERT_EQ(UpnpSearchCriteria::ParseText(L"upnp:class derivedfrom \"object.container\"", criteria), S_OK);
    // The folders have no artist, so the filter asks for nothing they could show. dc:title comes
    // through all the same.
    std::vector<UpnpFilterEntry> filter = {{L"upnp:artist", L""}};
    SearchRequest request;
    request.containerId = lib;
    request.allObjects = true;
    request.criteria = &criteria;
    request.filter = &filter;
    ObjectCollector sink;
    request.sink = &sink;
    DWORD total = 0;
    DWORD returned = 0;
    ASSERT_EQ(store->Search(request, &total, &returned, nullptr), S_OK);
    ASSERT_EQ(sink.objects.size(), 3u);
    for (const auto& object : sink.objects) {
        EXPECT_EQ(ElementNames(*object), Titles{L"dc:title"});
        // The filter does not ask for the child count, so it reads 0 even for Music with its 8
        // tracks.
        EXPECT_EQ(object->GetChildCount(), 0u);
    }
    // The filter stays set after the request.
    BOOL filterSet = FALSE;
    // Set to the opposite of what is expected, so that the check fails if the call does not write
    // it.
    BOOL childCount = TRUE;
    BOOL searchable = TRUE;
    ASSERT_EQ(store->GetFilterFlags(&filterSet, &childCount, &searchable), S_OK);
    EXPECT_TRUE(filterSet);
    EXPECT_FALSE(childCount);
}

// Counts how often the search asks and gives the answer it was set to. By default it cancels at
// the first question.
class CountingCancel : public CancelCallback {
public:
    BOOL ShouldCancel() override
    {
        ++calls;
        return cancel;
    }
    int calls = 0;
    BOOL cancel = TRUE;
};

TEST_F(SearchTest, Failures)
{
    DWORD total = kUntouched;
    DWORD returned = kUntouched;
    // Neither criteria nor a place for the results is set yet, which is an invalid argument and
    // not an empty search.
    SearchRequest request;
    request.containerId = lib;
    EXPECT_EQ(store->Search(request, &total, &returned, nullptr), E_INVALIDARG);

    SearchCriterion term;
    term.property = L"dc:title";
    term.value = L"Anthem";
    term.op = usoEqual;
    // Two terms with no link between them do not reduce to one condition. The search is refused
    // before the counts are written.
    const std::vector<SearchCriterion> unreduced = {term, term};
    ObjectCollector sink;
    request.sink = &sink;
    request.criteria = &unreduced;
    EXPECT_EQ(store->Search(request, &total, &returned, nullptr), STORE_E_INVALID_SEARCH_CRITERIA);
    EXPECT_EQ(total, kUntouched);

    // Hundreds of "or" terms stay one compound select; beyond SQLite's limit of terms
    // the search fails with a store code.
    for (const auto& [terms, fails] : {std::pair{400, false}, std::pair{600, true}}) {
        // Only V01 exists among these titles, so the long search has a single match. 400 terms
        // stay below SQLite's default limit of 500 selects in a compound, and 600 go beyond it.
        std::wstring text = L"dc:title = \"V01\"";
        for (int i = 1; i < terms; ++i)
            text += L" or dc:title = \"t" + std::to_wstring(i) + L"\"";
        const SearchOutcome outcome = Run({text});
        if (fails) {
            EXPECT_TRUE(FAILED(outcome.hr));
            // The upper half marks a code of the store. The lower half is masked off, so the case
            // does not depend on which code it is.
            EXPECT_EQ(static_cast<DWORD>(outcome.hr) & 0xFFFF0000u, 0x88890000u);
            EXPECT_EQ(outcome.total, kUntouched);
        } else {
            EXPECT_EQ(outcome.hr, S_OK);
            EXPECT_EQ(outcome.TitlesInOrder(), Titles{L"V01"});
        }
    }
}

TEST_F(SearchTest, CancelIsAskedEveryHundredRows)
{
    // Placed below the root and not in Lib, so the expected titles of the other tests stay as they
    // are.
    const std::int64_t many = Import(*store, 0, true, kFolder, {{L"dc:title", L"Many"}});
    // One transaction around the 250 imports commits them together instead of one by one.
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    for (int i = 0; i < 250; ++i)
        ASSERT_NE(Import(*store, many, false, kTrack, {{L"dc:title", L"T" + std::to_wstring(i)}}), -1);
    ASSERT_EQ(store->CommitTransaction(), S_OK);

    std::vector<SearchCriterion> criteria;
    SearchRequest request;
    request.containerId = many;
    request.allObjects = true;
    request.criteria = &criteria;
    ObjectCollector sink;
    request.sink = &sink;
    CountingCancel cancel;
    request.cancel = &cancel;
    DWORD total = kUntouched;
    DWORD returned = kUntouched;
    EXPECT_EQ(store->Search(request, &total, &returned, nullptr), STORE_E_CANCELLED);
    // The question comes once 100 objects have been delivered. They stay with the sink although
    // the search is cancelled, but the counts are not written.
    EXPECT_EQ(cancel.calls, 1);
    EXPECT_EQ(sink.objects.size(), 100u);
    EXPECT_EQ(total, kUntouched);
    EXPECT_EQ(returned, kUntouched);

    cancel.cancel = FALSE;
    cancel.calls = 0;
    EXPECT_EQ(store->Search(request, &total, &returned, nullptr), S_OK);
    // For 250 rows the question comes after 100 and after 200, and the last 50 do not bring up
    // another.
    EXPECT_EQ(cancel.calls, 2);
    EXPECT_EQ(total, 250u);
}

TEST_F(SearchTest, ARefusingSinkLosesItsObjectsButNotTheSearch)
{
    std::vector<SearchCriterion> criteria;
    SearchRequest request;
    request.containerId = paging;
    request.allObjects = true;
    request.criteria = &criteria;
    ObjectCollector sink;
    // Each object is turned down, yet the search goes on and succeeds. The returned count is 15
    // because it counts what was offered, not what the sink accepted.
    sink.refuseWith = E_FAIL;
    request.sink = &sink;
    DWORD total = 0;
    DWORD returned = 0;
    EXPECT_EQ(store->Search(request, &total, &returned, nullptr), S_OK);
    EXPECT_EQ(total, 15u);
    EXPECT_EQ(returned, 15u);
}

// Searches of one shape share one prepared statement: each finds the objects of its
// own values, whatever ran before it.
TEST_F(SearchTest, SearchesOfOneShapeFindTheObjectsOfTheirOwnValues)
{
    // With the caches on, an answer could come from rows kept earlier instead of the statement.
    // They are turned on again at the end, because the store belongs to the whole suite.
    store->EnableOrderCaches(false);
    // Zed comes back last, after other values and after a search that found nothing, so a value or
    // a row left over in the shared statement would show.
    const struct {
        const wchar_t* criteria;
        Titles titles;
    } cases[] = {
        {L"upnp:artist = \"Zed\"", {L"Duet"}},
        {L"upnp:artist = \"Cat\"", {L"Discount 50% Off", L"Discount 500 Off"}},
        {L"upnp:artist = \"Dog\"", {L"a_b", L"axb"}},
        {L"upnp:artist = \"Nobody\"", {}},
        {L"upnp:artist = \"Zed\"", {L"Duet"}},
    };
    for (const auto& c : cases) {
        for (const bool shortcut : {false, true})
            EXPECT_EQ(Sorted(Run({c.criteria, L""}, shortcut).TitlesInOrder()), Sorted(c.titles)) << c.criteria;
    }
    store->EnableOrderCaches(true);
}

TEST_F(SearchTest, KeptRowsGiveTheSamePagesUntilTheLibraryChanges)
{
    const auto titlesOf = [](const SearchOutcome& outcome) { return outcome.TitlesInOrder(); };
    for (const Query& base : {Query{L"*", L"+dc:title"}, Query{L"*", L"-upnp:artist,+dc:title", false},
                              Query{L"upnp:class derivedfrom \"object.item\"", L"-dc:title"}}) {
        // Starts at 0, 9, 18 and 27. The first query has 28 matches, so its last page holds one
        // row. The second has 7, shared and with an artist, so its later pages are empty. Kept
        // rows have to agree in both cases.
        for (DWORD start = 0; start < 32; start += 9) {
            Query query = base;
            query.start = start;
            query.count = 9;
            store->EnableOrderCaches(true);
            // This run fills the kept rows and the next one can use them. The run with the caches
            // off reads the library again and gives the answer to compare with.
            Run(query);
            const SearchOutcome kept = Run(query);
            store->EnableOrderCaches(false);
            const SearchOutcome fresh = Run(query);
            EXPECT_EQ(titlesOf(kept), titlesOf(fresh)) << base.sort << " " << start;
            EXPECT_EQ(kept.Ids(), fresh.Ids());
            EXPECT_EQ(kept.total, fresh.total);
            EXPECT_EQ(kept.returned, fresh.returned);
        }
    }

    // A change that another process makes between two pages reaches the next page, and
    // so does one of this process.
    store->EnableOrderCaches(true);
    // Shared objects only, so that unsharing the new video below takes it out of this count again.
    const Query first{L"*", L"+dc:title", false, 0, 5};
    const DWORD before = Run(first, true, paging).total;
    // The child opens the same library through a store of its own, so this store does not take
    // part in the change and has to notice it. Exit code 1 means that opening failed, 2 that the
    // import did.
    const int child = RunChild([&] {
        std::unique_ptr<MediaStore> own;
        if (FAILED(OpenStore(*folder, &own)))
            return 1;
        return Import(*own, paging, false, L"object.item.videoItem", {{L"dc:title", L"V00"}}) == -1 ? 2 : 0;
    });
    ASSERT_EQ(child, 0);
    const SearchOutcome next = Run({L"*", L"+dc:title", false, 0, 1}, true, paging);
    EXPECT_EQ(next.total, before + 1);
    // V00 sorts before V01, so a page of one row is enough to show that the order was renewed
    // along with the total.
    EXPECT_EQ(titlesOf(next), Titles{L"V00"});
    // The id is taken from the page itself. V00 stays in the library, now unshared, so later
    // searches of Paging that include unshared objects find 16 videos.
    ASSERT_EQ(store->SetSharingMode(next.Ids().front(), FALSE), S_OK);
    EXPECT_EQ(Run(first, true, paging).total, before);
}

// Sorted pages order by the places of the titles among the library's titles, which an
// edit of a title moves, whether this process or another makes it.
TEST_F(SearchTest, SortedPagesFollowEditsOfTheTitles)
{
    MediaStore& s = *store;
    const std::int64_t edits = Import(s, lib, true, kFolder, {{L"dc:title", L"Edits"}});
    // The titles b, C and a are imported out of order and in mixed case. Sorting ignores case; by
    // character code, C would come first.
    const std::int64_t first = Import(s, edits, false, kTrack, {{L"dc:title", L"b"}});
    const std::int64_t second = Import(s, edits, false, kTrack, {{L"dc:title", L"C"}});
    Import(s, edits, false, kTrack, {{L"dc:title", L"a"}});
    // Checks one order through two searches that differ in criteria and direction, so that rows
    // kept for one of them cannot answer the other.
    const auto expectOrder = [&](const Titles& ascending) {
        const Titles descending(ascending.rbegin(), ascending.rend());
        EXPECT_EQ(Run({L"*", L"+dc:title"}, true, edits).TitlesInOrder(), ascending);
        EXPECT_EQ(Run({L"upnp:class derivedfrom \"object.item\"", L"-dc:title"}, true, edits).TitlesInOrder(),
                  descending);
    };
    // Puts one dc:title in place of another. UpdateObject takes two parallel arrays with the
    // number of pairs, here 1, and from has to be the title the object has at that moment. The two
    // elements belong to this lambda, so the raw pointers hold for the length of the call.
    const auto rename = [](MediaStore& target, std::int64_t id, const std::wstring& from, const std::wstring& to) {
        const auto current = import_test::MakeElement(L"dc:title", from);
        const auto replacement = import_test::MakeElement(L"dc:title", to);
        MediaElement* const currents[] = {current.get()};
        MediaElement* const replacements[] = {replacement.get()};
        return target.UpdateObject(&id, nullptr, true, false, currents, replacements, 1);
    };
    expectOrder({L"a", L"b", L"C"});
    // Turning b into D moves the first track from the middle to the end.
    ASSERT_EQ(rename(s, first, L"b", L"D"), S_OK);
    expectOrder({L"a", L"C", L"D"});
    // The other process turns C into 0, which moves that track from the middle to the front. Both
    // stores open the same library, so the id from this process is valid there too.
    const int child = RunChild([&] {
        std::unique_ptr<MediaStore> own;
        if (FAILED(OpenStore(*folder, &own)))
            return 1;
        return rename(*own, second, L"C", L"0") == S_OK ? 0 : 2;
    });
    ASSERT_EQ(child, 0);
    expectOrder({L"0", L"a", L"D"});
}
}
