// The path rules of the live storage view: parents, top-level paths, canonical stub
// paths and the local paths that a text names.
#include "medialib/store/paths/StoragePath.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(StoragePathTest, ParentsAndTopLevelPaths)
{
    test_support::TemporaryFolder fake;
    const std::string root = fake.Path() + "/";
    std::filesystem::create_directories(root + "sys/dev/block/8:1");
    std::filesystem::create_directories(root + "mnt/disk");
    // A mount line in the Linux mountinfo layout. Its device number 8:1 is also the name of the
    // folder created under sys/dev/block, which makes the mount point a drive.
    std::ofstream(root + "mountinfo") << "40 1 8:1 / " << root << "mnt/disk rw - ext4 /dev/sdz1 rw\n";
    SetStorageDriveSources({root + "mountinfo", root + "sys/", root + "labels/"});
    const std::wstring disk = std::filesystem::path(root + "mnt/disk").wstring();

    // The parent "0" is the id of the root object, under which top-level paths are listed. A
    // trailing slash is dropped first, so "/music/a/" belongs to "/music", and a text without a
    // slash counts as top level.
    struct Case {
        std::wstring path;
        std::wstring parent;
        bool top;
    };
    for (const Case& c :
         {Case{L"/", L"0", true}, Case{L"/music", L"/", false}, Case{L"/music/", L"/", false},
          Case{L"/music/a/b.mp3", L"/music/a", false}, Case{L"/music/a/", L"/music", false}, Case{disk, L"0", true},
          Case{disk + L"/", L"0", true}, Case{disk + L"/x.mp3", disk, false}, Case{L"name", L"0", true}}) {
        std::wstring parent;
        BOOL isTop = -1;
        // Starts as -1, which is neither TRUE nor FALSE, so the check proves that the call wrote
        // it.
        BOOL isUnc = -1;
        SplitStorageParent(c.path, &parent, &isTop, &isUnc);
        EXPECT_EQ(parent, c.parent) << testing::PrintToString(c.path);
        EXPECT_EQ(isTop != FALSE, c.top) << testing::PrintToString(c.path);
        EXPECT_EQ(isUnc, FALSE);
    }
    // The drive sources outlive this test, so they are reset before the temporary folder goes. The
    // checks below need no drive: an existing folder is browsable, a file or a missing path is
    // not.
    SetStorageDriveSources({});

    EXPECT_TRUE(IsBrowsableStoragePath(L"/"));
    EXPECT_TRUE(IsBrowsableStoragePath(disk));
    EXPECT_FALSE(IsBrowsableStoragePath(std::filesystem::path(root + "mountinfo").wstring()));
    EXPECT_FALSE(IsBrowsableStoragePath(disk + L"/missing"));
    // The space between path and label stays even when there is no label.
    EXPECT_EQ(StorageVolumeDisplayName(L"/media/usb", L""), L"/media/usb ");
}

TEST(StoragePathTest, LocalPathsOfTexts)
{
    struct Case {
        std::wstring text;
        bool local;
        std::wstring path;
    };
    // The scheme may have any case, the host must be absent or "localhost", and percent codes are
    // decoded: "a%20b" becomes "a b". Refused texts leave the output empty.
    for (const Case& c : {Case{L"/m/song.mp3", true, L"/m/song.mp3"}, Case{L"file:///m/a%20b.mp3", true, L"/m/a b.mp3"},
                          Case{L"FILE://localhost/m/x.mp3", true, L"/m/x.mp3"}, Case{L"file://host/x.mp3", false, L""},
                          Case{L"http://h/x.mp3", false, L""}, Case{L"m/x.mp3", false, L""}}) {
        std::wstring path;
        EXPECT_EQ(LocalPathOfText(c.text, &path), c.local) << testing::PrintToString(c.text);
        EXPECT_EQ(path, c.path) << testing::PrintToString(c.text);
    }
}

}
