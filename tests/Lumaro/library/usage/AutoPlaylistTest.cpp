// The automatic playlists on the fixture library that the in-process server serves:
// the usage lists read from media-data records (limit, order, records of servers that
// are not there), the search lists of rated and new media with their filter, the read-
// only answers of both, and the current row of a search list following its changes.
#include "Lumaro/library/playlists/PlaylistTestHelpers.h"
#include "Lumaro/library/usage/UsageRecords.h"
#include "UsageTestHelpers.h"
#include "common/UpnpValue.h"
#include "idl/PlaylistDataSource.h"
#include "idl/ResultListEvents.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "support/MonitorFolders.h"
#include "support/NetworkNamespace.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

using namespace playlist_test;
using monitor_test::WaitUntil;
using Texts = std::vector<std::wstring>;

namespace {

// Seeds the in-process library with media and play records, asks the application for an automatic
// playlist and compares the titles that come back. AddMedia and AddRecord write straight into the
// store, while AutoPlaylist and TitlesOf go through host->Run, whose lambdas fill locals by
// reference. Seeding comes before the playlist is requested. The lists built from play records are
// polled with WaitUntil, but the rated and new lists are compared at once, so whatever they should
// show must already be stored.
class AutoPlaylistTest : public usage_test::UsageTest {
protected:
    // Hands back the id that Import gives the new object under Songs. A negative id means the
    // import failed, which only the caller can notice, since nothing is asserted here.
    static std::int64_t AddMedia(const std::wstring& itemClass, std::vector<library_test::Property> properties)
    {
        services_test::ContentLibrary& library = services_test::ContentLibrary::Get();
        return library_test::Import(library.Store(), library.Id(L"Songs"), false, itemClass, properties);
    }

    // Returns void because ASSERT_GE needs that. A failed import therefore ends only this helper
    // and the calling test runs on, with the failure recorded. The media id doubles as the
    // record's title, and the play count is stored as text.
    static void AddRecord(const std::wstring& mediaId, const wchar_t* mediaType, LONG playCount)
    {
        services_test::ContentLibrary& library = services_test::ContentLibrary::Get();
        ASSERT_GE(library_test::Import(library.Store(), library.Predefined(PredefinedMediaData), false,
                                       L"object.item.mediadata",
                                       {{L"dc:title", mediaId},
                                        {L"upnp:lmrmediaid", mediaId},
                                        {L"upnp:lmrmediatype", mediaType},
                                        {L"upnp:lmrplaycount", std::to_wstring(playCount)}}),
                  0);
    }

    // A null value is passed on as a null filter value, which is not the same as an empty string.
    // The HRESULT is optional, for tests that expect no playlist and need to know why.
    ComPtr<ILumaroPlaylist> AutoPlaylist(LONG type, const wchar_t* property = L"", const wchar_t* value = nullptr,
                                         HRESULT* result = nullptr)
    {
        ComPtr<ILumaroPlaylist> playlist;
        host->Run([&] {
            // Built even when there is no filter value, so that Bstr never gets a null pointer. It
            // is a named local because the conditional argument below only borrows its text.
            Bstr valueText(value ? value : L"");
            const HRESULT hr =
                host->App()->GetAutoPlaylist(type, Bstr(L"Auto").Get(), Bstr(property).Get(),
                                             value ? valueText.Get() : nullptr, VARIANT_FALSE, playlist.GetAddressOf());
            if (result)
                *result = hr;
        });
        return playlist;
    }

    Texts TitlesOf(ILumaroPlaylist* playlist)
    {
        Texts titles;
        host->Run([&] { titles = Titles(playlist); });
        return titles;
    }
};

TEST_F(AutoPlaylistTest, MostPlayedVideosAreTheTenBestInOrder)
{
    // Plays rise with each clip, so the order of adding is the reverse of the expected one. Of the
    // counts 1 to 12 the ten best are 12 down to 3, which drops Clip 1 and Clip 2.
    for (LONG plays = 1; plays <= 12; ++plays) {
        const std::int64_t id =
            AddMedia(L"object.item.videoItem.movie", {{L"dc:title", L"Clip " + std::to_wstring(plays)}});
        ASSERT_GE(id, 0);
        // A media id is the server's udn, a colon and the object id. The record finds its clip
        // only through this text.
        AddRecord(udn + L":" + std::to_wstring(id), L"video", plays);
    }
    const ComPtr<ILumaroPlaylist> playlist = AutoPlaylist(autoplaylistTop10Video);
    ASSERT_TRUE(playlist);
    Texts expected;
    for (LONG plays = 12; plays >= 3; --plays)
        expected.push_back(L"Clip " + std::to_wstring(plays));
    EXPECT_TRUE(WaitUntil([&] { return TitlesOf(playlist.Get()) == expected; }));
    // Starts as 1, so the 0 expected below can only come from IsLoading itself.
    LONG loading = 1;
    ComPtr<IListDataSource> source;
    ASSERT_EQ(playlist->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())), S_OK);
    host->Run([&] { source->IsLoading(&loading); });
    EXPECT_EQ(loading, 0);
}

