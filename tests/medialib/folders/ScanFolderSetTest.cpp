#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "medialib/store/StoreTestHelpers.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/folders/ScanFolderSet.h"

namespace {

MediaScanRecord Folder(const std::wstring& path)
{
    MediaScanRecord record;
    record.Path = path;
    record.AutoType = 2;
    record.Dir = 1;
    return record;
}

// A second process that adds a scan folder when told to. It is forked before this
// process opens any database, so it shares no connection with it.
class FolderAdder {
public:
    FolderAdder(const std::wstring& library, const std::wstring& dataFolder)
    {
        int go[2];
        if (::pipe(go) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(go[1]);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1)
                _exit(2);
            RegisterMediaStorePath(0, library, dataFolder, 1033, 5000);
            MediaStore* store = GetMediaStore(0);
            BOOL changed = FALSE;
            if (!store || FAILED(store->SetScanFolder(Folder(L"/t/Added"), FALSE, &changed)) || !changed)
                _exit(3);
            _exit(0);
        }
        ::close(go[0]);
        goFd_ = go[1];
    }
    ~FolderAdder()
    {
        if (goFd_ >= 0)
            ::close(goFd_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }

    // Lets the child add its folder and answers its exit code.
    int Run()
    {
        const char byte = 1;
        if (::write(goFd_, &byte, 1) != 1)
            return -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int goFd_ = -1;
};

TEST(ScanFolderSetTest, ReloadsWhenTheScanFolderCounterMoves)
{
    store_test::TemporaryFolder folder;
    FolderAdder adder(folder.Library(), folder.DataFolder());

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

    ASSERT_EQ(adder.Run(), 0);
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
