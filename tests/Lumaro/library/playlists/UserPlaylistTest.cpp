// User playlists on the fixture library served by the in-process server: made, filled,
// stored, opened again and edited from the UI thread as page scripts do.
#include "Lumaro/library/items/BrowseItem.h"
#include "Lumaro/library/playlists/OwnLibraryRecords.h"
#include "PlaylistTestHelpers.h"
#include "common/MediaFileTypes.h"
#include "support/NetworkNamespace.h"
#include "support/TestHttpServer.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace playlist_test;

namespace {

using Texts = std::vector<std::wstring>;

// Playlists are made, opened and edited on the UI thread through Run; what reached the library is
// read on the test thread with StoredRecords. Commits to an existing playlist return before the
// library has the change, so tests poll Stored until the expected text appears.
class UserPlaylistTest : public LibraryTest {
protected:
    ComPtr<ILumaroPlaylist> Create(const wchar_t* name, HRESULT expected = S_OK)
    {
        ComPtr<ILumaroPlaylist> playlist;
        host->Run([&] { EXPECT_EQ(host->App()->CreatePlaylist(Bstr(name).Get(), playlist.GetAddressOf()), expected); });
        return playlist;
    }

    ComPtr<ILumaroPlaylist> Open(ISearchResultItem* item)
    {
        ComPtr<ILumaroPlaylist> playlist;
        host->Run([&] { EXPECT_EQ(host->App()->GetPlaylist(item, VARIANT_FALSE, playlist.GetAddressOf()), S_OK); });
        return playlist;
    }

    // The stored playlist of that title; fails the test when there is none.
    StoredRecord Stored(const std::wstring& title)
    {
        // A missing title fails the test at once, even inside a polled condition. Stored may
        // therefore be polled only for a playlist that already has its record, and the wait is
        // then for its data.
        const std::vector<StoredRecord> records = StoredRecords(PredefinedExtendedPlaylists);
        const auto found =
            std::find_if(records.begin(), records.end(), [&](const StoredRecord& r) { return r.title == title; });
        EXPECT_NE(found, records.end()) << "no stored playlist " << std::string(title.begin(), title.end());
        return found == records.end() ? StoredRecord{} : *found;
    }

    // Stores a playlist named title whose entries are the given stored text.
    ComPtr<ILumaroPlaylist> StoreWithData(const wchar_t* title, const std::wstring& data)
    {
        ComPtr<ILumaroPlaylist> playlist = Create(title);
        host->Run([&] {
            // The entry text is written as a property between the start and the commit of a
            // change, which gets past AddItem and its checks. That is how tests store entries for
            // absent servers or with an incomplete last pair.
            EXPECT_EQ(playlist->StartPropertyChanges(), S_OK);
            EXPECT_EQ(playlist->ChangePropertyStringValue(Bstr(L"upnp:lmrplaylistdata").Get(), Bstr(data).Get()), S_OK);
            EXPECT_EQ(playlist->CommitPropertyChanges(), S_OK);
        });
        // The commit isn't awaited by the playlist, so the text must be seen in the library before
        // a test opens the record.
        EXPECT_TRUE(host->RunUntil([&] { return Stored(title).data == data; }));
        return playlist;
    }
};

}

