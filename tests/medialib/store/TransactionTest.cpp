// Transactions of a store, their guard, and the publishing of update ids.
#include "common/sqlite/TransactionGuard.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/SharedBlock.h"
#include "medialib/store/StoreObjectNames.h"

#include "medialib/store/StoreTestHelpers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <vector>

using namespace store_test;

namespace {

// Each test gets a new library, a store with a busy timeout of 200 ms, so that a blocked write
// fails soon, and its own mapping of the shared block to see what the store publishes there.
class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OpenStore(folder, &store, false, 200), S_OK);
        bool isNew = true;
        // The store has to be open first. The mapping must then find an existing block, which
        // shows that the test and the store look at the same one. The flag starts as true so that
        // a call that leaves it untouched fails the check.
        ASSERT_EQ(block.Open(MakeSqlSharedMemoryName(folder.Library()), &isNew), S_OK);
        ASSERT_FALSE(isNew);
    }
    std::string LibraryPath() const { return folder.File("MediaLibrary.db"); }
    std::vector<unsigned char> BlockBytes() const
    {
        // Copies the whole block, so that comparing two snapshots notices a change in any field.
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.Get());
        return {bytes, bytes + sizeof(SharedBlock)};
    }

    // Members are destroyed in reverse order: the mapping and the store go before the folder that
    // holds their files.
    TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    SharedBlockMapping block;
};

TEST_F(TransactionTest, TheFlagAllowsOneTransactionAtATime)
{
    EXPECT_EQ(store->CanBeginTransaction(), TRUE);
    // Without an open transaction there is nothing to end, and both calls say so.
    EXPECT_EQ(store->CommitTransaction(), E_UNEXPECTED);
    EXPECT_EQ(store->RollbackTransaction(), E_UNEXPECTED);
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    EXPECT_EQ(store->CanBeginTransaction(), FALSE);
    // The refused second begin leaves the first transaction open, as the commit after it shows.
    EXPECT_EQ(store->BeginTransaction(), E_UNEXPECTED);
    EXPECT_EQ(store->CommitTransaction(), S_OK);
    EXPECT_EQ(store->CanBeginTransaction(), TRUE);
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    EXPECT_EQ(store->RollbackTransaction(), S_OK);
    EXPECT_EQ(store->CanBeginTransaction(), TRUE);

    // A store that was created but not opened cannot begin a transaction either.
    std::unique_ptr<MediaStore> closed;
    ASSERT_EQ(MediaStore::Create(&closed), S_OK);
    EXPECT_EQ(closed->CanBeginTransaction(), FALSE);
}

TEST_F(TransactionTest, GuardsJoinAnOpenTransactionAndRollBackUnlessCommitted)
{
    {
        TransactionGuard outer(store.get());
        ASSERT_EQ(outer.Begin(), S_OK);
        // A guard begins once. A second Begin on the same guard fails, unlike one on another guard
        // of the same store.
        EXPECT_EQ(outer.Begin(), E_FAIL);
        {
            TransactionGuard inner(store.get());
            // The store itself would refuse a second begin, but the inner guard joins the open
            // transaction. Its Commit therefore ends nothing, and a Rollback after that Commit
            // does not undo the write of row 100.
            EXPECT_EQ(inner.Begin(), S_OK);
            ASSERT_EQ(store->SetFilePropInt64(100, 1), S_OK);
            EXPECT_EQ(inner.Commit(), S_OK);
            EXPECT_EQ(inner.Rollback(), S_OK);
        }
        // Still inside the outer transaction, which alone decides about rows 100 and 101.
        EXPECT_EQ(store->CanBeginTransaction(), FALSE);
        ASSERT_EQ(store->SetFilePropInt64(101, 1), S_OK);
        EXPECT_EQ(outer.Commit(), S_OK);
        EXPECT_EQ(store->CanBeginTransaction(), TRUE);
    }
    {
        // Leaving the scope without Commit rolls back, so row 102 is missing from the list read
        // below.
        TransactionGuard abandoned(store.get());
        ASSERT_EQ(abandoned.Begin(), S_OK);
        ASSERT_EQ(store->SetFilePropInt64(102, 1), S_OK);
    }
    EXPECT_EQ(store->CanBeginTransaction(), TRUE);
    LibraryDatabase db(LibraryPath());
    EXPECT_EQ(db.Integers("select Id from FileProp where Id >= 100 order by Id"),
              (std::vector<std::int64_t>{100, 101}));

    // A guard without a store has nothing to do and reports success.
    TransactionGuard without(nullptr);
    EXPECT_EQ(without.Begin(), S_OK);
    EXPECT_EQ(without.Commit(), S_OK);
}