TEST_F(AutoPlaylistTest, MostPlayedMusicLeavesOutRecordsOfServersThatAreNotThere)
{
    // With nine plays this record would head the list if it were kept. Its udn belongs to no
    // server here, so only Gate with 5 plays and Wall with 3 remain, in that order.
    AddRecord(L"0badc0de-0000-0000-0000-000000000000:12", L"audio", 9);
    AddRecord(udn + L":" + std::to_wstring(services_test::ContentLibrary::Get().Id(L"Wall")), L"audio", 3);
    AddRecord(udn + L":" + std::to_wstring(services_test::ContentLibrary::Get().Id(L"Gate")), L"audio", 5);
    const ComPtr<ILumaroPlaylist> playlist = AutoPlaylist(autoplaylistTop25Music);
    ASSERT_TRUE(playlist);
    EXPECT_TRUE(WaitUntil([&] { return TitlesOf(playlist.Get()) == Texts{L"Gate", L"Wall"}; }));
}

TEST_F(AutoPlaylistTest, FavouritesAreBestRatedFirstThenByTitleAndNarrowedByTheFilter)
{
    // Zeta goes in before Beta with the same rating of 5, so Beta can come first only by title.
    // Alpha follows with 4, even though its title sorts before both.
    AddMedia(L"object.item.audioItem.musicTrack",
             {{L"dc:title", L"Zeta"}, {L"upnp:lmruserRating", L"5"}, {L"upnp:artist", L"C"}});
    AddMedia(L"object.item.audioItem.musicTrack",
             {{L"dc:title", L"Alpha"}, {L"upnp:lmruserRating", L"4"}, {L"upnp:artist", L"D"}});
    AddMedia(L"object.item.audioItem.musicTrack",
             {{L"dc:title", L"Beta"}, {L"upnp:lmruserRating", L"5"}, {L"upnp:artist", L"D"}});
    // A rating of 3 is too low for the favourites while Alpha's 4 is enough, which places the
    // limit between them.
    AddMedia(L"object.item.audioItem.musicTrack", {{L"dc:title", L"Low"}, {L"upnp:lmruserRating", L"3"}});
    // Rated 5 but a video, so it must be missing from the music list and be the only title in the
    // video list.
    AddMedia(L"object.item.videoItem.movie", {{L"dc:title", L"Film"}, {L"upnp:lmruserRating", L"5"}});
    EXPECT_EQ(TitlesOf(AutoPlaylist(autoplaylistFavoriteMusic).Get()), (Texts{L"Beta", L"Zeta", L"Alpha"}));
    // The filter drops Zeta, whose artist is C, and leaves the order of the others alone: Beta
    // with 5, then Alpha with 4.
    EXPECT_EQ(TitlesOf(AutoPlaylist(autoplaylistFavoriteMusic, L"upnp:artist", L"D").Get()),
              (Texts{L"Beta", L"Alpha"}));
    EXPECT_EQ(TitlesOf(AutoPlaylist(autoplaylistFavoriteVideo).Get()), Texts{L"Film"});
}

TEST_F(AutoPlaylistTest, NewMusicIsWhatWasAddedInTheLastSevenDays)
{
    // A DATE counts in days, so one minute is 1/1440 of a day.
    const double minute = 1.0 / 1440;
    // Read once, so both items lie around the same instant. Newer is one minute short of seven
    // days old and Older one minute past it. The list has to be read within that minute, or Newer
    // would drop out as well.
    const DATE weekAgo = UsageRecords::LocalNow() - 7.0;
    AddMedia(L"object.item.audioItem.musicTrack",
             {{L"dc:title", L"Newer"}, {L"upnp:lmrtimeadd", UpnpValue::FormatDateTime(weekAgo + minute)}});
    AddMedia(L"object.item.audioItem.musicTrack",
             {{L"dc:title", L"Older"}, {L"upnp:lmrtimeadd", UpnpValue::FormatDateTime(weekAgo - minute)}});
    EXPECT_EQ(TitlesOf(AutoPlaylist(autoplaylistNewMusic).Get()), Texts{L"Newer"});
}

