// Edits in one process seen by another: the scan-folder counter after a moved scan
// folder, and the update id of the container that lost a destroyed object.
#include "medialib/store/MediaStore.h"
#include "medialib/store/UpdateTracker.h"

#include "medialib/store/LookupTestHelpers.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lookup_test;

namespace {

class LookupProcessTest : public LibraryTest {
protected:
    // Runs the edit in a forked child with a store of its own; the child's exit code
    // is 0 when the edit succeeded.
    int RunInChild(const std::function<HRESULT(MediaStore&)>& edit)
    {
        return RunChild([&] {
            std::unique_ptr<MediaStore> own;
            if (FAILED(store_test::OpenStore(folder, &own)))
                return 1;
            return edit(*own) == S_OK ? 0 : 2;
        });
    }
};

TEST_F(LookupProcessTest, AMovedScanFolderIsSeenThroughTheCounter)
{
    MediaScanRecord record;
    record.Path = L"/music/A";
    record.Dir = 1;
    BOOL changed = FALSE;
    ASSERT_EQ(store->SetScanFolder(record, FALSE, &changed), S_OK);
    DWORD before = 0;
    ASSERT_EQ(store->GetScanFolderCounter(&before), S_OK);

    ASSERT_EQ(RunInChild([](MediaStore& own) { return own.RenameScanPath(L"/music/A", L"/music/B"); }), 0);
    DWORD after = 0;
    ASSERT_EQ(store->GetScanFolderCounter(&after), S_OK);
    EXPECT_NE(after, before);
    std::vector<MediaScanRecord> folders;
    DWORD counter = 0;
    ASSERT_EQ(store->ReadScanFolders(TRUE, &folders, &counter), S_OK);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].Path, L"/music/B");
    EXPECT_EQ(counter, after);
}

TEST_F(LookupProcessTest, ADestroyedObjectsContainerReachesAnotherProcessesTracker)
{
    const std::int64_t music = Folder(allMedia, L"/music");
    const std::int64_t track = Item(music, L"/music/1.mp3");
    std::unique_ptr<UpdateTracker> tracker;
    ASSERT_EQ(store->CreateUpdateTracker(&tracker), S_OK);

    ASSERT_EQ(RunInChild([track](MediaStore& own) { return own.DestroyObject(&track, L"", FALSE, nullptr); }), 0);
    BOOL moved = FALSE;
    ASSERT_EQ(tracker->HasRingMoved(&moved), S_OK);
    EXPECT_TRUE(moved);
    ASSERT_EQ(tracker->CollectChanges(), S_OK);
    std::vector<ContainerUpdate> changes;
    ASSERT_EQ(tracker->TakeChanges(&changes), S_OK);
    const std::int64_t stored = UpdateIdOf(music);
    bool found = false;
    for (const ContainerUpdate& change : changes) {
        if (change.containerId == music) {
            found = true;
            EXPECT_EQ(change.updateId, static_cast<DWORD>(stored));
        }
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(Exists(track));
}

}
