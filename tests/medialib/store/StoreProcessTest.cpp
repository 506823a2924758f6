// One library file opened by several processes at once. The children are fresh
// processes of the child program; they run no assertions and report through their
// exit codes and one-byte signals.
#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/WellKnownIds.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/SharedBlock.h"
#include "medialib/store/StoreObjectNames.h"
#include "medialib/store/StoreResult.h"
#include "platform/text/Utf.h"

#include "medialib/store/StoreTestHelpers.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace store_test;

namespace {

// A fresh process of the store's child program, with a pipe to its stdin and one
// from its stdout.
class ChildProcess : public ChildProgram {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments) : ChildProgram(LUMARO_STORE_CHILD, arguments) {}
};

// The object ids that a new library uses: the root and the three rows of each
// predefined container.
constexpr std::int64_t kNewLibraryEdges = 1 + 3 * PredefinedContainerCount;

class StoreProcessTest : public ::testing::Test {
protected:
    std::string LibraryPath() const { return folder.File("MediaLibrary.db"); }
    std::int64_t FileProp(int key)
    {
        return LibraryDatabase(LibraryPath()).Integer("select Value from FileProp where Id = " + std::to_string(key));
    }
    // What a finished open leaves: ready, one root with id 0, the well-known rows (that
    // the file is sound, ExpectIntact tells).
    void ExpectReadyLibrary()
    {
        LibraryDatabase db(LibraryPath());
        EXPECT_EQ(db.Integer("select Value from FileProp where Id = 0"), 2);
        EXPECT_EQ(db.Integers("select Id from Edge where ParentId = -1"), std::vector<std::int64_t>{0});
        EXPECT_EQ(db.Integer("select count(*) from EdgeClass where not Id = 0"), PredefinedContainerCount);
        EXPECT_EQ(db.Integer("select count(*) from sqlite_master where type = 'table'"), 16);
        EXPECT_EQ(db.Integer("select count(*) from Uri"), 4);
        EXPECT_EQ(db.Integer("select count(*) from Name"), static_cast<std::int64_t>(WellKnownName::Count));
        EXPECT_EQ(db.Integer("select count(*) from Class where FullName = 'object.container.album.photoAlbum'"), 1);
    }

    // Four processes open the library at one signal and each takes the ids, writing
    // them to its file "ids<n>"; each must exit 0.
    void OpenInFourProcesses(const char* ids)
    {
        std::vector<std::unique_ptr<ChildProcess>> children;
        for (int i = 0; i < 4; ++i) {
            children.push_back(std::make_unique<ChildProcess>(
                std::vector<std::string>{"open-alloc", LibraryPath(), ids, folder.File("ids" + std::to_string(i))}));
            ASSERT_TRUE(children.back()->Started());
        }
        for (auto& child : children)
            child->Signal();
        for (auto& child : children)
            EXPECT_EQ(child->Wait(), 0);
    }

    TemporaryFolder folder;
};

TEST_F(StoreProcessTest, FourProcessesOpenANewFileTogether)
{
    ASSERT_NO_FATAL_FAILURE(OpenInFourProcesses("1000"));
    ExpectReadyLibrary();
    ExpectIntact({LibraryPath()});
    std::array<std::set<std::int64_t>, static_cast<size_t>(IdCounter::Count)> taken;
    size_t total = 0;
    for (int i = 0; i < 4; ++i) {
        std::ifstream ids(folder.File("ids" + std::to_string(i)));
        int counter = 0;
        std::int64_t id = 0;
        while (ids >> counter >> id) {
            ASSERT_LT(counter, static_cast<int>(IdCounter::Count));
            taken[static_cast<size_t>(counter)].insert(id);
            ++total;
        }
    }
    EXPECT_EQ(total, 4u * 1000u * static_cast<size_t>(IdCounter::Count));
    for (const auto& ids : taken)
        EXPECT_EQ(ids.size(), 4000u);
    // Nor do they collide with the rows that the first opener wrote.
    LibraryDatabase db(LibraryPath());
    const std::pair<IdCounter, const char*> tables[] = {
        {IdCounter::Object, "Edge"}, {IdCounter::Name, "Name"}, {IdCounter::Uri, "Uri"}, {IdCounter::Class, "Class"}};
    for (const auto& [counter, table] : tables)
        EXPECT_GT(*taken[static_cast<size_t>(counter)].begin(),
                  db.Integer(std::string("select max(Id) from ") + table));
}