TEST_F(AutoPlaylistTest, TypesAndEditsAnswerAsReadOnlyLists)
{
    // Starts as S_OK so that the error code has to come from the call.
    HRESULT hr = S_OK;
    EXPECT_FALSE(AutoPlaylist(8, L"", nullptr, &hr));
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_FALSE(AutoPlaylist(autoplaylistNil, L"", nullptr, &hr));
    EXPECT_EQ(hr, E_INVALIDARG);
    for (LONG type : {autoplaylistLast25Music, autoplaylistFavoriteVideo}) {
        const ComPtr<ILumaroPlaylist> playlist = AutoPlaylist(type, L"upnp:genre", L"Rock", &hr);
        EXPECT_EQ(hr, S_OK);
        ASSERT_TRUE(playlist);
        host->Run([&] {
            // Both flags start as VARIANT_TRUE, so finding VARIANT_FALSE later proves that the
            // calls wrote their out parameters, AddItem even though it fails.
            VARIANT_BOOL added = VARIANT_TRUE;
            VARIANT_BOOL flag = VARIANT_TRUE;
            EXPECT_EQ(playlist->AddItem(nullptr, &added), E_FAIL);
            EXPECT_EQ(added, VARIANT_FALSE);
            // Committing answers E_NOTIMPL, whereas adding and removing answer E_FAIL. Callers can
            // tell the two apart, so the codes must not be merged.
            EXPECT_EQ(playlist->CommitListChanges(VARIANT_TRUE), E_NOTIMPL);
            EXPECT_EQ(playlist->RemoveItem(0), E_FAIL);
            EXPECT_EQ(playlist->IsEditable(&flag), S_OK);
            EXPECT_EQ(flag, VARIANT_FALSE);
            EXPECT_EQ(Text(&ISearchResultItem::GetClass, playlist.Get()), L"object.item.autoplaylist");
            EXPECT_EQ(Text(&ISearchResultItem::GetTitle, playlist.Get()), L"Auto");
        });
    }
}

// Current row 5 of a list of eight: each change, then where the current row is.
TEST_F(AutoPlaylistTest, CurrentRowFollowsTheListWithAndWithoutListeners)
{
    // All eight share one rating, so the titles decide the order and Rated 0 to Rated 7 sit in
    // rows 0 to 7.
    for (int i = 0; i < 8; ++i)
        AddMedia(L"object.item.audioItem.musicTrack",
                 {{L"dc:title", L"Rated " + std::to_wstring(i)}, {L"upnp:lmruserRating", L"4"}});
    const ComPtr<ILumaroPlaylist> playlist = AutoPlaylist(autoplaylistFavoriteMusic);
    ASSERT_TRUE(playlist);
    ComPtr<IPlaylistDataSource> source;
    ASSERT_EQ(playlist->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())), S_OK);
    ComPtr<IResultListEvents> events;
    ASSERT_EQ(playlist->QueryInterface(IResultListEvents::Iid, reinterpret_cast<void**>(events.GetAddressOf())), S_OK);
    ASSERT_EQ(source->GetCount(), 8);
    // One change and its effect: the row made current beforehand, the row passed to the call and
    // the current row expected afterwards. For a move, the index is where the row was before it
    // moved.
    struct Step {
        LONG current;
        const char* change;
        LONG index;
        LONG after;
    };
    // Removing row 2 pulls current row 5 up to 4, while removing row 5 itself leaves the index at
    // 5. An insert at 5 pushes the current row to 6, but one at 6 is behind it. When row 1 moves
    // up, current row 0 becomes 1 and current row 1 becomes 0. Row 0 cannot move up, nor row 7
    // down.
    const Step steps[] = {
        {5, "remove", 2, 4}, {5, "remove", 5, 5}, {5, "insert", 5, 6}, {5, "insert", 6, 5},
        {0, "up", 0, 0},     {0, "up", 1, 1},     {1, "up", 1, 0},     {7, "down", 7, 7},
        {6, "down", 6, 7},   {7, "down", 6, 6},   {3, "change", 3, 3},
    };
    // The pass without a listener has to come first, because the sink is never unadvised and both
    // passes share one playlist. The current row must come out the same either way.
    for (bool listening : {false, true}) {
        const ComPtr<RecordingItemData> sink = MakeComObject<RecordingItemData>();
        host->Run([&] {
            if (listening)
                source->Advise(sink.Get());
            for (const Step& step : steps) {
                // Set anew for each step, so no step depends on the result of the one before.
                source->SetCurrentIndex(step.current);
                const std::string change = step.change;
                if (change == "remove")
                    events->OnItemRemoved(step.index);
                else if (change == "insert")
                    events->OnItemInserted(step.index);
                else if (change == "change")
                    events->OnItemChanged(step.index);
                else if (change == "up")
                    source->NotifyMovedUp(step.index);
                else
                    source->NotifyMovedDown(step.index);
                // No step expects -9, so a call that leaves the value unwritten shows up as a
                // failure.
                LONG current = -9;
                source->GetCurrentIndex(&current);
                EXPECT_EQ(current, step.after) << step.change << " " << step.index << " from " << step.current;
            }
        });
        // With a listener the eleven steps make eleven calls in total. The sink that was never
        // advised must stay empty.
        EXPECT_EQ(sink->Calls().size(), listening ? std::size(steps) : 0u);
    }
}

}
