// The stored title keys through the writes that change a title or an object's place:
// after each edit every key row holds what its object and Ancestor row say, and the
// searches and browses sorted by title (walked from the keys) equal those of the
// general statements, which a second key on the title brings in without changing the
// order.
#include "avvocab/UpnpSearchCriteria.h"
#include "avvocab/UpnpSortCriteria.h"
#include "medialib/didl/WellKnownIds.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/query/SearchRequest.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/LookupTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace lookup_test;

namespace {

// Checks the stored sort keys in two ways after a write: by comparing their rows with rows
// recomputed from the object tables, and by comparing query results that may use the keys with
// results that may not. The test builds a small folder tree, runs a list of edits in order and
// calls ExpectKeysCurrent after the import and after each edit. That method takes both row sets
// from KeysAndDefinition, then runs Sorted and Browsed with one title key and again with the key
// doubled. The edits share the store and the captured ids, so their order matters.
class SortKeyTest : public LibraryTest {
protected:
    // Every key row, and the rows its definition gives: one per Ancestor row, with the
    // text of the object's first title element that has one.
    std::pair<std::vector<std::string>, std::vector<std::string>> KeysAndDefinition()
    {
        // The text joins on this name's id, then on the element's value row (NameId -1). A title
        // element without text therefore drops out, and the lowest Edge id among the rest wins. An
        // object with no title text gives '-', because joining a null with || would turn the whole
        // row into null.
        const std::string title = std::to_string(store->GetWellKnownIds()[WellKnownName::Title]);
        return {db->Texts("select Id || ' ' || AncestorId || ' ' || coalesce(Value, '-') || ' ' || NameId || ' ' "
                          "|| SharingMode from SortKey order by Id, AncestorId"),
                db->Texts("select a.Id || ' ' || a.AncestorId || ' ' || coalesce((select v.Value from Edge as es, "
                          "Edge as esv, Value as v where es.ParentId = a.Id and es.NameId = "
                          + title
                          + " and esv.ParentId = es.Id and esv.NameId = -1 and v.Id = esv.ValueId "
                            "order by es.Id, esv.Id limit 1), '-') || ' ' || e.NameId || ' ' || e.SharingMode "
                            "from Ancestor as a, Edge as e where e.Id = a.Id order by a.Id, a.AncestorId")};
    }

    // The count and ids of a whole sorted search, as a network client sees it.
    std::vector<std::int64_t> Sorted(std::int64_t container, const std::wstring& criteria, const std::wstring& sort)
    {
        std::vector<SortCriterion> sortCriteria;
        EXPECT_EQ(UpnpSortCriteria::Parse(sort, sortCriteria), S_OK);
        // Empty criteria are not parsed; the search then gets an empty list, which stands for no
        // condition.
        std::vector<SearchCriterion> searchCriteria;
        if (!criteria.empty()) {
            EXPECT_EQ(UpnpSearchCriteria::ParseText(criteria, searchCriteria), S_OK);
        }
        library_test::ObjectCollector sink;
        SearchRequest request;
        request.containerId = container;
        // The request holds plain pointers to these locals, so they must outlive the Search call.
        request.criteria = &searchCriteria;
        request.sort = &sortCriteria;
        request.sink = &sink;
        DWORD total = 0;
        DWORD returned = 0;
        EXPECT_EQ(store->Search(request, &total, &returned, nullptr), S_OK);
        // Braces make one element holding the count, not that many elements. Three matches 7, 5
        // and 9 give {3, 7, 5, 9}, so a wrong count fails the comparison as well as a wrong order.
        std::vector<std::int64_t> ids{total};
        for (const auto& object : sink.objects)
            ids.push_back(object->objectId.id);
        return ids;
    }

    // The answer, count and ids of a whole sorted Browse of the container's children
    // (a container deleted by an edit answers that it is gone), as a network client or
    // the own program (local) sees it.
    std::vector<std::int64_t> Browsed(std::int64_t container, bool local, const std::wstring& sort)
    {
        std::vector<SortCriterion> sortCriteria;
        EXPECT_EQ(UpnpSortCriteria::Parse(sort, sortCriteria), S_OK);
        library_test::ObjectCollector sink;
        DWORD total = 0;
        DWORD returned = 0;
        const HRESULT hr = store->Browse(nullptr, &container, nullptr, local, 0, TRUE, FALSE, nullptr, &sortCriteria, 0,
                                         0, &total, &returned, nullptr, &sink, nullptr, nullptr);
        // The result code is returned as data rather than expected to be S_OK, so both sort forms
        // must also agree on how they fail.
        std::vector<std::int64_t> ids{hr, total};
        for (const auto& object : sink.objects)
            ids.push_back(object->objectId.id);
        return ids;
    }

    void ExpectKeysCurrent(const std::string& edit, const std::vector<std::int64_t>& containers)
    {
        const auto [keys, definition] = KeysAndDefinition();
        EXPECT_EQ(keys, definition) << edit;
        for (const std::int64_t container : containers) {
            for (const wchar_t* way : {L"+", L"-"}) {
                const std::wstring title = std::wstring(way) + L"dc:title";
                // Compares, for example, "+dc:title" with "+dc:title,+dc:title". Ids are compared
                // by position, so objects with equal titles must also come in the same order from
                // both.
                EXPECT_EQ(Sorted(container, L"", title), Sorted(container, L"", title + L"," + title))
                    << edit << " below " << container;
                for (const bool local : {false, true}) {
                    EXPECT_EQ(Browsed(container, local, title), Browsed(container, local, title + L"," + title))
                        << edit << " in " << container;
                }
            }
        }
        for (const wchar_t* criteria :
             {L"upnp:class derivedfrom \"object.item\"", L"upnp:class = \"object.container\""}) {
            EXPECT_EQ(Sorted(0, criteria, L"-dc:title"), Sorted(0, criteria, L"-dc:title,-dc:title")) << edit;
        }
    }