// A write that joined a longer transaction (the scanner's batch of files) and failed
// halfway marks that transaction, so its owner rolls back rather than keep half a write.
TEST_F(TransactionTest, AJoinedGuardEndingWithoutItsCommitMarksTheOpenTransaction)
{
    {
        TransactionGuard batch(store.get());
        ASSERT_EQ(batch.Begin(), S_OK);
        {
            // A joined guard that commits leaves no mark, so the mark checked further down can
            // only come from the second one.
            TransactionGuard committed(store.get());
            ASSERT_EQ(committed.Begin(), S_OK);
            ASSERT_EQ(committed.Commit(), S_OK);
        }
        EXPECT_FALSE(store->HasFailedWriteInTransaction());
        {
            // Ends without Commit. As it only joined, it cannot roll back by itself and leaves a
            // mark for the owner.
            TransactionGuard failed(store.get());
            ASSERT_EQ(failed.Begin(), S_OK);
        }
        EXPECT_TRUE(store->HasFailedWriteInTransaction());
    }
    // The mark goes away with the batch's transaction, which its guard rolled back, and the next
    // transaction starts without it.
    EXPECT_FALSE(store->HasFailedWriteInTransaction());
    TransactionGuard next(store.get());
    ASSERT_EQ(next.Begin(), S_OK);
    EXPECT_FALSE(store->HasFailedWriteInTransaction());
    EXPECT_EQ(next.Commit(), S_OK);
}

TEST_F(TransactionTest, AReaderDoesNotHoldUpACommitAndKeepsWhatItBeganWith)
{
    LibraryDatabase reader(LibraryPath());
    ASSERT_EQ(reader.Exec("begin"), SQLITE_OK);
    // A plain "begin" takes no snapshot yet. This first read fixes what the reader sees until its
    // own commit.
    ASSERT_EQ(reader.Integer("select count(*) from FileProp where Id = 100"), 0);

    ASSERT_EQ(store->BeginTransaction(), S_OK);
    ASSERT_EQ(store->SetFilePropInt64(100, 1), S_OK);
    // The commit succeeds although the reader's transaction is still open, and the reader goes on
    // counting 0 until it ends that transaction.
    EXPECT_EQ(store->CommitTransaction(), S_OK);
    EXPECT_EQ(store->CanBeginTransaction(), TRUE);
    EXPECT_EQ(reader.Integer("select count(*) from FileProp where Id = 100"), 0);
    ASSERT_EQ(reader.Exec("commit"), SQLITE_OK);
    EXPECT_EQ(reader.Integer("select count(*) from FileProp where Id = 100"), 1);
}

TEST_F(TransactionTest, ACommitWithoutUpdatesLeavesTheBlockAlone)
{
    // Opening the library has already written to the block, so the snapshot is taken after that
    // and just before the transaction.
    const auto before = BlockBytes();
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    ASSERT_EQ(store->SetFilePropInt64(100, 1), S_OK);
    ASSERT_EQ(store->CommitTransaction(), S_OK);
    EXPECT_EQ(BlockBytes(), before);
}

TEST_F(TransactionTest, UpdatesArePublishedOncePerObjectWithTheLaterId)
{
    const SharedBlock* shared = block.Get();
    const std::uint32_t counter = shared->changeCounter;
    const std::uint32_t position = shared->ringPosition;
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    // Three calls for two objects: object 5 keeps its first place but takes the later id, so the
    // ring receives (5, 2) and then (6, 1). The position moves by 2, while the change counter
    // rises by 1 for the whole commit.
    store->AddPendingUpdate(5, 1);
    store->AddPendingUpdate(6, 1);
    store->AddPendingUpdate(5, 2);
    ASSERT_EQ(store->CommitTransaction(), S_OK);

    EXPECT_EQ(shared->changeCounter, counter + 1);
    EXPECT_EQ(shared->ringPosition, position + 2);
    EXPECT_EQ(shared->ring[position].objectId, 5);
    EXPECT_EQ(shared->ring[position].updateId, 2u);
    EXPECT_EQ(shared->ring[position + 1].objectId, 6);
    EXPECT_EQ(shared->ring[position + 1].updateId, 1u);

    // A rolled-back transaction publishes nothing, and the next one starts afresh.
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    // This update is dropped by the rollback. The empty commit that follows must not bring it
    // back, so both counters stay where the first commit left them.
    store->AddPendingUpdate(7, 1);
    ASSERT_EQ(store->RollbackTransaction(), S_OK);
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    ASSERT_EQ(store->CommitTransaction(), S_OK);
    EXPECT_EQ(shared->changeCounter, counter + 1);
    EXPECT_EQ(shared->ringPosition, position + 2);
}

