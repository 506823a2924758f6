// The id-to-text caches: purging only large caches, at most every 10 seconds, across
// the wrap of the 32-bit tick; and the store's caches behind a settable clock.
#include "medialib/store/IdStringCache.h"
#include "medialib/store/MediaStore.h"

#include "medialib/store/StoreTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace store_test;

namespace {

constexpr DWORD kNearWrap = 0xFFFFFFFFu - 3000u;

void Fill(IdStringCache& cache, std::size_t count, DWORD now)
{
    for (std::size_t i = 0; i < count; ++i)
        cache.Store(static_cast<std::int64_t>(i), now, L"text" + std::to_wstring(i));
}

class IdStringCacheTest : public ::testing::TestWithParam<DWORD> {};

TEST_P(IdStringCacheTest, SmallCachesAreNeverPurged)
{
    const DWORD start = GetParam();
    IdStringCache cache;
    Fill(cache, IdStringCache::kPurgeThreshold - 1, start);
    cache.Purge(start + 60000);
    EXPECT_EQ(cache.Size(), IdStringCache::kPurgeThreshold - 1);
    ASSERT_NE(cache.Find(5, start + 60000), nullptr);
    EXPECT_EQ(*cache.Find(5, start + 60000), L"text5");
}

TEST_P(IdStringCacheTest, LargeCachesLoseIdleEntriesAtMostEveryTenSeconds)
{
    const DWORD start = GetParam();
    IdStringCache cache;
    Fill(cache, IdStringCache::kPurgeThreshold, start);
    for (std::int64_t id = 0; id < static_cast<std::int64_t>(IdStringCache::kPurgeThreshold); ++id)
        ASSERT_NE(cache.Find(id, start + 6000), nullptr);

    // Ten seconds have not passed since the cache began.
    cache.Purge(start + 10000);
    EXPECT_EQ(cache.Size(), IdStringCache::kPurgeThreshold);
    // The purge runs, but nothing has been idle for more than 10 s.
    cache.Purge(start + 10001);
    EXPECT_EQ(cache.Size(), IdStringCache::kPurgeThreshold);

    // Entry 7 is used again. The others are idle long enough, but the last purge is
    // not 10 s old until the second call.
    ASSERT_NE(cache.Find(7, start + 15000), nullptr);
    cache.Purge(start + 20001);
    EXPECT_EQ(cache.Size(), IdStringCache::kPurgeThreshold);
    cache.Purge(start + 20002);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_NE(cache.Find(7, start + 20002), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ticks, IdStringCacheTest, ::testing::Values(DWORD{100000}, kNearWrap));

// The store's value cache behind a clock of the test's own: the texts of deleted
// Value rows stay readable for as long as their entries stay cached.
class StoreIdCacheTest : public ::testing::TestWithParam<std::size_t> {
public:
    void SetUp() override
    {
        ASSERT_EQ(OpenStore(folder, &store), S_OK);
        db = std::make_unique<LibraryDatabase>(folder.File("MediaLibrary.db"));
        store->SetIdCacheClock([this] { return now; });
    }

    std::vector<std::int64_t> CreateValues(std::size_t count)
    {
        std::vector<std::int64_t> ids;
        EXPECT_EQ(store->BeginTransaction(), S_OK);
        const std::int64_t titleId = store->GetWellKnownIds()[WellKnownName::Title];
        for (std::size_t i = 0; i < count; ++i) {
            std::int64_t id = -1;
            EXPECT_EQ(store->GetOrCreateValue(true, titleId, -1, L"value " + std::to_wstring(i), &id), S_OK);
            ids.push_back(id);
        }
        EXPECT_EQ(store->CommitTransaction(), S_OK);
        return ids;
    }

    std::wstring ValueText(std::int64_t id)
    {
        std::wstring text = L"unchanged";
        store->GetValueById(id, &text);
        return text;
    }

    TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    std::unique_ptr<LibraryDatabase> db;
    DWORD now = kNearWrap;
};

TEST_P(StoreIdCacheTest, AMissAfterTenSecondsPurgesOnlyLargeCaches)
{
    const std::size_t count = GetParam();
    const std::vector<std::int64_t> ids = CreateValues(count);
    for (const std::int64_t id : ids)
        ASSERT_FALSE(ValueText(id).empty());
    ASSERT_EQ(db->Exec("delete from Value"), SQLITE_OK);

    now += 10001;
    EXPECT_EQ(ValueText(ids.back() + 1000), L"");
    const bool purged = count >= IdStringCache::kPurgeThreshold;
    EXPECT_EQ(ValueText(ids.front()), purged ? L"" : L"value 0");
    EXPECT_EQ(ValueText(-1), L"");
}

INSTANTIATE_TEST_SUITE_P(Sizes, StoreIdCacheTest, ::testing::Values(std::size_t{1023}, std::size_t{1024}));

TEST(StoreIdCaches, NamesUrisAndClassesComeFromTheirTables)
{
    TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    const WellKnownIds& ids = store->GetWellKnownIds();
    const std::int64_t titleId = ids[WellKnownName::Title];
    std::wstring text;
    store->GetNameById(titleId, &text);
    EXPECT_EQ(text, L"dc:title");
    store->GetUriById(ids[WellKnownUri::Upnp], &text);
    EXPECT_EQ(text, L"urn:schemas-upnp-org:metadata-1-0/upnp/");
    store->GetClassNameById(ids[WellKnownClass::AudioItem], &text);
    EXPECT_EQ(text, L"object.item.audioItem");
    store->GetNameById(987654321, &text);
    EXPECT_EQ(text, L"");

    // Close empties the caches with the connection.
    ASSERT_EQ(store->Close(), S_OK);
    LibraryDatabase db(folder.File("MediaLibrary.db"));
    ASSERT_EQ(db.Exec("update Name set Name = 'dc:renamed' where Name = 'dc:title'"), SQLITE_OK);
    ASSERT_EQ(store->Open(folder.Library(), folder.DataFolder(), 1033, 5000, false), S_OK);
    store->GetNameById(titleId, &text);
    EXPECT_EQ(text, L"dc:renamed");
}

}
