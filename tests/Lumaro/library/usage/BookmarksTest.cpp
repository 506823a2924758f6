// Bookmarks of the fixture library's media, kept by the in-process server: added,
// listed live in ascending time, renamed and removed from a page's point of view, the
// position read back in whole seconds, and media that gets no bookmark list.
#include "Lumaro/library/usage/Bookmarks.h"
#include "Lumaro/library/items/BrowseItem.h"
#include "Lumaro/library/playlists/PlaylistTestHelpers.h"
#include "UsageTestHelpers.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "platform/text/Utf.h"
#include "support/MonitorFolders.h"
#include "support/NetworkNamespace.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

using namespace playlist_test;
using monitor_test::WaitUntil;
using usage_test::StoredFor;

namespace {

// Drives a bookmark list through the application and checks each effect twice, in the rows the
// list reports and in the records the store holds. Changes go through the list by row index, and
// the rows catch up later, which is why the tests poll with WaitUntil after adding, renaming or
// removing. Count and Listed read the list through host->Run, and StoredFor reads the store. The
// last test also creates a Bookmarks object directly, to see how it answers when loading has
// failed.
class BookmarksTest : public usage_test::UsageTest {
protected:
    // Media without a media id yields a null list together with S_OK, so the pointer and the
    // HRESULT have to be checked separately.
    ComPtr<ILumaroBookmarks> GetBookmarks(ISearchResultItem* item, HRESULT* result = nullptr)
    {
        ComPtr<ILumaroBookmarks> bookmarks;
        host->Run([&] {
            const HRESULT hr = host->App()->GetBookmarks(item, VARIANT_FALSE, bookmarks.GetAddressOf());
            if (result)
                *result = hr;
        });
        return bookmarks;
    }

    LONG Count(ILumaroBookmarks* bookmarks)
    {
        // Stays -1 if the call writes nothing, which cannot be mistaken for an empty list.
        LONG count = -1;
        host->Run([&] { bookmarks->get_Count(&count); });
        return count;
    }

    // "seconds:name" of every bookmark, in list order.
    std::vector<std::wstring> Listed(ILumaroBookmarks* bookmarks)
    {
        std::vector<std::wstring> listed;
        // The count and the rows are read in a single Run, so the indexes are used in the same
        // visit that counted them.
        host->Run([&] {
            LONG count = 0;
            bookmarks->get_Count(&count);
            for (LONG i = 0; i < count; ++i) {
                LONG seconds = -1;
                Bstr name;
                EXPECT_EQ(bookmarks->GetTime(i, &seconds), S_OK);
                EXPECT_EQ(bookmarks->GetName(i, &name), S_OK);
                listed.push_back(std::to_wstring(seconds) + L":" + std::wstring(name.view()));
            }
        });
        return listed;
    }
};

TEST_F(BookmarksTest, AddedBookmarksAreListedLiveInTimeOrderAndRenamedAndRemoved)
{
    const ComPtr<ISearchResultItem> film = host->Item(L"Snow");
    ASSERT_TRUE(film);
    const std::wstring mediaId = MediaIdOf(L"Snow");
    const ComPtr<ILumaroBookmarks> bookmarks = GetBookmarks(film.Get());
    ASSERT_TRUE(bookmarks);
    EXPECT_EQ(Count(bookmarks.Get()), 0);
    const ComPtr<RecordingItemData> sink = MakeComObject<RecordingItemData>();
    ComPtr<IListDataSource> source;
    ASSERT_EQ(bookmarks->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())), S_OK);
    // Holds the picture file, so it is kept as a local until the end of the test.
    const test_support::TemporaryFolder folder("lumaro-bookmarks");
    const std::wstring picture = usage_test::MakePicture(folder);
    host->Run([&] {
        // Advised before the first Add, or the sink would miss insertions that are counted below.
        EXPECT_EQ(source->Advise(sink.Get()), S_OK);
        // The later time goes in first, so the order 5, 90 can only come from sorting. This
        // bookmark has no picture, the next one has.
        EXPECT_EQ(bookmarks->Add(90, Bstr(L"").Get()), S_OK);
        EXPECT_EQ(bookmarks->Add(5, Bstr(picture).Get()), S_OK);
    });

    ASSERT_TRUE(WaitUntil([&] { return Count(bookmarks.Get()) == 2; }));
    EXPECT_EQ(Listed(bookmarks.Get()), (std::vector<std::wstring>{L"5:", L"90:"}));
    // Two bookmarks make exactly two notifications, both insertions. Only the first eight
    // characters are compared, the length of the word itself.
    EXPECT_EQ(sink->Calls().size(), 2u);
    for (const std::wstring& call : sink->Calls())
        EXPECT_EQ(call.substr(0, 8), L"inserted");
    const auto stored = StoredFor(PredefinedBookmarks, mediaId);
    ASSERT_EQ(stored.size(), 2u);
    // The records are told apart by their time, so the order in which the store returns them does
    // not matter. 90 seconds are stored as 00:01:30 and 5 seconds as 00:00:05.
    for (const auto& bookmark : stored) {
        EXPECT_EQ(bookmark->upnpClass.GetText(), L"object.item.bookmark");
        const std::wstring time(bookmark->GetElementValue(L"upnp:lmrbookmarktime", L""));
        EXPECT_TRUE(time == L"00:01:30" || time == L"00:00:05") << WideToUtf8(time);
        // Checks both directions at once: the bookmark at 5 seconds must have a res element for
        // its picture and the one at 90 must not.
        EXPECT_EQ(bookmark->FindElement(L"res") != nullptr, time == L"00:00:05");
    }

    // Row 1 is the bookmark at 90 seconds, although it was added first, because indexes follow the
    // sorted list.
    host->Run([&] { EXPECT_EQ(bookmarks->SetName(1, Bstr(L"Chorus").Get()), S_OK); });
    EXPECT_TRUE(WaitUntil([&] { return Listed(bookmarks.Get()) == std::vector<std::wstring>{L"5:", L"90:Chorus"}; }));
    // Takes out the bookmark at 5 seconds, after which Chorus moves up to row 0.
    host->Run([&] { EXPECT_EQ(bookmarks->Remove(0), S_OK); });
    EXPECT_TRUE(WaitUntil([&] { return Listed(bookmarks.Get()) == std::vector<std::wstring>{L"90:Chorus"}; }));
    EXPECT_EQ(StoredFor(PredefinedBookmarks, mediaId).size(), 1u);
    // An item that is no bookmark of the list changes nothing.
    host->Run([&] { EXPECT_EQ(bookmarks->OnDestroyItem(film.Get()), S_OK); });
    EXPECT_EQ(Listed(bookmarks.Get()), std::vector<std::wstring>{L"90:Chorus"});
    host->Run([&] { EXPECT_EQ(bookmarks->Disconnect(), S_OK); });
}

