// Playlists that mix the program's own library (the in-process server) with the media
// server program on "another computer" (a copy of the library under another device
// name), in the suite's private network namespace: stored with both device names,
// opened in stored order whatever order the servers answer in, kept whole while the
// other server is gone, and released at any point of a load.
#include "LumaroDMS/DmsTestHelpers.h"
#include "PlaylistTestHelpers.h"
#include "platform/text/Utf.h"
#include "support/NetworkNamespace.h"
#include "support/OtherComputer.h"
#include "support/ServerUdns.h"
#include "upnp/ServerIdentity.h"
#include "upnp/services/ContentLibraryHelpers.h"
#include "upnp/transport/UpnpAddressFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace playlist_test;

namespace {

using Texts = std::vector<std::wstring>;

using test_support::OtherUdn;
using test_support::OwnUdn;

// Sets up two servers with the same content. Since the other one runs on a copy of the library, a
// title has the same id on both, and only the device name tells their items apart.
class PeerPlaylistTest : public LibraryTest {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        const std::string library = WideToUtf8(services_test::ContentLibrary::Get().DataFolder());
        // The device name and the allowed peers are written twice: here for the other computer,
        // and again after own is created for this program. Creating own has to stay between the
        // two, or both servers would end up with one set of settings.
        ASSERT_TRUE(dms_test::SetMachineString(ServerUdnSetting, OtherUdn));
        ASSERT_TRUE(dms_test::AllowPeers(Utf8ToWide(TestSideAddress)));
        // The second file is the database's write-ahead log, which can hold committed records that
        // aren't in the main file yet. It may be absent, hence the check. Copying only the
        // database could leave the other server without recent items.
        for (const char* file : {"MediaLibrary.db", "MediaLibrary.db-wal"}) {
            if (std::filesystem::exists(library + file))
                std::filesystem::copy_file(library + file, otherFolders.DataFolder() + file);
        }
        own = std::make_unique<dms_test::DmsFolders>();
        ASSERT_TRUE(dms_test::SetMachineString(ServerUdnSetting, OwnUdn));
        ASSERT_TRUE(dms_test::AllowPeers(Utf8ToWide(TestSideAddress)));
        // Loads the peers allowed just above into this process, before the host starts looking for
        // servers.
        GetUpnpAddressFilter().Load();
        // The environment points the program at its own copy of the data. The sanitizer option
        // gives a memory leak the exit code 23, so it can be told from other failures.
        ASSERT_TRUE(other.Start(LUMARO_DMS_PROGRAM,
                                {"LUMARO_DATA_DIR=" + otherFolders.DataFolder(),
                                 "LUMARO_RUNTIME_DIR=" + otherFolders.RuntimeFolder(), "LSAN_OPTIONS=exitcode=23"}));
        StartHost();
        ASSERT_EQ(udn, OwnUdn);
        host->Run([&] {
            // The other program has to start and be discovered over the network first, so this
            // waits up to 40 seconds. Tests may then ask for its items straight away.
            EXPECT_TRUE(host->RunUntil(
                [&] {
                    ComPtr<IMediaServerEntry> entry;
                    return SUCCEEDED(host->Object()->Manager()->FindServerByUdn(OtherUdn, entry.GetAddressOf()));
                },
                std::chrono::seconds(40)));
        });
    }

    void TearDown() override
    {
        // The host is destroyed before the other server stops, so it isn't left running against a
        // server that disappears. One test has stopped that server already, so Stop is called
        // twice there.
        LibraryTest::TearDown();
        host.reset();
        other.Stop();
    }

    // One entry of the stored data, device name and id with a comma between them. Entries are
    // joined by commas too, so three items make six parts.
    static std::wstring Pair(const wchar_t* udn, const wchar_t* title) { return std::wstring(udn) + L"," + Id(title); }

    ComPtr<ISearchResultItem> OtherItem(const wchar_t* title) { return host->ItemById(Id(title), OtherUdn); }

    // A new stored playlist holding the items, committed; fails the test otherwise.
    ComPtr<ILumaroPlaylist> Store(const wchar_t* name, const std::vector<ComPtr<ISearchResultItem>>& items,
                                  const std::wstring& expected)
    {
        ComPtr<ILumaroPlaylist> playlist;
        // An item that can't be added is reported, but the commit still follows, so the comparison
        // below shows what was really stored.
        host->Run([&] {
            EXPECT_EQ(host->App()->CreatePlaylist(Bstr(name).Get(), playlist.GetAddressOf()), S_OK);
            for (const auto& item : items)
                EXPECT_EQ(playlist->AddItem(item.Get(), nullptr), S_OK);
            EXPECT_EQ(playlist->CommitListChanges(VARIANT_FALSE), S_OK);
        });
        // The record is polled because it may be written after the commit has returned. On a
        // timeout the data found is printed.
        EXPECT_TRUE(host->RunUntil([&] { return StoredData(name) == expected; })) << StoredData(name);
        return playlist;
    }