// Every opener of a library made by an earlier version tries to give it today's
// trigger and its title keys: racing opens all succeed and leave one trigger, the new
// one, and one key row per Ancestor row.
TEST_F(StoreProcessTest, FourProcessesOpeningAnEarlierFileUpgradeItTogether)
{
    {
        std::unique_ptr<MediaStore> store;
        ASSERT_EQ(OpenStore(folder, &store), S_OK);
    }
    const std::string triggers = "select sql from sqlite_master where type = 'trigger' and name = 'Edge_Delete'";
    std::vector<std::string> earlier;
    {
        LibraryDatabase db(LibraryPath());
        ASSERT_EQ(InstallEarlierTrigger(db), SQLITE_OK);
        ASSERT_EQ(db.Exec("drop trigger SortKey_AncestorDelete; drop trigger SortKey_Sharing; "
                          "drop trigger SortKey_TextDelete; drop trigger SortKey_TextUpdate; drop table SortKey; "
                          "delete from FileProp where Id = 9"),
                  SQLITE_OK);
        earlier = db.Texts(triggers);
    }
    ASSERT_NO_FATAL_FAILURE(OpenInFourProcesses("10"));
    ExpectReadyLibrary();
    ExpectIntact({LibraryPath()});
    LibraryDatabase db(LibraryPath());
    const auto upgraded = db.Texts(triggers);
    ASSERT_EQ(upgraded.size(), 1u);
    EXPECT_NE(upgraded, earlier);
    EXPECT_EQ(db.Integer("select count(*) from SortKey"), db.Integer("select count(*) from Ancestor"));
    EXPECT_GT(db.Integer("select count(*) from SortKey where Value is not null"), 0);
}

