// The play queue on a real temporary playlist of the fixture library: the play order
// that follows the list's edits, shuffle from a seeded generator, the current position
// the list is told about; then the player's queue calls, with the WM_APP+12 posts taken
// from a window of the test as the frame's window.
#include "Lumaro/player/PlayQueue.h"
#include "Lumaro/library/usage/UsageTestHelpers.h"
#include "Lumaro/player/PlayerEvents.h"
#include "PlayerTestHelpers.h"
#include "common/RandomNumbers.h"
#include "platform/com/ComObject.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

using namespace player_test;

namespace {

class RecordingQueueHost final : public PlayQueueHost {
public:
    bool IsShuffleOn() override { return shuffle; }
    void StopForQueue() override { calls.push_back(L"stop"); }
    void PostPlayPosition(LONG position) override { calls.push_back(L"post " + std::to_wstring(position)); }
    void FireQueueEvent(const wchar_t* name) override { calls.push_back(name); }

    bool shuffle = false;
    std::vector<std::wstring> calls;
};

// The player's item-data face as the queue sees it: every edit goes to the queue.
class QueueEdits final : public ComObject<IItemData> {
public:
    HRESULT ItemRemoved(LONG index) override
    {
        return Run([&] { queue->Removed(index); });
    }
    HRESULT ItemInserted(LONG index) override
    {
        return Run([&] { queue->Inserted(index); });
    }
    HRESULT ItemChanged(LONG) override { return S_OK; }
    HRESULT ItemMovedUp(LONG index) override
    {
        return Run([&] { queue->Moved(index, true); });
    }
    HRESULT ItemMovedDown(LONG index) override
    {
        return Run([&] { queue->Moved(index, false); });
    }

    PlayQueue* queue = nullptr;

private:
    template <class Call>
    HRESULT Run(Call call)
    {
        if (queue != nullptr)
            call();
        return S_OK;
    }
};

const wchar_t* const kTracks[] = {L"Snow", L"Bells", L"Frost", L"Wall", L"Gate"};

class PlayQueueTest : public usage_test::UsageTest {
protected:
    void SetUp() override
    {
        usage_test::UsageTest::SetUp();
        edits = MakeComObject<QueueEdits>();
        host->Run([&] {
            queue = std::make_unique<PlayQueue>(queueHost, edits.Get());
            edits->queue = queue.get();
            ASSERT_EQ(host->App()->CreatePlaylist(Bstr(L"").Get(), list.GetAddressOf()), S_OK);
            list->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()));
        });
        for (const wchar_t* title : kTracks) {
            tracks.push_back(host->Item(title));
            ASSERT_TRUE(tracks.back()) << title;
        }
    }

    void TearDown() override
    {
        host->Run([&] {
            edits->queue = nullptr;
            queue.reset();
            source.Reset();
            list.Reset();
            tracks.clear();
        });
    }

    void Add(int count)
    {
        for (int i = 0; i < count; ++i) {
            VARIANT_BOOL added = VARIANT_FALSE;
            EXPECT_EQ(list->AddItem(tracks[i].Get(), &added), S_OK);
            EXPECT_EQ(added, VARIANT_TRUE);
        }
    }

    // The data index the list was told plays.
    LONG NowPlaying()
    {
        LONG index = -3;
        source->GetCurrentIndex(&index);
        return index;
    }

    RecordingQueueHost queueHost;
    ComPtr<QueueEdits> edits;
    std::unique_ptr<PlayQueue> queue;
    ComPtr<ILumaroPlaylist> list;
    ComPtr<IListDataSource> source;
    std::vector<ComPtr<ISearchResultItem>> tracks;
};

