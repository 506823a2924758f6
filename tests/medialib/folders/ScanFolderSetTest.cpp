#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "medialib/folders/ScanFolderSet.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/StoreTestHelpers.h"
#include "support/ChildProcess.h"

namespace {

MediaScanRecord Folder(const std::wstring& path)
{
    MediaScanRecord record;
    record.Path = path;
    record.AutoType = 2;
    record.Dir = 1;
    return record;
}

TEST(ScanFolderSetTest, ReloadsWhenTheScanFolderCounterMoves)
{
    store_test::TemporaryFolder folder;
    // A second process adds a scan folder when told to. It is forked before this
    // process opens any database, so it shares no connection with it.
    SignalPipe addFolder;
    const pid_t adder = StartChild([&] {
        if (!addFolder.Await())
            return ChildTimedOut;
        RegisterMediaStorePath(0, folder.Library(), folder.DataFolder(), 1033, 5000);
        MediaStore* store = GetMediaStore(0);
        BOOL changed = FALSE;
        if (!store || FAILED(store->SetScanFolder(Folder(L"/t/Added"), FALSE, &changed)) || !changed)
            return ChildFailed;
        return ChildOk;
    });

    // Without a store on the thread nothing is read.
    ScanFolderSet set;
    EXPECT_EQ(set.ReloadIfChanged(true), 0);
    MediaScanRecord record;
    EXPECT_EQ(ReadMediaScanEntry(L"/t/Music", &record), 0);

    RegisterMediaStorePath(0, folder.Library(), folder.DataFolder(), 1033, 5000);
    MediaStore* store = GetMediaStore(0);
    ASSERT_NE(store, nullptr);
    BOOL changed = FALSE;
    ASSERT_EQ(store->SetScanFolder(Folder(L"/t/Music"), FALSE, &changed), S_OK);

    EXPECT_EQ(set.ReloadIfChanged(false), 1);
    ASSERT_EQ(set.Folders().size(), 1u);
    EXPECT_EQ(set.Folders()[0].Path, L"/t/Music");
    EXPECT_EQ(set.ReloadIfChanged(false), 0);
    EXPECT_EQ(set.ReloadIfChanged(true), 1);

    addFolder.Signal();
    ASSERT_EQ(WaitChild(adder), ChildOk);
    EXPECT_EQ(set.ReloadIfChanged(false), 1);
    ASSERT_EQ(set.Folders().size(), 2u);
    EXPECT_EQ(set.Folders()[0].Path, L"/t/Added");
    EXPECT_EQ(set.ReloadIfChanged(false), 0);

    // The pass-throughs reach the same store.
    ASSERT_EQ(ReadMediaScanEntry(L"/t/Music", &record), 1);
    EXPECT_EQ(record.AutoType, 2);
    EXPECT_EQ(ReadMediaScanEntry(L"/t/music", &record), 0);
    UpdateMediaScan(L"/t/Music");
    EXPECT_EQ(set.ReloadIfChanged(false), 1);
    ASSERT_EQ(set.Folders().size(), 1u);
    EXPECT_EQ(set.Folders()[0].Path, L"/t/Added");
    ResetMediaScanTypes();
    EXPECT_EQ(set.ReloadIfChanged(false), 1);
    EXPECT_TRUE(set.Folders().empty());

    // Another thread has no store until it asks for one.
    std::thread([] {
        ScanFolderSet other;
        EXPECT_EQ(other.ReloadIfChanged(true), 0);
        ResetMediaScanTypes();
        UpdateMediaScan(L"/t/Added");
    }).join();
}

} // namespace