    static std::wstring StoredData(const std::wstring& name)
    {
        for (const StoredRecord& record : StoredRecords(PredefinedExtendedPlaylists)) {
            if (record.title == name)
                return record.data;
        }
        // A text that can't be mistaken for a stored playlist without entries, whose data may be
        // empty.
        return L"(not stored)";
    }

    ComPtr<ILumaroPlaylist> Open(ISearchResultItem* item, VARIANT_BOOL async = VARIANT_FALSE)
    {
        ComPtr<ILumaroPlaylist> playlist;
        // With async set, the playlist may come back before its items do, which is what the tests
        // that let go during a load need.
        host->Run([&] { EXPECT_EQ(host->App()->GetPlaylist(item, async, playlist.GetAddressOf()), S_OK); });
        return playlist;
    }

    ComPtr<ILumaroQANList> QanList(VARIANT_BOOL async)
    {
        ComPtr<ILumaroQANList> list;
        host->Run([&] { EXPECT_EQ(host->App()->GetQANList(async, list.GetAddressOf()), S_OK); });
        return list;
    }

    // Starts a load with start(), waits until it holds wanted items (0: none needed),
    // disconnects it when asked, and lets it go, on the UI thread.
    template <class List>
    void LetGoDuringLoad(const std::function<ComPtr<List>()>& start, LONG wanted, bool disconnectFirst)
    {
        ComPtr<List> loading = start();
        ASSERT_TRUE(loading);
        // Waiting, disconnecting and releasing happen in one Run, so the list is let go as soon as
        // the wanted count is seen. The nested RunUntil lets arrivals be handled meanwhile. The
        // comparison is "at least" because several items may arrive between two checks.
        host->Run([&] {
            LONG count = 0;
            EXPECT_TRUE(host->RunUntil([&] {
                loading->get_Count(&count);
                return count >= wanted;
            })) << wanted
                << " " << disconnectFirst << " " << count;
            // Both ways of letting go must work: an explicit Disconnect followed by the release,
            // and the release alone.
            if (disconnectFirst) {
                EXPECT_EQ(loading->Disconnect(), S_OK);
            }
            loading = nullptr;
        });
    }

    dms_test::DmsFolders otherFolders;
    // A pointer, unlike otherFolders, because it must be created in the middle of SetUp, after the
    // other computer's settings have been written.
    std::unique_ptr<dms_test::DmsFolders> own;
    OtherComputer other;
};

}

TEST_F(PeerPlaylistTest, AMixedPlaylistIsStoredInTheOwnLibraryAndOpensInStoredOrder)
{
    const ComPtr<ISearchResultItem> snow = host->Item(L"Snow");
    const ComPtr<ISearchResultItem> bells = host->Item(L"Bells");
    const ComPtr<ISearchResultItem> frost = OtherItem(L"Frost");
    // Stops here if any item wasn't found, before the items are handed to a playlist.
    ASSERT_TRUE(snow && bells && frost);
    // The other server was found before the playlist was made; it still lands here.
    const ComPtr<ILumaroPlaylist> mix =
        Store(L"Mix", {snow, bells, frost},
              Pair(OwnUdn, L"Snow") + L"," + Pair(OwnUdn, L"Bells") + L"," + Pair(OtherUdn, L"Frost"));
    EXPECT_EQ(TitlesOnUi(Open(mix.Get())), (Texts{L"Snow", L"Bells", L"Frost"}));

    // The other server answers after the in-process one: its item, stored first, arrives
    // last and still takes the first place.
    const ComPtr<ILumaroPlaylist> late =
        Store(L"Late", {frost, snow, bells},
              Pair(OtherUdn, L"Frost") + L"," + Pair(OwnUdn, L"Snow") + L"," + Pair(OwnUdn, L"Bells"));
    EXPECT_EQ(TitlesOnUi(Open(late.Get())), (Texts{L"Frost", L"Snow", L"Bells"}));
}