    std::int64_t FolderObject(const std::wstring& path)
    {
        std::int64_t id = -1;
        EXPECT_EQ(store->GetOrCreateFolderObject(path, FALSE, &id), S_OK);
        return id;
    }
};

TEST_F(SortKeyTest, KeysFollowEveryEditOfTitlesAndPlaces)
{
    const std::int64_t albums = FolderObject(PathOf("music/Albums"));
    const std::int64_t live = FolderObject(PathOf("music/Albums/Live"));
    // The titles cover case variants, an accented letter in UTF-8, digits that order differently
    // as text and as numbers, and a tie between two "beta". The edits use indexes 0 to 3, so new
    // names belong at the end.
    std::vector<std::int64_t> tracks;
    for (const char* name : {"beta", "Alpha", "alpha", "\xc3\xa9lan", "Elan", "10", "9", "beta"})
        tracks.push_back(Item(albums, PathOf(std::string("music/Albums/") + name)));
    const std::int64_t liveTrack = Item(live, PathOf("music/Albums/Live/intro"));
    ASSERT_EQ(store->SetSharingMode(albums, TRUE), S_OK);

    const auto title = [](const wchar_t* text) { return import_test::MakeElement(L"dc:title", text); };
    const auto replaceTitle = [&](std::int64_t id, const wchar_t* from, const wchar_t* to) {
        // Both elements must stay alive until UpdateObject returns, as the arrays hold bare
        // pointers to them.
        const auto current = title(from);
        const auto next = title(to);
        MediaElement* const currentValues[] = {current.get()};
        MediaElement* const newValues[] = {next.get()};
        return store->UpdateObject(&id, nullptr, true, false, currentValues, newValues, 1);
    };
    const auto addTitle = [&](std::int64_t id, const wchar_t* text) {
        const auto added = title(text);
        // A null current value paired with a new one asks for an addition instead of a
        // replacement.
        MediaElement* const noCurrent = nullptr;
        MediaElement* const newValue = added.get();
        return store->UpdateObject(&id, nullptr, true, false, &noCurrent, &newValue, 1);
    };
    BOOL allLocked = FALSE;
    std::int64_t music = -1;
    // The lambdas run later, from the loop below, and build on one another: "Alpha" must gain
    // "Aardvark" before it is replaced, and the folder must become "Concert" before that path is
    // deleted. On the object with two titles, the key must follow the one with the lower Edge id,
    // even though "Aardvark" sorts first.
    const std::vector<std::pair<std::string, std::function<HRESULT()>>> edits = {
        {"import", [&] { return Item(live, PathOf("music/Albums/Live/Encore")) != -1 ? S_OK : E_FAIL; }},
        {"title edited", [&] { return replaceTitle(tracks[0], L"beta", L"Gamma"); }},
        {"second title", [&] { return addTitle(tracks[1], L"Aardvark"); }},
        {"first of two titles removed", [&] { return replaceTitle(tracks[1], L"Alpha", L"Zulu"); }},
        {"titles removed",
         [&] { return store->RemoveNamedProperties(tracks[2], L"dc:title", FALSE, TRUE, &allLocked); }},
        {"title given back", [&] { return addTitle(tracks[2], L"Omega"); }},
        {"unshared", [&] { return store->SetSharingMode(live, FALSE); }},
        {"shared again", [&] { return store->SetSharingMode(live, TRUE); }},
        {"moved under a new root",
         [&] {
             // The parent folder gets its object only now, after its child exists. The step counts
             // as done only if albums has moved below it, which changes the Ancestor rows the keys
             // depend on.
             music = FolderObject(PathOf("music"));
             return ParentOf(albums) == music ? S_OK : E_FAIL;
         }},
        {"folder renamed",
         [&] {
             return store->RenameObjectPath(PathOf("music/Albums/Live"), PathOf("music/Albums/Concert"), L"Concert");
         }},
        {"object deleted", [&] { return store->RemoveObjectRows(tracks[3]); }},
        {"subtree deleted", [&] { return store->RemoveObjectsUnderPath(PathOf("music/Albums/Concert")); }},
        {"orphans collected",
         [&] {
             // A success code other than S_OK from the first call is accepted; the second call
             // must return exactly S_OK.
             const HRESULT hr = store->RemoveEmptyCategories();
             return FAILED(hr) ? hr : store->CollectUnusedValues();
         }},
    };
    // A check before the first edit keeps a fault of the import from being blamed on an edit.
    ExpectKeysCurrent("imported", {albums, live, allMedia});
    for (const auto& [name, edit] : edits) {
        // A failed edit ends the test, since later ones rely on it, while a key mismatch is
        // reported and the run goes on.
        ASSERT_EQ(edit(), S_OK) << name;
        // The live folder stays in the list after its deletion: its browses may then fail alike,
        // but Sorted still expects S_OK from the search.
        ExpectKeysCurrent(name, {albums, live, allMedia});
    }
    // This track was imported under the old folder name, so its absence shows that deleting by the
    // new path reached it.
    EXPECT_FALSE(Exists(liveTrack));
    EXPECT_NE(music, -1);
}

} // namespace