TEST_F(TransactionTest, TheRingWrapsAround)
{
    const SharedBlock* shared = block.Get();
    // Opening a new library published the update ids of its predefined containers.
    ASSERT_EQ(store->AccessSharedBlock([](SharedBlock& writable) { writable.ringPosition = 0; }), S_OK);
    const std::uint32_t counter = shared->changeCounter;
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    // The ring has 16384 slots. From position 0, ids 0 to 16383 fill it once and ids 16384 to
    // 16389 overwrite slots 0 to 5, which leaves the stored position at 16390 - 16384 = 6.
    for (std::int64_t id = 0; id < 16390; ++id)
        store->AddPendingUpdate(id, static_cast<DWORD>(id + 1));
    ASSERT_EQ(store->CommitTransaction(), S_OK);

    EXPECT_EQ(shared->ringPosition, 6u);
    EXPECT_EQ(shared->changeCounter, counter + 1);
    for (std::uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(shared->ring[i].objectId, 16384 + i);
        EXPECT_EQ(shared->ring[i].updateId, 16385 + i);
    }
    // Slot 6 is the first one not overwritten and still holds object 6 from the first round.
    EXPECT_EQ(shared->ring[6].objectId, 6);
    EXPECT_EQ(shared->reserved, 0u);
}

TEST_F(TransactionTest, AFailedFilePropWriteIsReportedAndRollsBack)
{
    LibraryDatabase db(LibraryPath());
    // The trigger refuses updates but not inserts: changing the existing row 2 fails, while adding
    // row 100 still works.
    ASSERT_EQ(
        db.Exec("create trigger RefuseFileProp before update on FileProp begin select raise(abort, 'refused'); end"),
        SQLITE_OK);
    const std::int64_t counter = db.Integer("select Value from FileProp where Id = 2");

    // The low half 0x13 is 19, SQLITE_CONSTRAINT, which is what raise(abort) yields. A failed
    // write outside a transaction must not leave one open.
    EXPECT_EQ(store->SetFilePropInt64(2, counter + 100), MakeHResult(0x88890013));
    EXPECT_EQ(store->CanBeginTransaction(), TRUE);
    {
        TransactionGuard guard(store.get());
        ASSERT_EQ(guard.Begin(), S_OK);
        // This write succeeds by itself and is lost only because the guard ends without Commit
        // after the next one fails.
        ASSERT_EQ(store->SetFilePropInt64(100, 1), S_OK);
        EXPECT_EQ(store->SetFilePropInt64(2, counter + 100), MakeHResult(0x88890013));
    }
    EXPECT_EQ(db.Integer("select count(*) from FileProp where Id = 100"), 0);
    EXPECT_EQ(db.Integer("select Value from FileProp where Id = 2"), counter);

    // A transaction that took ids cannot commit while the counters cannot be written.
    std::int64_t id = -1;
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    ASSERT_EQ(store->AllocateId(IdCounter::Object, &id), S_OK);
    // Committing writes the counters to FileProp, which the trigger refuses. The transaction stays
    // open after the failed commit, so the rollback still finds it and returns S_OK.
    EXPECT_EQ(store->CommitTransaction(), MakeHResult(0x88890013));
    EXPECT_EQ(store->RollbackTransaction(), S_OK);
}

TEST_F(TransactionTest, CommittedIdsLieBelowThePersistedCounters)
{
    std::int64_t first = -1;
    std::int64_t second = -1;
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    ASSERT_EQ(store->AllocateId(IdCounter::Value, &first), S_OK);
    ASSERT_EQ(store->AllocateId(IdCounter::Value, &second), S_OK);
    ASSERT_EQ(store->CommitTransaction(), S_OK);
    EXPECT_EQ(second, first + 1);
    // The counter holds the next free id, one above the last one given out, and the commit stores
    // the same number in row 4 of FileProp.
    EXPECT_EQ(block.Get()->nextId[static_cast<int>(IdCounter::Value)], second + 1);
    EXPECT_EQ(LibraryDatabase(LibraryPath()).Integer("select Value from FileProp where Id = 4"), second + 1);

    // An id taken outside a transaction has no commit to store its counter, so the flush does it.
    ASSERT_EQ(store->AllocateId(IdCounter::SubPath, &first), S_OK);
    ASSERT_EQ(store->FlushSharedCounters(), S_OK);
    EXPECT_EQ(LibraryDatabase(LibraryPath()).Integer("select Value from FileProp where Id = 7"), first + 1);
}

}
