/*
 * Checks the list that keeps a playlist's stored entries in step with the media items that arrive
 * for them. The list tests fill it through AddStored, let items arrive in a chosen order by
 * looking up an entry with FindPending and handing it to PlaceArrived, then compare two views: the
 * items shown and the pairs that would be stored. Both views are flattened to "device/id" texts.
 * The comma-separated form such pairs are read from and written to is checked separately, without
 * a list.
 */
#include "Lumaro/library/playlists/PlaylistEntryList.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {
// Items are their own stored pairs, so what the list would store shows whether every
// entry still names its own item.
using Item = StoredPlaylistEntry;
using List = PlaylistEntryList<Item>;

Item Pair(const wchar_t* device, const wchar_t* id)
{
    return {device, id};
}

std::vector<std::wstring> Flat(const std::vector<StoredPlaylistEntry>& pairs)
{
    std::vector<std::wstring> flat;
    for (const StoredPlaylistEntry& p : pairs)
        flat.push_back(p.deviceId + L"/" + p.objectId);
    return flat;
}

std::vector<std::wstring> Stored(const List& list)
{
    return Flat(list.StoredEntries([](const Item& item) { return item; }));
}

std::vector<std::wstring> Shown(const List& list)
{
    return Flat(list.Items());
}

// Stores entries "d/0".."d/(n-1)".
void Load(List& list, int n)
{
    // Entry numbers start again at 0 after Clear, so a test can load the same list twice and still
    // name entry k by its number.
    list.Clear();
    for (int k = 0; k < n; ++k)
        list.AddStored(L"d", std::to_wstring(k));
}

// Plays the arrival of one item. The entry must still be pending, and the item gets the pair that
// Load stored under that number. Gives back what PlaceArrived returns, or -1, with a failed
// expectation, when nothing is pending.
LONG Arrive(List& list, LONG entryNumber)
{
    const PendingEntry* pending = list.FindPending(entryNumber);
    EXPECT_NE(pending, nullptr) << entryNumber;
    return pending ? list.PlaceArrived(*pending, Pair(L"d", std::to_wstring(entryNumber).c_str())) : -1;
}

using Texts = std::vector<std::wstring>;
}

TEST(PlaylistDataTest, ReadsAndWritesTheStoredForm)
{
    struct Case {
        const wchar_t* text;
        Texts entries;
        const wchar_t* written;
    };
    // Fields alternate between device and id, so "u1,5,,7" gives u1/5 and a pair with an empty
    // device. A last device without an id is dropped: "u3" is missing from the written text. A
    // backslash escapes a comma or a backslash; before another character it stands for itself and
    // is written back doubled. Empty text holds no pair, while a lone comma holds one pair of two
    // empty fields.
    const Case cases[] = {
        {L"", {}, L""},
        {L"u1,5,,7", {L"u1/5", L"/7"}, L"u1,5,,7"},
        {L"u1,5,u2,7,u3", {L"u1/5", L"u2/7"}, L"u1,5,u2,7"},
        {L"a\\,b,c\\\\d", {L"a,b/c\\d"}, L"a\\,b,c\\\\d"},
        {L"a\\b,c", {L"a\\b/c"}, L"a\\\\b,c"},
        {L",", {L"/"}, L","},
    };
    for (const Case& c : cases) {
        const std::vector<StoredPlaylistEntry> read = ReadPlaylistData(c.text);
        EXPECT_EQ(Flat(read), c.entries) << c.text;
        EXPECT_EQ(WritePlaylistData(read), c.written) << c.text;
    }
}

TEST(PlaylistEntryListTest, ItemsArrivingInAnyOrderTakeTheirEntriesPlaces)
{
    for (const std::vector<LONG>& order : {std::vector<LONG>{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}, {1, 3, 0, 2}}) {
        List list;
        Load(list, 4);
        for (LONG k : order)
            Arrive(list, k);
        EXPECT_EQ(Shown(list), (Texts{L"d/0", L"d/1", L"d/2", L"d/3"}));
        // An entry whose item has been placed is no longer pending.
        EXPECT_EQ(list.FindPending(order[0]), nullptr);
    }
}

