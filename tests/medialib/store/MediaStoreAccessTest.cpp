// Registration of store paths and the per-thread store cache.
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/SharedBlock.h"

#include "medialib/store/StoreTestHelpers.h"
#include "support/OpenDescriptors.h"

#include <gtest/gtest.h>

#include <thread>

using namespace store_test;

namespace {

// Each test uses indexes of its own: registrations last for the whole process.
TEST(MediaStoreAccess, AnUnregisteredIndexHasNoStore)
{
    EXPECT_EQ(GetMediaStore(900), nullptr);
    MediaStore* store = reinterpret_cast<MediaStore*>(1);
    EXPECT_EQ(GetMediaStoreByIndex(900, &store), E_FAIL);
    EXPECT_EQ(store, nullptr);
}

TEST(MediaStoreAccess, TheFirstRegistrationWins)
{
    TemporaryFolder first;
    TemporaryFolder second;
    EXPECT_EQ(RegisterMediaStorePath(901, first.Library(), first.DataFolder(), 1033, 5000), 901);
    EXPECT_EQ(RegisterMediaStorePath(901, second.Library(), second.DataFolder(), 1031, 60000), 901);
    MediaStore* store = GetMediaStore(901);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetDatabasePath(), first.Library());
    EXPECT_EQ(store->GetDataFolder(), first.DataFolder());
    EXPECT_EQ(store->GetImageFolder(), first.DataFolder() + L"Images/");
    EXPECT_EQ(store->GetImageCachePath(), first.DataFolder() + L"Thumbnail.db");
    EXPECT_EQ(LibraryDatabase(first.File("MediaLibrary.db")).Integer("select Value from FileProp where Id = 1"), 1033);
    EXPECT_EQ(second.List(), std::vector<std::string>{});
}

TEST(MediaStoreAccess, EachThreadHasItsOwnStoreOverOneBlock)
{
    TemporaryFolder folder;
    RegisterMediaStorePath(902, folder.Library(), folder.DataFolder(), 1033, 5000);
    const std::string path = folder.File("MediaLibrary.db");
    MediaStore* mine = GetMediaStore(902);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetMediaStore(902), mine);
    EXPECT_EQ(test_support::CountOpenDescriptors(path), 1);

    std::int64_t first = -1;
    ASSERT_EQ(mine->AllocateId(IdCounter::Name, &first), S_OK);
    MediaStore* theirs = nullptr;
    std::int64_t second = -1;
    int openWhileRunning = 0;
    std::thread other([&] {
        theirs = GetMediaStore(902);
        if (theirs != nullptr && theirs == GetMediaStore(902))
            theirs->AllocateId(IdCounter::Name, &second);
        openWhileRunning = test_support::CountOpenDescriptors(path);
    });
    other.join();
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(openWhileRunning, 2);
    // The thread's store closed when the thread ended. SQLite keeps a closed connection's
    // descriptor while another connection of the process locks the file, and hands it to
    // the next connection: a later thread's store reuses it, where a store that had stayed
    // open would make three.
    int openInLaterThread = 0;
    std::thread([&] {
        if (GetMediaStore(902) != nullptr)
            openInLaterThread = test_support::CountOpenDescriptors(path);
    }).join();
    EXPECT_EQ(openInLaterThread, 2);
}

TEST(MediaStoreAccess, AStoreThatCannotOpenIsNotKept)
{
    TemporaryFolder folder;
    RegisterMediaStorePath(903, folder.Library("missing/MediaLibrary.db"), folder.DataFolder(), 1033, 5000);
    MediaStore* store = nullptr;
    EXPECT_EQ(GetMediaStoreByIndex(903, &store), MakeHResult(0x8889000E));
    EXPECT_EQ(store, nullptr);
    EXPECT_EQ(GetMediaStore(903), nullptr);
}

}