TEST_F(StoreProcessTest, AKilledMutexHolderLeavesTheMutexUsable)
{
    ChildProcess holder({"hold-mutex", LibraryPath()});
    ASSERT_TRUE(holder.AwaitSignal());
    holder.Kill();
    EXPECT_EQ(holder.Wait(), 128 + SIGKILL);

    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<MediaStore> store;
    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    std::int64_t id = -1;
    EXPECT_EQ(store->AllocateId(IdCounter::Object, &id), S_OK);
    EXPECT_EQ(id, kNewLibraryEdges);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST_F(StoreProcessTest, AnOpenKilledHalfwayIsFinishedByTheNextOpen)
{
    // A copy of each finished file, all checked by one run of the checker at the end.
    std::vector<std::string> finished;
    for (int delay = 0; delay <= 50; delay += 5) {
        SCOPED_TRACE("kill after " + std::to_string(delay) + " ms");
        // A killed writer leaves its journal or log beside the file; a new file must not
        // find them.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            std::filesystem::remove(LibraryPath() + suffix);
        {
            ChildProcess opener({"open-signal", LibraryPath()});
            ASSERT_TRUE(opener.AwaitSignal());
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            opener.Kill();
            opener.Wait();
        }
        std::unique_ptr<MediaStore> store;
        ASSERT_EQ(OpenStore(folder, &store), S_OK);
        const WellKnownIds& ids = store->GetWellKnownIds();
        EXPECT_TRUE(std::none_of(std::begin(ids.names), std::end(ids.names), [](auto id) { return id == -1; }));
        EXPECT_TRUE(std::none_of(std::begin(ids.classes), std::end(ids.classes), [](auto id) { return id == -1; }));
        store.reset();
        ExpectReadyLibrary();
        finished.push_back(folder.File("killed-after-" + std::to_string(delay) + "ms.db"));
        std::filesystem::copy_file(LibraryPath(), finished.back());
    }
    ExpectIntact(finished);
}

TEST_F(StoreProcessTest, IdsContinueFromTheFlushedCountersInAFreshProcess)
{
    ChildProcess writer({"open-commit", LibraryPath(), "10"});
    ASSERT_EQ(writer.Wait(), 0);
    EXPECT_EQ(FileProp(2), kNewLibraryEdges + 10);

    std::unique_ptr<MediaStore> store;
    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    std::int64_t id = -1;
    ASSERT_EQ(store->AllocateId(IdCounter::Object, &id), S_OK);
    EXPECT_EQ(id, kNewLibraryEdges + 10);
}

TEST_F(StoreProcessTest, ADeletedFileStartsAgainFromTheRoot)
{
    std::unique_ptr<MediaStore> store;
    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    std::int64_t id = -1;
    ASSERT_EQ(store->FlushSharedCounters(), S_OK);
    ASSERT_EQ(store->AllocateId(IdCounter::Object, &id), S_OK);
    ASSERT_EQ(store->AllocateId(IdCounter::Object, &id), S_OK);
    ASSERT_EQ(store->FlushSharedCounters(), S_OK);
    store.reset();
    std::filesystem::remove(LibraryPath());

    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    store.reset();
    ExpectReadyLibrary();
    ExpectIntact({LibraryPath()});
    EXPECT_EQ(FileProp(2), kNewLibraryEdges);
}

// The file and its companions deleted while another process still holds the library's
// shared block (as a scanner that outlived its program did): the new file starts from
// its root all the same.
TEST_F(StoreProcessTest, AFileDeletedUnderAnotherProcessStartsAgainFromTheRoot)
{
    ChildProcess holder({"open-hold", LibraryPath(), "5"});
    ASSERT_TRUE(holder.AwaitSignal());
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(LibraryPath() + suffix);

    std::unique_ptr<MediaStore> store;
    EXPECT_EQ(OpenStore(folder, &store), S_OK);
    store.reset();
    ExpectReadyLibrary();
    EXPECT_EQ(FileProp(2), kNewLibraryEdges);
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
}

TEST_F(StoreProcessTest, AnotherProcessContinuesAfterUnflushedIds)
{
    ChildProcess holder({"open-hold", LibraryPath(), "5"});
    ASSERT_TRUE(holder.AwaitSignal());
    EXPECT_EQ(FileProp(2), kNewLibraryEdges);

    std::unique_ptr<MediaStore> store;
    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    std::int64_t id = -1;
    ASSERT_EQ(store->AllocateId(IdCounter::Object, &id), S_OK);
    EXPECT_EQ(id, kNewLibraryEdges + 5);
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
}

TEST_F(StoreProcessTest, AHeldMutexTimesOutAndChangesNothing)
{
    // The stores give up after a short wait instead of the production 5000 ms.
    constexpr DWORD kShortWait = 100;
    std::unique_ptr<MediaStore> store;
    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    store->SetMutexWait(kShortWait);
    ChildProcess holder({"hold-mutex", LibraryPath()});
    ASSERT_TRUE(holder.AwaitSignal());

    std::int64_t id = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(store->AllocateId(IdCounter::Object, &id), STORE_E_MUTEX_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kShortWait));
    EXPECT_EQ(id, -1);

    const auto bytes = ReadBytes(LibraryPath());
    const auto names = folder.List();
    std::unique_ptr<MediaStore> second;
    ASSERT_EQ(MediaStore::Create(&second), S_OK);
    second->SetMutexWait(kShortWait);
    EXPECT_EQ(second->Open(folder.Library(), folder.DataFolder(), 1033, 5000, false), STORE_E_MUTEX_TIMEOUT);
    EXPECT_EQ(ReadBytes(LibraryPath()), bytes);
    EXPECT_EQ(folder.List(), names);

    // The commit stands; only the publishing of its update ids is dropped.
    SharedBlockMapping block;
    bool isNew = true;
    ASSERT_EQ(block.Open(MakeSqlSharedMemoryName(folder.Library()), &isNew), S_OK);
    const auto* shared = reinterpret_cast<const unsigned char*>(block.Get());
    const std::vector<unsigned char> before(shared, shared + sizeof(SharedBlock));
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    store->AddPendingUpdate(0, 1);
    EXPECT_EQ(store->CommitTransaction(), S_OK);
    EXPECT_EQ(store->CanBeginTransaction(), TRUE);
    EXPECT_EQ(std::vector<unsigned char>(shared, shared + sizeof(SharedBlock)), before);

    holder.Kill();
    holder.Wait();
    ASSERT_EQ(store->AllocateId(IdCounter::Object, &id), S_OK);
    EXPECT_EQ(id, kNewLibraryEdges);
}

}