TEST_F(PeerPlaylistTest, AnEntryOfAServerThatIsGoneIsKeptAndWrittenBackInItsPlace)
{
    const ComPtr<ILumaroPlaylist> mix =
        Store(L"Mix", {host->Item(L"Snow"), host->Item(L"Bells"), OtherItem(L"Frost")},
              Pair(OwnUdn, L"Snow") + L"," + Pair(OwnUdn, L"Bells") + L"," + Pair(OtherUdn, L"Frost"));
    // Stopped only after the playlist is stored, so the record names a server that no longer
    // answers when it is opened.
    other.Stop();
    const ComPtr<ILumaroPlaylist> opened = Open(mix.Get());
    // Frost isn't shown, but its entry has to stay with the opened playlist. A commit that wrote
    // only the visible rows would lose it for good.
    EXPECT_EQ(TitlesOnUi(opened), (Texts{L"Snow", L"Bells"}));
    const ComPtr<ISearchResultItem> wall = host->Item(L"Wall");
    host->Run([&] {
        EXPECT_EQ(opened->InsertItem(0, wall.Get()), S_OK);
        EXPECT_EQ(opened->CommitListChanges(VARIANT_FALSE), S_OK);
    });
    // Wall was inserted before the two visible rows, giving Wall, Snow, Bells. The hidden Frost
    // entry still follows Bells, as it did in the stored order.
    const std::wstring expected = Pair(OwnUdn, L"Wall") + L"," + Pair(OwnUdn, L"Snow") + L"," + Pair(OwnUdn, L"Bells")
        + L"," + Pair(OtherUdn, L"Frost");
    EXPECT_TRUE(host->RunUntil([&] { return StoredData(L"Mix") == expected; })) << StoredData(L"Mix");
}

TEST_F(PeerPlaylistTest, APlaylistMayBeLetGoAtAnyPointOfItsLoad)
{
    const ComPtr<ILumaroPlaylist> mix =
        Store(L"Mix", {host->Item(L"Snow"), host->Item(L"Bells"), OtherItem(L"Frost")},
              Pair(OwnUdn, L"Snow") + L"," + Pair(OwnUdn, L"Bells") + L"," + Pair(OtherUdn, L"Frost"));
    // Before the first item arrives, between arrivals (the other server's item still on its way) and
    // after the last.
    for (const LONG wanted : {0, 2, 3}) {
        for (const bool disconnectFirst : {false, true})
            LetGoDuringLoad<ILumaroPlaylist>([&] { return Open(mix.Get(), VARIANT_TRUE); }, wanted, disconnectFirst);
    }
    // Every load let go above has settled by the time a full one has.
    EXPECT_EQ(TitlesOnUi(Open(mix.Get())), (Texts{L"Snow", L"Bells", L"Frost"}));
}

TEST_F(PeerPlaylistTest, TheNumberListHoldsMediaOfBothServersInNumberOrder)
{
    // These keys join device name and id with a colon, unlike the comma in playlist data. The
    // records are added as 7, 12, 3, so the order they were made in can't pass for the sorted one.
    host->AddQanRecord(std::wstring(OtherUdn) + L":" + Id(L"Wall"), L"7");
    host->AddQanRecord(std::wstring(OwnUdn) + L":" + Id(L"Gate"), L"12");
    host->AddQanRecord(std::wstring(OtherUdn) + L":" + Id(L"Frost"), L"3");
    const ComPtr<ILumaroQANList> list = QanList(VARIANT_FALSE);
    ASSERT_TRUE(list);
    Texts rows;
    host->Run([&] { rows = QanRows(list.Get(), true); });
    // The order is by numeric value: compared as text, 12 would come before 3 and 7.
    EXPECT_EQ(rows,
              (Texts{L"3 Frost " + std::wstring(OtherUdn), L"7 Wall " + std::wstring(OtherUdn),
                     L"12 Gate " + std::wstring(OwnUdn)}));
    host->Run([&] {
        ComPtr<ISearchResultItem> found;
        EXPECT_EQ(host->App()->GetMediaFromQAN(Bstr(L"7").Get(), found.GetAddressOf()), S_OK);
        EXPECT_EQ(Text(&IBrowseItem::GetTitle, found.Get()), L"Wall");
        // Both libraries hold Wall under the same id, so the title alone wouldn't show which
        // server the item came from.
        EXPECT_EQ(Text(&IBrowseItem::GetDeviceId, found.Get()), OtherUdn);
    });
}

TEST_F(PeerPlaylistTest, ANumberListMayBeLetGoAtAnyPointOfItsLoad)
{
    host->AddQanRecord(std::wstring(OwnUdn) + L":" + Id(L"Snow"), L"1");
    host->AddQanRecord(std::wstring(OwnUdn) + L":" + Id(L"Bells"), L"2");
    host->AddQanRecord(std::wstring(OtherUdn) + L":" + Id(L"Frost"), L"3");
    // The same points as in the playlist test: two records belong to the own server and one to the
    // other, so all three arrive only once both have answered.
    for (const LONG wanted : {0, 2, 3}) {
        for (const bool disconnectFirst : {false, true})
            LetGoDuringLoad<ILumaroQANList>([&] { return QanList(VARIANT_TRUE); }, wanted, disconnectFirst);
    }
    // A complete load afterwards shows that the abandoned ones did no harm to the records or to
    // later lists.
    const ComPtr<ILumaroQANList> full = QanList(VARIANT_FALSE);
    host->Run([&] {
        LONG count = 0;
        EXPECT_EQ(full->get_Count(&count), S_OK);
        EXPECT_EQ(count, 3);
    });
}
