// An import seen from another process: a tracker there collects the parent's new
// update id after the commit and sees the change counter move. The other process is
// this test program started afresh in child mode.
#include "medialib/store/MediaStore.h"
#include "medialib/store/UpdateTracker.h"
#include "platform/text/Utf.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/StoreTestHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern char** environ;

using namespace import_test;
using namespace store_test;

namespace {

constexpr const char* kChildDatabase = "LUMARO_IMPORT_CHILD_DB";

// The child's ends of the two pipes; its standard output carries the test's own report.
constexpr int kChildInput = 3;
constexpr int kChildOutput = 4;

enum ChildExit { ChildDone = 0, ChildOpenFailed = 3, ChildPipeFailed = 4, ChildTrackerFailed = 5, ChildNoMove = 6,
                 ChildWrongChanges = 7 };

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

// A pipe whose ends lie above the child's fixed descriptors and are closed on exec,
// so that only the duplicates made for the child reach it.
bool MakePipe(int ends[2])
{
    int low[2];
    if (pipe(low) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        ends[i] = fcntl(low[i], F_DUPFD_CLOEXEC, 10);
        close(low[i]);
    }
    return ends[0] >= 0 && ends[1] >= 0;
}

// The child: a tracker made before the import, told the expected record afterwards.
int TrackImport(const std::string& database)
{
    std::unique_ptr<MediaStore> store;
    if (FAILED(MediaStore::Create(&store))
        || FAILED(store->Open(Utf8ToWide(database),
                              Utf8ToWide(database.substr(0, database.rfind('/') + 1)), 1033, 5000, false)))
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

    int toChild[2];
    int fromChild[2];
    ASSERT_TRUE(MakePipe(toChild));
    ASSERT_TRUE(MakePipe(fromChild));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], kChildInput);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], kChildOutput);
    const std::string variable = std::string(kChildDatabase) + "=" + folder.File("MediaLibrary.db");
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.push_back(*entry);
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=ImportProcessChild.DISABLED_TracksAnImport";
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    char* arguments[] = {self.data(), filter.data(), alsoDisabled.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, arguments, environment.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);

    char ready = 0;
    ASSERT_EQ(read(fromChild[0], &ready, 1), 1);
    const std::int64_t before = LibraryDatabase(folder.File("MediaLibrary.db"))
                                    .Integer("select UpdateId from Edge where Id = " + std::to_string(parent));
    std::int64_t id = -1;
    ASSERT_EQ(store->ImportDidl(parent, Didl(L"<container><dc:title>New</dc:title></container>").c_str(), nullptr, &id),
              S_OK);
    const std::int64_t expected[2] = {parent, before + 1};
    ASSERT_EQ(write(toChild[1], expected, sizeof(expected)), static_cast<ssize_t>(sizeof(expected)));
    close(toChild[1]);
    close(fromChild[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ChildDone);
}

}
