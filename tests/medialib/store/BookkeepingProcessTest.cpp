// The update tracker and the scan-folder counter seen from another process. Each child
// is forked before this process opens the library, opens its own store, runs no
// assertions and reports through its exit code.
#include "common/sqlite/TransactionGuard.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/UpdateTracker.h"

#include "medialib/store/StoreTestHelpers.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

using namespace store_test;

namespace {

// Publishes one record per id in one committed transaction.
bool Publish(MediaStore& store, std::int64_t firstId, int count, DWORD updateId)
{
    // Without a transaction nothing is added. The ids are consecutive from firstId, so a reader
    // can check a batch by its first and last id.
    if (FAILED(store.BeginTransaction()))
        return false;
    for (int i = 0; i < count; ++i)
        store.AddPendingUpdate(firstId + i, updateId);
    return SUCCEEDED(store.CommitTransaction());
}

// Far above the ids of the first batch, which start at 1 and stay below 16381, so the two batches
// cannot be confused.
constexpr std::int64_t kFirstLateId = 1000000;

// The writer brings the ring to 16380, the tracker is made, and ten more records follow. They end
// at position 6, since 16380 + 10 = 16390 and 16390 - 16384 = 6. The tracker must return those ten
// and nothing from before it was made.
TEST(BookkeepingProcessTest, TrackerCollectsAcrossTheWrap)
{
    TemporaryFolder folder;
    SignalPipe ringMoved;
    SignalPipe trackerMade;
    SignalPipe published;
    SignalPipe finished;
    // Each failure has its own exit code, so the final check tells which step of the child went
    // wrong.
    const pid_t writer = StartChild([&] {
        std::unique_ptr<MediaStore> store;
        if (FAILED(OpenStore(folder, &store)))
            return 10;
        std::uint32_t position = 0;
        store->AccessSharedBlock([&](SharedBlock& block) { position = block.ringPosition; });
        // Opening the store may already have moved the ring, so only the remaining distance is
        // published. A position past 16380 would make the count negative and is refused.
        if (position > 16380 || !Publish(*store, 1, static_cast<int>(16380 - position), 1))
            return 11;
        ringMoved.Signal();
        if (!trackerMade.Await())
            return 12;
        if (!Publish(*store, kFirstLateId, 10, 7))
            return 13;
        published.Signal();
        // The block must outlive the reader's last look.
        return finished.Await() ? 0 : 14;
    });

    ASSERT_TRUE(ringMoved.Await());
    std::unique_ptr<MediaStore> store;
    ASSERT_TRUE(SUCCEEDED(OpenStore(folder, &store)));
    std::unique_ptr<UpdateTracker> tracker;
    // Made between the two batches: the signals keep the writer from publishing the second one
    // until the tracker has its starting point.
    ASSERT_EQ(store->CreateUpdateTracker(&tracker), S_OK);
    trackerMade.Signal();
    ASSERT_TRUE(published.Await());

    BOOL moved = FALSE;
    EXPECT_EQ(tracker->HasRingMoved(&moved), S_OK);
    EXPECT_TRUE(moved);
    EXPECT_EQ(tracker->CollectChanges(), S_OK);
    std::vector<ContainerUpdate> records;
    EXPECT_EQ(tracker->TakeChanges(&records), S_OK);
    // The set drops duplicates and sorts. Ten records, ten distinct ids and the right first and
    // last id together prove a complete run without gaps.
    std::set<std::int64_t> ids;
    for (const auto& record : records) {
        ids.insert(record.containerId);
        EXPECT_EQ(record.updateId, 7u);
    }
    EXPECT_EQ(records.size(), 10u);
    EXPECT_EQ(ids.size(), 10u);
    EXPECT_EQ(*ids.begin(), kFirstLateId);
    EXPECT_EQ(*ids.rbegin(), kFirstLateId + 9);
    store->AccessSharedBlock([](SharedBlock& block) { EXPECT_EQ(block.ringPosition, 6u); });

    EXPECT_EQ(tracker->HasChangeCounterMoved(&moved), S_OK);
    EXPECT_TRUE(moved);
    DWORD counter = 0;
    // Reading the counter also resets what the tracker compares with, so the same question is
    // answered with no afterwards.
    EXPECT_EQ(tracker->ReadChangeCounter(&counter), S_OK);
    EXPECT_EQ(tracker->HasChangeCounterMoved(&moved), S_OK);
    EXPECT_FALSE(moved);

    // Has to come before the wait, because the child does not exit until it gets this signal.
    finished.Signal();
    EXPECT_EQ(WaitChild(writer), 0);
}

// A reader polls the counter while another process adds folders. Whenever the counter has moved,
// the rows behind that move must already be visible.
TEST(BookkeepingProcessTest, ScanFolderCounterFollowsTheRows)
{
    constexpr int kChanges = 16;
    TemporaryFolder folder;
    SignalPipe opened;
    SignalPipe start;
    const pid_t writer = StartChild([&] {
        std::unique_ptr<MediaStore> store;
        if (FAILED(OpenStore(folder, &store)))
            return 10;
        opened.Signal();
        if (!start.Await())
            return 11;
        for (int i = 0; i < kChanges; ++i) {
            // The path differs at every step, from /s/100 to /s/115, so each call adds a new row
            // and must report a change.
            const MediaScanRecord record{L"/s/" + std::to_wstring(100 + i), 0, 0, L"", L"", 1, L""};
            BOOL changed = FALSE;
            // Every other change joins an outer transaction that commits a little later.
            const bool outer = i % 2 == 1;
            if (outer && FAILED(store->BeginTransaction()))
                return 12;
            if (FAILED(store->SetScanFolder(record, FALSE, &changed)) || !changed)
                return 13;
            if (outer) {
                // Keeps the outer transaction open long enough for the reader to poll in between;
                // a counter raised before the commit would show up here.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                if (FAILED(store->CommitTransaction()))
                    return 14;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    });

    ASSERT_TRUE(opened.Await());
    std::unique_ptr<MediaStore> store;
    ASSERT_TRUE(SUCCEEDED(OpenStore(folder, &store)));
    DWORD first = 0;
    ASSERT_EQ(store->GetScanFolderCounter(&first), S_OK);
    start.Signal();
    DWORD seen = first;
    // Ends the loop if the writer stops early, so the test fails at the count below instead of
    // spinning forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen - first < kChanges && std::chrono::steady_clock::now() < deadline) {
        DWORD counter = 0;
        ASSERT_EQ(store->GetScanFolderCounter(&counter), S_OK);
        if (counter == seen)
            continue;
        std::vector<MediaScanRecord> folders;
        DWORD listed = 0;
        ASSERT_EQ(store->ReadScanFolders(TRUE, &folders, &listed), S_OK);
        // The list can hold more rows than the counter has moved, but not fewer. After two
        // changes, for example, listed - first is 2 and at least two folders must be there.
        ASSERT_GE(folders.size(), listed - first) << "the counter moved before its row was committed";
        // Takes the value polled before the listing, so a change that came in between is noticed
        // on the next round.
        seen = counter;
    }
    EXPECT_EQ(seen - first, static_cast<DWORD>(kChanges));
    EXPECT_EQ(WaitChild(writer), 0);
}

}