TEST_F(BookmarksTest, StoredTimeWithAFractionReadsAsWholeSeconds)
{
    const std::wstring mediaId = MediaIdOf(L"Bells");
    services_test::ContentLibrary& library = services_test::ContentLibrary::Get();
    // Imported before the list is requested, because the rows are compared below without waiting.
    // 1:02:03.5 is 3600 + 120 + 3 = 3723 seconds, with the half second dropped rather than rounded
    // up.
    ASSERT_GE(library_test::Import(
                  library.Store(), library.Predefined(PredefinedBookmarks), false, L"object.item.bookmark",
                  {{L"dc:title", L"Refrain"}, {L"upnp:lmrmediaid", mediaId}, {L"upnp:lmrbookmarktime", L"1:02:03.5"}}),
              0);
    const ComPtr<ISearchResultItem> track = host->Item(L"Bells");
    ASSERT_TRUE(track);
    const ComPtr<ILumaroBookmarks> bookmarks = GetBookmarks(track.Get());
    ASSERT_TRUE(bookmarks);
    EXPECT_EQ(Listed(bookmarks.Get()), std::vector<std::wstring>{L"3723:Refrain"});
}

TEST_F(BookmarksTest, MediaWithoutMediaIdGetsNoListAndAnUnloadedListDoesNothing)
{
    // The item is made from a bare object that has a class but no id from any server.
    auto object = std::make_unique<MediaObject>();
    object->upnpClass.SetText(L"object.item.cdtrack");
    object->SetContainer(false);
    ComPtr<ISearchResultItem> cdTrack;
    ASSERT_EQ(BrowseItem::CreateForObject(object, cdTrack.GetAddressOf()), S_OK);
    // Starts as E_FAIL, so S_OK has to come from the call: having no list is an answer here, not
    // an error.
    HRESULT hr = E_FAIL;
    EXPECT_FALSE(GetBookmarks(cdTrack.Get(), &hr));
    EXPECT_EQ(hr, S_OK);

    host->Run([&] {
        // Created directly, since the application hands out no list for this item. The failed Load
        // leaves the object usable, and the calls after it must cope with that state.
        const ComPtr<Bookmarks> unloaded = Bookmarks::Create(host->Object());
        ASSERT_TRUE(unloaded);
        EXPECT_EQ(unloaded->Load(cdTrack.Get(), false), E_FAIL);
        // Compared with the count at the end, so only a record written by the Add in between would
        // fail the test.
        const size_t before = StoredFor(PredefinedBookmarks, L"").size();
        EXPECT_EQ(unloaded->Add(10, Bstr(L"").Get()), S_OK);
        // get_Count answers S_OK but leaves the 7 untouched, so callers have to initialise the
        // variable themselves.
        LONG count = 7;
        EXPECT_EQ(unloaded->get_Count(&count), S_OK);
        EXPECT_EQ(count, 7);
        Bstr name;
        EXPECT_EQ(unloaded->GetName(0, &name), E_INVALIDARG);
        const ComPtr<RecordingItemData> sink = MakeComObject<RecordingItemData>();
        IListDataSource* source = unloaded.Get();
        EXPECT_EQ(source->Advise(sink.Get()), S_OK);
        // The data source side does give a count of 0 in the same state, unlike get_Count, and
        // reports -2 as its current row.
        EXPECT_EQ(source->GetCount(), 0);
        LONG current = 0;
        EXPECT_EQ(source->GetCurrentIndex(&current), S_OK);
        EXPECT_EQ(current, -2);
        EXPECT_EQ(StoredFor(PredefinedBookmarks, L"").size(), before);
    });
}

}