TEST(PlaylistEntryListTest, AnEntryWhoseItemNeverArrivesKeepsItsStoredPair)
{
    List list;
    list.AddStored(L"local", L"1");
    list.AddStored(L"local", L"2");
    list.AddStored(L"offline", L"9", L"kept");
    EXPECT_EQ(list.FindPending(2)->text, L"kept");
    list.PlaceArrived(*list.FindPending(1), Pair(L"local", L"2"));
    list.PlaceArrived(*list.FindPending(0), Pair(L"local", L"1"));
    // Position 0 counts arrived items only, so the new item lands before local/1. Four pairs are
    // stored afterwards, but Count is 3 because offline/9 has no item.
    ASSERT_EQ(list.Insert(0, Pair(L"local", L"new")), S_OK);
    EXPECT_EQ(Stored(list), (Texts{L"local/new", L"local/1", L"local/2", L"offline/9"}));
    EXPECT_EQ(list.Count(), 3);
}

TEST(PlaylistEntryListTest, EditsWhileItemsAreStillArrivingKeepEntriesAndItemsInStep)
{
    List list;
    Load(list, 3);
    Arrive(list, 1);
    // The new item goes before entry 1, after the still missing entry 0.
    ASSERT_EQ(list.Insert(0, Pair(L"x", L"new")), S_OK);
    Arrive(list, 0);
    EXPECT_EQ(Shown(list), (Texts{L"d/0", L"x/new", L"d/1"}));
    list.Append(Pair(L"x", L"end"));
    ASSERT_EQ(list.Remove(1), S_OK);
    // An insertion and a removal ahead of entry 2 leave its number valid, and its item still lands
    // before the appended x/end.
    Arrive(list, 2);
    EXPECT_EQ(Shown(list), (Texts{L"d/0", L"d/1", L"d/2", L"x/end"}));
    EXPECT_EQ(Stored(list), Shown(list));

    // An item added before any has arrived stays after the stored entries.
    Load(list, 2);
    ASSERT_EQ(list.Insert(0, Pair(L"x", L"a")), S_OK);
    Arrive(list, 1);
    EXPECT_EQ(Shown(list), (Texts{L"d/1", L"x/a"}));
    // Position 1 among the shown items is x/a. The missing d/0 is not counted, so it survives the
    // removal and is still stored.
    ASSERT_EQ(list.Remove(1), S_OK);
    EXPECT_EQ(Stored(list), (Texts{L"d/0", L"d/1"}));
}

TEST(PlaylistEntryListTest, ChangesReportedAfterLoading)
{
    List list;
    Load(list, 3);
    Arrive(list, 0);
    Arrive(list, 2);
    // Gone on its server: the entry stays with the pair it had.
    ASSERT_EQ(list.Unload(0, L"d", L"0"), S_OK);
    Arrive(list, 1);
    EXPECT_EQ(Shown(list), (Texts{L"d/1", L"d/2"}));
    // With d/0 unloaded the items are d/1 and d/2. The insertion at 1 pushes d/2 to position 2,
    // which is the one replaced next; the replacement changes the stored pair as well.
    ASSERT_EQ(list.Insert(1, Pair(L"x", L"in")), S_OK);
    ASSERT_EQ(list.Replace(2, Pair(L"d", L"2b")), S_OK);
    EXPECT_EQ(Stored(list), (Texts{L"d/0", L"d/1", L"x/in", L"d/2b"}));
}

TEST(PlaylistEntryListTest, BadPositionsChangeNothing)
{
    List list;
    Load(list, 2);
    Arrive(list, 0);
    Arrive(list, 1);
    EXPECT_EQ(list.Insert(-1, Pair(L"x", L"1")), E_INVALIDARG);
    // Two items allow insertions at 0 to 2. Position 2 is used further down to add at the end, so
    // 3 is the first one refused.
    EXPECT_EQ(list.Insert(3, Pair(L"x", L"1")), E_INVALIDARG);
    EXPECT_EQ(list.Remove(2), E_INVALIDARG);
    EXPECT_EQ(list.Remove(-1), E_INVALIDARG);
    EXPECT_EQ(list.Unload(2, L"", L""), E_INVALIDARG);
    EXPECT_EQ(list.Replace(-1, Pair(L"x", L"1")), E_INVALIDARG);
    // The first item can't go up and the last can't go down; both moves answer false and leave the
    // order alone.
    EXPECT_FALSE(list.Move(0, true));
    EXPECT_FALSE(list.Move(1, false));
    EXPECT_EQ(list.FindPending(7), nullptr);
    EXPECT_EQ(Stored(list), (Texts{L"d/0", L"d/1"}));
    // A move changes what is stored: the entries name positions.
    EXPECT_TRUE(list.Move(1, true));
    EXPECT_EQ(Stored(list), (Texts{L"d/1", L"d/0"}));
    EXPECT_EQ(list.Insert(2, Pair(L"x", L"last")), S_OK);
    EXPECT_EQ(Stored(list), (Texts{L"d/1", L"d/0", L"x/last"}));
}
