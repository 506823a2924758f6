// Opening a library sets the image cache of the process beside it.
#include <gtest/gtest.h>

#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/StoreTestHelpers.h"
#include "support/OpenDescriptors.h"

namespace {

TEST(ImageCacheWiringTest, OpeningTheLibraryRegistersThumbnailDbInItsDataFolder)
{
    store_test::TemporaryFolder folder;
    // The path belongs to the process, so this holds only if nothing opened a library earlier in
    // it.
    EXPECT_FALSE(ImageCache::HasDbPath());
    RegisterMediaStorePath(0, folder.Library(), folder.DataFolder(), 1033, 5000);
    ASSERT_NE(GetMediaStore(0), nullptr);
    EXPECT_TRUE(ImageCache::HasDbPath());
    ImageCache* cache = ImageCache::ForCurrentThread();
    ASSERT_NE(cache, nullptr);
    // One descriptor on the file shows that the cache opened Thumbnail.db in the data folder, and
    // opened it once.
    EXPECT_EQ(test_support::CountOpenDescriptors(folder.File("Thumbnail.db")), 1);
}

} // namespace