TEST_F(PlayQueueTest, TheFirstItemStartsAndLaterItemsOnlyExtendTheQueue)
{
    host->Run([&] {
        queue->Set(list.Get());
        EXPECT_EQ(queueHost.calls, (std::vector<std::wstring>{L"stop", PlayerEvent::kPlaylistChanged}));
        EXPECT_EQ(NowPlaying(), -1);
        queueHost.calls.clear();

        Add(1);
        EXPECT_EQ(queueHost.calls, std::vector<std::wstring>{L"post 0"});
        queue->SetCurrent(0);
        Add(3);
        EXPECT_EQ(queueHost.calls, std::vector<std::wstring>{L"post 0"});
        EXPECT_EQ(queue->Order(), (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(queue->Current(), 0);
        EXPECT_EQ(NowPlaying(), 0);

        // Setting the queue to none stops nothing.
        queueHost.calls.clear();
        queue->Set(nullptr);
        EXPECT_EQ(queueHost.calls, std::vector<std::wstring>{PlayerEvent::kPlaylistChanged});
        EXPECT_EQ(queue->Size(), 0);
    });
}

TEST_F(PlayQueueTest, ShuffleReshufflesWithThePlayingItemFirst)
{
    host->Run([&] {
        Add(5);
        queue->Set(list.Get());
        EXPECT_EQ(queue->Order(), (std::vector<int>{0, 1, 2, 3, 4}));
        queue->SetCurrent(2);

        struct Case {
            unsigned int seed;
            std::vector<int> order;
        };
        const Case cases[] = {{7, {2, 1, 4, 0, 3}}, {1234, {2, 4, 1, 3, 0}}};
        for (const Case& each : cases) {
            SeedRandom15(each.seed);
            queue->Reorder(true);
            EXPECT_EQ(queue->Order(), each.order) << each.seed;
            EXPECT_EQ(queue->Current(), 0);
            EXPECT_EQ(NowPlaying(), 2);
        }
        queue->Reorder(false);
        EXPECT_EQ(queue->Order(), (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(queue->Current(), 2);

        // With shuffle on, a new list and each inserted item take random positions.
        queueHost.shuffle = true;
        SeedRandom15(7);
        queue->Set(list.Get());
        EXPECT_EQ(queue->Order(), (std::vector<int>{0, 3, 1, 4, 2}));
        VARIANT_BOOL added = VARIANT_FALSE;
        EXPECT_EQ(list->AddItem(tracks[0].Get(), &added), S_OK);
        EXPECT_EQ(queue->Order(), (std::vector<int>{0, 3, 1, 5, 4, 2}));
    });
}

TEST_F(PlayQueueTest, RemovalsAndMovesKeepTheCurrentItemCurrent)
{
    host->Run([&] {
        Add(5);
        queue->Set(list.Get());
        queue->SetCurrent(2);
        queueHost.calls.clear();

        // An item after the current one, then one before it.
        EXPECT_EQ(list->RemoveItem(4), S_OK);
        EXPECT_EQ(queue->Current(), 2);
        EXPECT_EQ(list->RemoveItem(0), S_OK);
        EXPECT_EQ(queue->Current(), 1);
        EXPECT_EQ(NowPlaying(), 1);
        EXPECT_TRUE(queueHost.calls.empty());

        // Moving up and down: the playing item stays current where it went.
        EXPECT_EQ(list->MoveItem(1, VARIANT_TRUE), S_OK);
        EXPECT_EQ(queue->Current(), 0);
        EXPECT_EQ(NowPlaying(), 0);
        EXPECT_EQ(list->MoveItem(1, VARIANT_FALSE), S_OK);
        EXPECT_EQ(queue->Current(), 0);
        EXPECT_EQ(list->MoveItem(0, VARIANT_FALSE), S_OK);
        EXPECT_EQ(queue->Current(), 1);

        // Removing the item that plays stops it; the position stays on the next item.
        EXPECT_EQ(list->RemoveItem(1), S_OK);
        EXPECT_EQ(queueHost.calls, std::vector<std::wstring>{L"stop"});
        EXPECT_EQ(queue->Current(), 1);
        EXPECT_EQ(queue->Order(), (std::vector<int>{0, 1}));

        // Indexes the play order does not hold are ignored.
        queue->Removed(7);
        queue->Moved(9, true);
        EXPECT_EQ(queue->Order(), (std::vector<int>{0, 1}));
        EXPECT_EQ(queue->Current(), 1);
    });
}

} // namespace
