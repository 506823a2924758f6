// An import seen from another process: a tracker there collects the parent's new
// update id after the commit and sees the change counter move. The other process is
// this test program started afresh in child mode.
#include "medialib/store/MediaStore.h"
#include "medialib/store/UpdateTracker.h"
#include "platform/text/Utf.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/StoreTestHelpers.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace import_test;
using namespace store_test;

namespace {

constexpr const char* kChildDatabase = "LUMARO_IMPORT_CHILD_DB";

// The child's ends of the two pipes; its standard output carries the test's own report.
constexpr int kChildInput = 3;
constexpr int kChildOutput = 4;

enum ChildExit {
    ChildDone = 0,
    ChildOpenFailed = 3,
    ChildPipeFailed = 4,
    ChildTrackerFailed = 5,
    ChildNoMove = 6,
    ChildWrongChanges = 7
};

bool ReadAll(int fd, void* buffer, size_t size)
{
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = read(fd, bytes, size);
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// The child: a tracker made before the import, told the expected record afterwards.
int TrackImport(const std::string& database)
{
    std::unique_ptr<MediaStore> store;
    if (FAILED(MediaStore::Create(&store))
        || FAILED(store->Open(Utf8ToWide(database), Utf8ToWide(database.substr(0, database.rfind('/') + 1)), 1033, 5000,
                              false)))
        return ChildOpenFailed;
    std::unique_ptr<UpdateTracker> tracker;
    if (FAILED(store->CreateUpdateTracker(&tracker)))
        return ChildTrackerFailed;
    const char ready = 'R';
    std::int64_t expected[2] = {};
    if (write(kChildOutput, &ready, 1) != 1 || !ReadAll(kChildInput, expected, sizeof(expected)))
        return ChildPipeFailed;
    BOOL moved = FALSE;
    if (FAILED(tracker->HasChangeCounterMoved(&moved)) || !moved)
        return ChildNoMove;
    std::vector<ContainerUpdate> changes;
    if (FAILED(tracker->CollectChanges()) || FAILED(tracker->TakeChanges(&changes)))
        return ChildTrackerFailed;
    if (changes.size() != 1 || changes[0].containerId != expected[0]
        || changes[0].updateId != static_cast<DWORD>(expected[1]))
        return ChildWrongChanges;
    return ChildDone;
}

// Runs only as the child that ImportProcessTest starts; disabled so the suite never runs it itself.
TEST(ImportProcessChild, DISABLED_TracksAnImport)
{
    const char* database = std::getenv(kChildDatabase);
    if (database == nullptr)
        GTEST_SKIP() << "runs only as the child of ImportProcessTest";
    _exit(TrackImport(database));
}

TEST(ImportProcessTest, AnotherProcessSeesTheNewUpdateId)
{
    TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    const std::int64_t parent = store->GetPredefinedContainerId(PredefinedAllMedia);

    const std::vector<std::string> arguments{"--gtest_filter=ImportProcessChild.DISABLED_TracksAnImport",
                                             "--gtest_also_run_disabled_tests"};
    const std::string databaseVariable = std::string(kChildDatabase) + "=" + folder.File("MediaLibrary.db");
    ChildProgram child("/proc/self/exe", arguments, {databaseVariable}, kChildInput, kChildOutput);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.AwaitSignal());
    const std::int64_t before = LibraryDatabase(folder.File("MediaLibrary.db"))
                                    .Integer("select UpdateId from Edge where Id = " + std::to_string(parent));
    std::int64_t id = -1;
    ASSERT_EQ(store->ImportDidl(parent, Didl(L"<container><dc:title>New</dc:title></container>").c_str(), nullptr, &id),
              S_OK);
    const std::int64_t expected[2] = {parent, before + 1};
    ASSERT_TRUE(child.Send(expected, sizeof(expected)));
    child.CloseInput();
    EXPECT_EQ(child.Wait(), ChildDone);
}

}
