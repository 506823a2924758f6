// The current item's playback data on the fixture library that the in-process server
// serves: the per-item values read when an item starts, the play count, the stop
// position written back, and the class correction after a start.
#include "Lumaro/library/usage/UsageTestHelpers.h"
#include "Lumaro/player/ItemClassCorrection.h"
#include "PlayerTestHelpers.h"
#include "support/MonitorFolders.h"

#include <gtest/gtest.h>

using namespace player_test;
using monitor_test::WaitUntil;
using usage_test::StoredValue;

namespace {

// Tests how the player reads and writes an item's library data: aspect ratio, frame rate, DVD
// state, play count, resume time and class. Each test takes a library item into `track`; the first
// two mount it as the current item and call `ReadCurrentItemData`, which fills the values that
// `ItemData()` then returns. Results are checked in the player and in the stored library data.
// Calls that act on the player or the item go through `host->Run`, and the mount has to come
// before the read.
class PlayerItemDataTest : public usage_test::UsageTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because `host` is used right after it, and the frame gets
        // its application before the player is started on it.
        usage_test::UsageTest::SetUp();
        frame.app = host->App();
        host->Run([&] { player = StartedPlayer(frame, osmVMR9); });
    }

    void TearDown() override
    {
        // The player is stopped before it is destroyed, and it and the item are let go inside
        // `host->Run`, like the other calls on them.
        host->Run([&] {
            Player::Stop(player.get());
            player.reset();
            track.Reset();
        });
    }

    // Makes the track the current item without playing it.
    void MakeCurrent(ISearchResultItem* item)
    {
        host->Run([&] { EXPECT_EQ(player->MountImage(item), S_OK); });
    }

    // Writes one text value to the library data of `track`, so the test must have set `track`
    // first. A failed ASSERT leaves only the lambda, not the calling test.
    void SetText(const wchar_t* name, const wchar_t* value)
    {
        host->Run([&] {
            ComPtr<ISearchResultItemData> data;
            ASSERT_EQ(host->App()->GetMediaData(track.Get(), VARIANT_FALSE, data.GetAddressOf()), S_OK);
            EXPECT_EQ(data->SetStringData(Bstr(name).Get(), Bstr(value).Get()), S_OK);
        });
    }

    EventFrame frame;
    PlayerHandle player;
    ComPtr<ISearchResultItem> track;
};

TEST_F(PlayerItemDataTest, ReadsTheAspectRatioAndCountsEveryStart)
{
    track = host->Item(L"Gate");
    ASSERT_TRUE(track);
    const std::wstring mediaId = MediaIdOf(L"Gate");
    MakeCurrent(track.Get());

    // `plays` is a running total, not a value per case: each pass reads the item data once and so
    // adds one start. Reordering the cases or adding a read before the loop shifts the expected
    // counts.
    struct Case {
        const wchar_t* text;
        float ratio;
        const wchar_t* plays;
    };
    const Case cases[] = {{L"2.0", 2.0f, L"1"}, {L"cinemascope", 2.35f, L"2"}, {L"auto", 0.0f, L"3"}};
    for (const Case& each : cases) {
        SetText(L"upnp:lmraspectratio", each.text);
        host->Run([&] { player->ReadCurrentItemData(); });
        EXPECT_FLOAT_EQ(player->ItemData().aspectRatio, each.ratio) << each.text;
        // The stored count is polled, so the check does not rely on the write being finished when
        // the read returns.
        EXPECT_TRUE(WaitUntil([&] {
            return StoredValue(PredefinedMediaData, mediaId, L"upnp:lmrplaycount") == each.plays;
        })) << StoredValue(PredefinedMediaData, mediaId, L"upnp:lmrplaycount");
    }
    EXPECT_FALSE(StoredValue(PredefinedMediaData, mediaId, L"upnp:lmrplaytime").empty());

    // The frame rate and the saved DVD state; a state that does not decode is ignored.
    SetText(L"upnp:lmrframerate", L"25");
    // Base64 for the three bytes 0, 1 and 2, hence the length of 3 and the last byte of 2 checked
    // below.
    SetText(L"upnp:lmrdvdstate", L"AAEC");
    host->Run([&] { player->ReadCurrentItemData(); });
    EXPECT_FLOAT_EQ(player->ItemData().frameRate, 25.0f);
    ComPtr<IStream> state;
    ASSERT_TRUE(player->GetSavedDvdState(state.GetAddressOf()));
    BYTE bytes[8] = {};
    ULONG read = 0;
    EXPECT_EQ(state->Read(bytes, sizeof(bytes), &read), S_OK);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(bytes[2], 2);
    state.Reset();
    SetText(L"upnp:lmrdvdstate", L"!!");
    host->Run([&] { player->ReadCurrentItemData(); });
    EXPECT_FALSE(player->GetSavedDvdState(state.GetAddressOf()));
}

TEST_F(PlayerItemDataTest, StoresWhereTheItemStoppedButNotPositionZero)
{
    track = host->Item(L"Wall");
    ASSERT_TRUE(track);
    MakeCurrent(track.Get());
    host->Run([&] { player->ReadCurrentItemData(); });
    ASSERT_TRUE(player->ItemData().itemData);

    // Reads the stored resume time through the data object that `ReadCurrentItemData` left in the
    // player, which is why that object is asserted first.
    const auto resumeSeconds = [&] {
        LONG seconds = -1;
        host->Run([&] {
            EXPECT_EQ(
                player->ItemData().itemData->GetPropertyDurationValue(Bstr(L"upnp:lmrresumetime").Get(), &seconds),
                S_OK);
        });
        return seconds;
    };
    // The position is in units of 100 ns: 126,000,000 is 12.6 s, stored as 12 whole seconds. The
    // zero position after it must leave that 12 in place.
    host->Run([&] { player->StoreStopPosition(126'000'000, nullptr); });
    EXPECT_EQ(resumeSeconds(), 12);
    host->Run([&] { player->StoreStopPosition(0, nullptr); });
    EXPECT_EQ(resumeSeconds(), 12);

    // A track's resume time is written but never read back.
    host->Run([&] { player->ReadCurrentItemData(); });
    EXPECT_EQ(player->PendingStartSeconds(), 0);
}

TEST_F(PlayerItemDataTest, CorrectsAPlainClassByItsFirst21Characters)
{
    track = host->Item(L"Snow");
    ASSERT_TRUE(track);
    const auto itemClass = [&] {
        std::wstring text;
        host->Run([&] {
            Bstr value;
            EXPECT_EQ(track->GetClass(&value), S_OK);
            text = value.view();
        });
        return text;
    };
    const std::wstring before = itemClass();
    // The prefix "object.item.audioItem" is exactly 21 characters long. With false the class stays
    // whole and the result is S_FALSE; with true the entire class becomes the video one.
    ASSERT_EQ(before.substr(0, 21), L"object.item.audioItem");
    HRESULT hr = E_FAIL;
    host->Run([&] { hr = CorrectPlayedClass(track.Get(), false); });
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(itemClass(), before);
    host->Run([&] { hr = CorrectPlayedClass(track.Get(), true); });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(itemClass(), L"object.item.videoItem");
}

} // namespace