TEST_F(UserPlaylistTest, ANamedPlaylistIsStoredAtOnceAndOpensWithItsItemsInOrder)
{
    const ComPtr<ISearchResultItem> snow = host->Item(L"Snow");
    const ComPtr<ISearchResultItem> bells = host->Item(L"Bells");
    const ComPtr<ISearchResultItem> beach = host->Item(L"Beach");
    ASSERT_TRUE(snow && bells && beach);
    const ComPtr<ILumaroPlaylist> mix = Create(L"Mix");
    ASSERT_TRUE(mix);
    // Read without waiting: a named playlist has its record by the time CreatePlaylist returns.
    EXPECT_EQ(Stored(L"Mix").objectClass, L"object.item.playlistext");
    host->Run([&] {
        // Starts at the value that isn't expected, so a call that leaves the flag alone would fail
        // the check.
        VARIANT_BOOL flag = VARIANT_TRUE;
        EXPECT_EQ(mix->IsTempList(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
        EXPECT_EQ(mix->AddItem(snow.Get(), &flag), S_OK);
        EXPECT_EQ(flag, VARIANT_TRUE);
        EXPECT_EQ(mix->AddItem(bells.Get(), &flag), S_OK);
        // Pictures are not taken.
        EXPECT_EQ(mix->AddItem(beach.Get(), &flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
        EXPECT_EQ(mix->CommitListChanges(VARIANT_FALSE), S_OK);
    });
    // The stored text is one UDN and object id per entry, joined by commas, in the order added.
    // The refused picture leaves no trace in it.
    const std::wstring expected = udn + L"," + Id(L"Snow") + L"," + udn + L"," + Id(L"Bells");
    ASSERT_TRUE(host->RunUntil([&] { return Stored(L"Mix").data == expected; })) << Stored(L"Mix").data;

    // A playlist is itself a result item, so it can be passed to GetPlaylist. The titles then come
    // from the stored entries and not from the items added above.
    const ComPtr<ILumaroPlaylist> reopened = Open(mix.Get());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(TitlesOnUi(reopened), (Texts{L"Snow", L"Bells"}));
    host->Run([&] {
        VARIANT_BOOL editable = VARIANT_FALSE;
        EXPECT_EQ(reopened->IsEditable(&editable), S_OK);
        EXPECT_EQ(editable, VARIANT_TRUE);
    });
}

TEST_F(UserPlaylistTest, AnUnnamedPlaylistStaysInMemoryUntilACommitMayCreateIt)
{
    const ComPtr<ISearchResultItem> snow = host->Item(L"Snow");
    // Counted first, so playlists that the fixture library may already hold don't matter.
    const std::size_t before = StoredRecords(PredefinedExtendedPlaylists).size();
    const ComPtr<ILumaroPlaylist> temporary = Create(L"");
    ASSERT_TRUE(temporary);
    VARIANT_BOOL flag = VARIANT_FALSE;
    host->Run([&] {
        EXPECT_EQ(temporary->IsTempList(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_TRUE);
        EXPECT_EQ(temporary->AddItem(snow.Get(), &flag), S_OK);
        // Without leave to create, the commit succeeds but stores nothing: the list stays
        // temporary and the record count below is unchanged.
        EXPECT_EQ(temporary->CommitListChanges(VARIANT_FALSE), S_OK);
        EXPECT_EQ(temporary->IsTempList(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_TRUE);
    });
    EXPECT_EQ(StoredRecords(PredefinedExtendedPlaylists).size(), before);
    host->Run([&] {
        // This commit waits for the record to be created, so the list stops being temporary at
        // once and the count below needs no polling.
        EXPECT_EQ(temporary->CommitListChanges(VARIANT_TRUE), S_OK);
        EXPECT_EQ(temporary->IsTempList(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
    });
    EXPECT_EQ(StoredRecords(PredefinedExtendedPlaylists).size(), before + 1);
    // The created playlist loads its entries again from what was stored.
    EXPECT_TRUE(host->RunUntil([&] { return Titles(temporary.Get()) == Texts{L"Snow"}; }));
}

TEST_F(UserPlaylistTest, EditsReachTheListSinksAndBadIndexesChangeNothing)
{
    const ComPtr<ISearchResultItem> snow = host->Item(L"Snow");
    const ComPtr<ISearchResultItem> bells = host->Item(L"Bells");
    const ComPtr<ISearchResultItem> frost = host->Item(L"Frost");
    const ComPtr<ILumaroPlaylist> list = Create(L"");
    const ComPtr<RecordingItemData> sink = MakeComObject<RecordingItemData>();
    host->Run([&] {
        ComPtr<IListDataSource> source;
        ASSERT_EQ(list->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())), S_OK);
        LONG current = 0;
        EXPECT_EQ(source->GetCurrentIndex(&current), S_OK);
        EXPECT_EQ(current, -1);
        // The out flag is optional; null is passed when the caller doesn't care whether the item
        // was taken.
        for (const auto& item : {snow, bells, frost})
            EXPECT_EQ(list->AddItem(item.Get(), nullptr), S_OK);
        // Connected after the three additions, so the sink's record starts with the edits below.
        EXPECT_EQ(source->Advise(sink.Get()), S_OK);
        EXPECT_EQ(source->SetCurrentIndex(1), S_OK);
        // Moving the first item up or the last one down succeeds, but changes nothing and tells
        // the sink nothing. An index outside the list, as in the call with 3 below, is an error
        // instead.
        EXPECT_EQ(list->MoveItem(0, VARIANT_TRUE), S_OK);
        EXPECT_EQ(list->MoveItem(2, VARIANT_FALSE), S_OK);
        EXPECT_TRUE(sink->Calls().empty());
        // Bells is the current item at index 1. Moving it up gives Bells, Snow, Frost, and the
        // current index follows the item to 0.
        EXPECT_EQ(list->MoveItem(1, VARIANT_TRUE), S_OK);
        EXPECT_EQ(source->GetCurrentIndex(&current), S_OK);
        EXPECT_EQ(current, 0);
        EXPECT_EQ(list->RemoveItem(3), E_INVALIDARG);
        EXPECT_EQ(list->RemoveItem(-1), E_INVALIDARG);
        EXPECT_EQ(list->InsertItem(-1, snow.Get()), E_INVALIDARG);
        // Three items allow insertion at 0 to 3. Index 3 adds at the end, as done below, and 4 is
        // refused.
        EXPECT_EQ(list->InsertItem(4, snow.Get()), E_INVALIDARG);
        EXPECT_EQ(list->MoveItem(3, VARIANT_TRUE), E_INVALIDARG);
        Bstr value;
        EXPECT_EQ(source->GetItemProperty(0, L"upnp:class", L"", &value), S_OK);
        EXPECT_EQ(value.view(), L"object.item.audioItem.musicTrack");
        // Frost was added last and no move has changed its place, so it is still at index 2.
        EXPECT_EQ(source->GetItemTitle(2, &value), S_OK);
        EXPECT_EQ(value.view(), L"Frost");
        EXPECT_EQ(source->GetItemTitle(3, &value), E_INVALIDARG);
        EXPECT_EQ(list->InsertItem(3, snow.Get()), S_OK);
        // Four items are removed from the end towards the front, one notice each: 3, 2, 1, 0. A
        // sink that mirrors the list can apply each index as it comes.
        EXPECT_EQ(list->RemoveAll(), S_OK);
    });
    EXPECT_EQ(TitlesOnUi(list), Texts{});
    EXPECT_EQ(sink->Calls(), (Texts{L"up 1", L"inserted 3", L"removed 3", L"removed 2", L"removed 1", L"removed 0"}));
}

TEST_F(UserPlaylistTest, StoredEntriesAreReadAndWrittenBackAsTheyStand)
{
    struct Case {
        std::wstring data;
        Texts titles;
        std::wstring written;
    };
    const std::wstring snow = udn + L"," + Id(L"Snow");
    const std::wstring bells = udn + L"," + Id(L"Bells");
    // No server with this UDN is present, so the entry never gets an item but must still be
    // written back.
    const std::wstring gone = L"99999999-0000-00000000000000000000,42";
    // The text itself reads a\,b,c\\d, that is device "a,b" and id "c\d". It too finds no item,
    // and must come back with the same escapes.
    const std::wstring odd = L"a\\,b,c\\\\d";
    // The empty case first: its commit changes nothing to wait for, and the later cases'
    // commits, which the in-process server runs in order, are awaited.
    const Case cases[] = {
        {L"", {}, L""},
        {snow + L"," + bells + L"," + udn, {L"Snow", L"Bells"}, snow + L"," + bells},
        {snow + L"," + gone + L"," + odd, {L"Snow"}, snow + L"," + gone + L"," + odd},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own title, so Stored can't find the record of an earlier case.
        const std::wstring title = L"Stored " + std::to_wstring(n++);
        const ComPtr<ILumaroPlaylist> stored = StoreWithData(title.c_str(), c.data);
        // A second playlist object on the same record. It is committed without an edit, so what it
        // writes is exactly what it read.
        const ComPtr<ILumaroPlaylist> opened = Open(stored.Get());
        ASSERT_TRUE(opened);
        EXPECT_EQ(TitlesOnUi(opened), c.titles) << title;
        host->Run([&] { EXPECT_EQ(opened->CommitListChanges(VARIANT_FALSE), S_OK); });
        // In the second case the written text lacks the trailing UDN of the stored one, so only
        // the commit can satisfy this wait.
        EXPECT_TRUE(host->RunUntil([&] { return Stored(title).data == c.written; })) << Stored(title).data;
    }
}

TEST_F(UserPlaylistTest, AnInsertedItemIsWrittenBeforeTheEntriesThatFollowIt)
{
    const std::wstring snow = udn + L"," + Id(L"Snow");
    const std::wstring bells = udn + L"," + Id(L"Bells");
    const std::wstring gone = L"99999999-0000-00000000000000000000,42";
    // The last entry belongs to an absent server: the playlist opens with two items but three
    // entries.
    const ComPtr<ILumaroPlaylist> stored = StoreWithData(L"Offline", snow + L"," + bells + L"," + gone);
    const ComPtr<ILumaroPlaylist> opened = Open(stored.Get());
    const ComPtr<ISearchResultItem> frost = host->Item(L"Frost");
    host->Run([&] {
        // Position 0 is before Snow in the items and in the entries alike. The stored text becomes
        // Frost, Snow, Bells and then the absent entry, which keeps its place at the end.
        EXPECT_EQ(opened->InsertItem(0, frost.Get()), S_OK);
        EXPECT_EQ(opened->CommitListChanges(VARIANT_FALSE), S_OK);
    });
    const std::wstring expected = udn + L"," + Id(L"Frost") + L"," + snow + L"," + bells + L"," + gone;
    EXPECT_TRUE(host->RunUntil([&] { return Stored(L"Offline").data == expected; })) << Stored(L"Offline").data;
}

TEST_F(UserPlaylistTest, APlaylistContainerOpensReadOnly)
{
    const ComPtr<ISearchResultItem> container = host->Item(L"Road Trip");
    const ComPtr<ISearchResultItem> snow = host->Item(L"Snow");
    ASSERT_TRUE(container);
    const ComPtr<ILumaroPlaylist> list = Open(container.Get());
    ASSERT_TRUE(list);
    host->Run([&] {
        VARIANT_BOOL flag = VARIANT_TRUE;
        EXPECT_EQ(list->IsEditable(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
        // Each edit on a read-only list gives E_FAIL, unlike the refused picture in an editable
        // one, where the call succeeds.
        EXPECT_EQ(list->AddItem(snow.Get(), &flag), E_FAIL);
        EXPECT_EQ(flag, VARIANT_FALSE);
        EXPECT_EQ(list->InsertItem(0, snow.Get()), E_FAIL);
        EXPECT_EQ(list->RemoveItem(0), E_FAIL);
        EXPECT_EQ(list->RemoveAll(), E_FAIL);
        EXPECT_EQ(list->MoveItem(0, VARIANT_TRUE), E_FAIL);
        // A commit is no edit: it succeeds on a read-only list too.
        EXPECT_EQ(list->CommitListChanges(VARIANT_TRUE), S_OK);
    });
}

TEST_F(UserPlaylistTest, APlaylistFileOpensReadOnlyWithItsAudioAndVideoEntries)
{
    // Entries get their class from the file-type table.
    MediaFileTypes::Init(L"" LUMARO_SOURCE_DIR "/Suffixes.xml", L"");
    test_support::TestHttpServer http;
    // Three entries with names relative to the playlist file. The titles come from the #EXTINF
    // lines, and the picture in the middle must be left out without upsetting the titles of its
    // neighbours.
    http.Add(test_support::HttpReply::Ok("#EXTM3U\n#EXTINF:10,Song One\nsong.mp3\n#EXTINF:5,A Picture\npicture.jpg\n"
                                         "#EXTINF:20,The Film\nfilm.mp4\n",
                                         "audio/x-mpegurl"));
    // The record is built in memory and never stored; its res element points at the test server,
    // so opening it has to fetch the file.
    auto object = MakeLibraryRecord(L"object.item.playlistItem", L"Party");
    ASSERT_TRUE(object);
    const std::string url = http.Url("/lists/party.m3u");
    // Widening the address character by character is enough because it is plain ASCII.
    ASSERT_EQ(SetElementText(*object, L"res", std::wstring(url.begin(), url.end())), S_OK);
    ComPtr<ISearchResultItem> file;
    ASSERT_EQ(BrowseItem::CreateForObject(object, file.GetAddressOf()), S_OK);
    const ComPtr<ILumaroPlaylist> list = Open(file.Get());
    ASSERT_TRUE(list);
    EXPECT_EQ(TitlesOnUi(list), (Texts{L"Song One", L"The Film"}));
    host->Run([&] {
        VARIANT_BOOL flag = VARIANT_TRUE;
        EXPECT_EQ(list->IsEditable(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
        EXPECT_EQ(list->RemoveItem(0), E_FAIL);
    });
}

TEST_F(UserPlaylistTest, APageMayEmptyOrDisconnectAPlaylistWhileItsCreateWaits)
{
    const ComPtr<ISearchResultItem> snow = host->Item(L"Snow");
    // Runs once with RemoveAll and once with Disconnect, each on a new unnamed list, since only
    // the commit that creates the record waits.
    for (const bool disconnect : {false, true}) {
        const ComPtr<ILumaroPlaylist> list = Create(L"");
        host->Run([&] {
            // The lambda given to Run occupies the UI thread, so the work posted next can't run
            // before the commit below starts to process messages.
            EXPECT_EQ(list->AddItem(snow.Get(), nullptr), S_OK);
            // Runs from the wait's message loop, as a page timer would.
            EXPECT_EQ(host->Object()->PostToUiThread(
                          [&] { EXPECT_EQ(disconnect ? list->Disconnect() : list->RemoveAll(), S_OK); }),
                      S_OK);
            // The entries to store are settled before the wait begins. Emptying the list in the
            // middle doesn't reach the new record, and Snow comes back when the playlist loads it.
            EXPECT_EQ(list->CommitListChanges(VARIANT_TRUE), S_OK);
        });
        // What was committed is what the created playlist loads again.
        EXPECT_TRUE(host->RunUntil([&] { return Titles(list.Get()) == Texts{L"Snow"}; })) << disconnect;
    }
}

TEST_F(UserPlaylistTest, ScriptsBuildWalkAndReopenAPlaylist)
{
    // The script covers what pages use: out flags arrive as return values, the list can be walked
    // with an Enumerator, and Count and Item work on it. It reopens the playlist right after the
    // commit without waiting, relying on the server to run the commit before the read.
    ASSERT_EQ(S_OK,
              host->LoadScript(L"function mix(snowId, bellsId) {"
                               L"  var snow = lumaro.BrowseItem('', snowId, '*');"
                               L"  var bells = lumaro.BrowseItem('', bellsId, '*');"
                               L"  var p = lumaro.CreatePlaylist('Script Mix');"
                               L"  var added = p.AddItem(snow) + ',' + p.AddItem(bells);"
                               L"  p.MoveItem(1, true);"
                               L"  p.CommitListChanges(false);"
                               L"  var q = lumaro.GetPlaylist(p, false);"
                               L"  var titles = [];"
                               L"  for (var e = new Enumerator(q); !e.atEnd(); e.moveNext())"
                               L"    titles.push(e.item().GetTitle());"
                               L"  return added + ' ' + titles.join(',') + ' ' + q.Count + ' ' + q.IsEditable()"
                               L"    + ' ' + q.Item(0).GetTitle() + ' ' + p.IsTempList();"
                               L"}"));
    // Ids are passed as strings, the form in which BrowseItem takes them.
    Variant answer = host->CallScript(L"mix", {Variant(Id(L"Snow").c_str()), Variant(Id(L"Bells").c_str())});
    // A script that failed gives no string; its first error is then printed with the failure.
    ASSERT_EQ(VT_BSTR, answer.vt) << (host->ScriptErrors().empty() ? L"" : host->ScriptErrors()[0]);
    // In order: both additions were taken, Bells stands before Snow after the move, the reopened
    // list counts 2 and is editable, its first item is Bells, and the named playlist is not
    // temporary.
    EXPECT_EQ(BstrView(answer.bstrVal), L"true,true Bells,Snow 2 true Bells false");
}
