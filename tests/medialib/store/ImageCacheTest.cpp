// The image cache: freshness of local and online entries, use order, exact keys,
// whole-stream writes, and sharing between processes and threads.
#include <gtest/gtest.h>

#include <thread>

#include "medialib/store/ImageCache.h"
#include "medialib/store/StoreTestHelpers.h"
#include "platform/com/MemoryStream.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/OpenDescriptors.h"

using store_test::LibraryDatabase;
using store_test::TemporaryFolder;

namespace {

// FILETIME ticks are 100 ns long, so ten million of them make one second.
constexpr std::int64_t kSecond = 10000000;
// A fixed starting time keeps the results independent of the machine's clock.
constexpr std::int64_t kStart = 130000000000000000;

ComPtr<IStream> StreamOf(const std::string& text)
{
    ComPtr<IStream> stream;
    MemoryStream::Create(std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size()), &stream);
    return stream;
}

// One read of at most 4096 bytes, enough for the short texts used here; a longer stream would be
// cut off.
std::string ReadAll(IStream* stream)
{
    std::string text(4096, '\0');
    ULONG read = 0;
    stream->Read(text.data(), static_cast<ULONG>(text.size()), &read);
    text.resize(read);
    return text;
}

// A stream whose statistics promise more bytes than it delivers.
class ShortStream : public MemoryStream {
public:
    using MemoryStream::MemoryStream;
    // The real statistics are taken first and then raised by 50, so five bytes of data are
    // announced as 55 while Read still delivers five.
    HRESULT Stat(STATSTG* statistics, DWORD flags) override
    {
        const HRESULT result = MemoryStream::Stat(statistics, flags);
        statistics->cbSize.QuadPart += 50;
        return result;
    }
};

class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cache_.Open(Utf8ToWide(Path()), 5000), S_OK);
        // The cache reads now_ through the captured this at each call, so a test moves time simply
        // by changing the member.
        cache_.SetClock([this] { return now_; });
    }
    std::string Path() const { return folder_.File("Thumbnail.db"); }

    // Get's result and the stream's text ("" without a stream).
    std::pair<HRESULT, std::string> Get(const std::wstring& url, bool online, std::int64_t time, DWORD size)
    {
        ComPtr<IStream> stream;
        std::int64_t storedTime = -1;
        DWORD storedSize = 0;
        const HRESULT result = cache_.Get(url, online, time, size, &storedTime, &storedSize, &stream);
        return {result, stream ? ReadAll(stream.Get()) : std::string()};
    }

    // Declared before the cache so that it is destroyed after it: the cache lets go of its file
    // before the folder goes.
    TemporaryFolder folder_;
    ImageCache cache_;
    std::int64_t now_ = kStart;
};

// The Url column has no type or collation, so SQLite compares it byte by byte and names that
// differ only in case are two keys. Checks go through a second connection, which sees just what is
// in the file.
TEST_F(ImageCacheTest, SchemaKeysUrlsByExactBytes)
{
    LibraryDatabase file(Path());
    EXPECT_EQ(file.Integer("select Value from FileProp where Id = 0"), 1);
    EXPECT_EQ(file.Integer("pragma auto_vacuum"), 1);
    EXPECT_EQ(file.Text("select sql from sqlite_master where name = 'Cache'"),
              "CREATE TABLE Cache\t\t\t(Url NOT NULL PRIMARY KEY, Time int not NULL, Image not NULL, Online int not "
              "NULL, ModifyTime int not NULL, Size int not NULL)");
    ASSERT_EQ(cache_.Put(L"/p/A.jpg", false, 5, 10, StreamOf("upper").Get()), S_OK);
    ASSERT_EQ(cache_.Put(L"/p/a.jpg", false, 5, 10, StreamOf("lower").Get()), S_OK);
    // S_FALSE is the answer for an entry that exists. A reference time and size of 0 switch the
    // freshness checks off.
    EXPECT_EQ(Get(L"/p/A.jpg", false, 0, 0), std::make_pair(S_FALSE, std::string("upper")));
    EXPECT_EQ(Get(L"/p/a.jpg", false, 0, 0), std::make_pair(S_FALSE, std::string("lower")));
    EXPECT_EQ(file.Integer("select count(*) from Cache"), 2);
}

struct FreshnessCase {
    const char* name;
    std::int64_t storedTime;
    DWORD storedSize;
    std::int64_t referenceTime;
    DWORD referenceSize;
    bool fresh;
};

// An entry is stale if the reference time is later than the stored one or if the sizes differ, and
// a zero on either side skips that check. M + 1 against M is stale by a single tick, and 999
// against 1000 is stale at the same time.
TEST_F(ImageCacheTest, LocalEntriesGoStaleByTimeAndBySize)
{
    constexpr std::int64_t M = kStart - 100 * kSecond;
    const FreshnessCase cases[] = {
        {"same time and size", M, 1000, M, 1000, true},   {"older reference", M, 1000, M - kSecond, 1000, true},
        {"newer reference", M, 1000, M + 1, 1000, false}, {"other size", M, 1000, M, 999, false},
        {"no reference size", M, 1000, M, 0, true},       {"no stored size", M, 0, M, 999, true},
        {"no reference time", M, 1000, 0, 1000, true},    {"no stored time", 0, 1000, M + kSecond, 1000, true},
    };
    for (const FreshnessCase& c : cases) {
        ASSERT_EQ(cache_.Put(L"/pictures/one.jpg", false, c.storedTime, c.storedSize, StreamOf("bytes").Get()), S_OK);
        const auto [result, text] = Get(L"/pictures/one.jpg", false, c.referenceTime, c.referenceSize);
        // Staleness shows only in the absent stream: the result stays S_FALSE, because the entry
        // exists. S_OK, as for the missing file below, means there is no entry.
        EXPECT_EQ(result, S_FALSE) << c.name;
        EXPECT_EQ(text, c.fresh ? "bytes" : "") << c.name;
    }
    EXPECT_EQ(Get(L"/pictures/missing.jpg", false, 0, 0), std::make_pair(S_OK, std::string()));
}

// With a lifetime of two days the image is served one second before that limit and withheld one
// second after it. The row itself stays until ExpireOnlineEntries runs at three days: it is kept
// at one second less and removed at exactly three.
TEST_F(ImageCacheTest, OnlineEntryLivesForItsLifetimeAndIsExpiredAfterwards)
{
    const std::wstring url = L"http://example.invalid/cover.jpg";
    ASSERT_EQ(cache_.Put(url, true, now_, 0, StreamOf("cover").Get()), S_OK);
    ASSERT_EQ(cache_.SetEntryLifetime(url, 2 * kFileTimeDay), S_OK);

    now_ = kStart + 2 * kFileTimeDay - kSecond;
    EXPECT_EQ(Get(url, true, now_, 0), std::make_pair(S_FALSE, std::string("cover")));
    now_ = kStart + 2 * kFileTimeDay + kSecond;
    EXPECT_EQ(Get(url, true, now_, 0), std::make_pair(S_FALSE, std::string()));

    now_ = kStart + 3 * kFileTimeDay - kSecond;
    ASSERT_EQ(cache_.ExpireOnlineEntries(), S_OK);
    // Null outputs are allowed when only the existence of the entry matters.
    EXPECT_EQ(cache_.GetEntryInfo(url, nullptr, nullptr), S_FALSE);
    now_ = kStart + 3 * kFileTimeDay;
    ASSERT_EQ(cache_.ExpireOnlineEntries(), S_OK);
    EXPECT_EQ(cache_.GetEntryInfo(url, nullptr, nullptr), S_OK);
}

// Ten days is well beyond the point at which the online entry above was removed, yet a local entry
// has to remain.
TEST_F(ImageCacheTest, ExpiryLeavesLocalEntriesAlone)
{
    ASSERT_EQ(cache_.Put(L"/local.jpg", false, 1, 1, StreamOf("local").Get()), S_OK);
    now_ += 10 * kFileTimeDay;
    ASSERT_EQ(cache_.ExpireOnlineEntries(), S_OK);
    EXPECT_EQ(cache_.GetEntryInfo(L"/local.jpg", nullptr, nullptr), S_FALSE);
}

TEST_F(ImageCacheTest, FreshGetMovesItsEntryToTheFrontAndStaleGetDoesNot)
{
    for (const wchar_t* url : {L"/a.jpg", L"/b.jpg", L"/c.jpg"}) {
        // The image text repeats the six characters of the url, so the listing can check that each
        // stream belongs to its own entry.
        ASSERT_EQ(cache_.Put(url, false, 100, 7, StreamOf(std::string(url, url + 6)).Get()), S_OK);
        // Distinct times give the entries a definite order of use.
        now_ += kSecond;
    }
    // The result tells whether the list was cut: S_FALSE for a maximum of 2 with three entries
    // stored, S_OK when everything fits.
    const auto urls = [this](int maximum, HRESULT expected) {
        std::vector<ImageCacheEntry> entries;
        EXPECT_EQ(cache_.ListEntries(maximum, &entries), expected);
        std::vector<std::wstring> names;
        for (const ImageCacheEntry& entry : entries) {
            names.push_back(entry.url);
            EXPECT_EQ(ReadAll(entry.stream.Get()), std::string(entry.url.begin(), entry.url.end()));
            EXPECT_EQ(entry.modifyTime, 100);
            EXPECT_EQ(entry.size, 7u);
        }
        return names;
    };
    EXPECT_EQ(urls(10, S_OK), (std::vector<std::wstring>{L"/c.jpg", L"/b.jpg", L"/a.jpg"}));
    EXPECT_EQ(Get(L"/a.jpg", false, 100, 7).second, "/a.jpg");
    now_ += kSecond;
    // 101 is newer than the stored 100, so this get is stale and must not count as a use.
    // Otherwise /b.jpg, asked for last, would lead the next listing.
    EXPECT_EQ(Get(L"/b.jpg", false, 101, 7), std::make_pair(S_FALSE, std::string()));
    EXPECT_EQ(urls(2, S_FALSE), (std::vector<std::wstring>{L"/a.jpg", L"/c.jpg"}));
    EXPECT_EQ(urls(3, S_OK).size(), 3u);
}

// Covers both a replacement and a new entry: the old image must survive the failed put, and the
// new url must not appear at all.
TEST_F(ImageCacheTest, ShortStreamFailsThePutAndWritesNothing)
{
    ASSERT_EQ(cache_.Put(L"/kept.jpg", false, 1, 1, StreamOf("original").Get()), S_OK);
    for (const wchar_t* url : {L"/kept.jpg", L"/new.jpg"}) {
        ComPtr<ShortStream> shortStream = MakeComObject<ShortStream>(
            std::make_shared<const std::vector<BYTE>>(std::vector<BYTE>{'s', 'h', 'o', 'r', 't'}),
            std::span<const BYTE>());
        EXPECT_TRUE(FAILED(cache_.Put(url, false, 2, 2, shortStream.Get())));
    }
    EXPECT_EQ(Get(L"/kept.jpg", false, 0, 0).second, "original");
    EXPECT_EQ(cache_.GetEntryInfo(L"/new.jpg", nullptr, nullptr), S_OK);
}

TEST_F(ImageCacheTest, EntryInfoSizeAndRemoval)
{
    // The size is above the largest signed 32-bit number. Read back through a signed 32-bit value
    // it would turn into -16 instead of 4294967280.
    ASSERT_EQ(cache_.Put(L"/big.jpg", false, 77, 0xFFFFFFF0u, StreamOf("x").Get()), S_OK);
    std::int64_t time = 0;
    DWORD size = 0;
    EXPECT_EQ(cache_.GetEntryInfo(L"/big.jpg", &time, &size), S_FALSE);
    EXPECT_EQ(time, 77);
    EXPECT_EQ(size, 0xFFFFFFF0u);
    std::int64_t wide = 0;
    EXPECT_TRUE(cache_.GetEntrySize(L"/big.jpg", &wide));
    EXPECT_EQ(wide, 0xFFFFFFF0);
    EXPECT_FALSE(cache_.GetEntrySize(L"/none.jpg", &wide));
    ASSERT_EQ(cache_.RemoveEntry(L"/big.jpg"), S_OK);
    EXPECT_EQ(cache_.GetEntryInfo(L"/big.jpg", &time, &size), S_OK);
}

// A scan holds a batch's thumbnails: this object reads them at once, the file gets them
// only when they are written, as direct stores would have written them, and any other
// change writes them first.
TEST_F(ImageCacheTest, HeldStoresAreReadHereAndWrittenTogetherLater)
{
    // A separate connection, so it shows the file's content and not what the cache object is still
    // holding.
    LibraryDatabase file(Path());
    // Puts the whole table on one line, with Time given relative to kStart. The inner query sorts
    // by url so that the joined text has a fixed order.
    const auto rows = [&file] {
        return file.Text("select group_concat(Url || ' ' || (Time - " + std::to_string(kStart)
                         + ") || ' ' || Image || ' ' || ModifyTime || ' ' || Size, ', ') from "
                           "(select * from Cache order by Url)");
    };
    ASSERT_EQ(cache_.Put(L"/a.jpg", false, 5, 10, StreamOf("old").Get()), S_OK);
    cache_.HoldStores();
    now_ += kSecond;
    ASSERT_EQ(cache_.Put(L"/a.jpg", false, 6, 11, StreamOf("new").Get()), S_OK);
    ASSERT_EQ(cache_.Put(L"/b.jpg", false, 7, 12, StreamOf("bee").Get()), S_OK);
    // The file still has the first put, at time 0 with its old text, although two later puts have
    // succeeded.
    EXPECT_EQ(rows(), "/a.jpg 0 old 5 10");
    EXPECT_EQ(Get(L"/a.jpg", false, 6, 11), std::make_pair(S_FALSE, std::string("new")));
    // Held entries go through the same freshness check: reference time 7 is newer than the held 6.
    EXPECT_EQ(Get(L"/a.jpg", false, 7, 11), std::make_pair(S_FALSE, std::string()));
    std::int64_t time = 0;
    DWORD size = 0;
    EXPECT_EQ(cache_.GetEntryInfo(L"/b.jpg", &time, &size), S_FALSE);
    EXPECT_EQ(time, 7);
    EXPECT_EQ(size, 12u);

    // /b.jpg exists only among the held stores, so these are written first and the removal then
    // finds its row. /a.jpg arrives in the file with the time of its put, one second after the
    // start.
    ASSERT_EQ(cache_.RemoveEntry(L"/b.jpg"), S_OK);
    EXPECT_EQ(rows(), "/a.jpg " + std::to_string(kSecond) + " new 6 11");
    // That write did not end the holding, so this put stays out of the file until WriteHeldStores,
    // after which puts go straight to it again.
    ASSERT_EQ(cache_.Put(L"/c.jpg", false, 8, 13, StreamOf("sea").Get()), S_OK);
    EXPECT_EQ(file.Integer("select count(*) from Cache where Url = '/c.jpg'"), 0);
    ASSERT_EQ(cache_.WriteHeldStores(), S_OK);
    EXPECT_EQ(file.Integer("select count(*) from Cache where Url = '/c.jpg'"), 1);
    ASSERT_EQ(cache_.Put(L"/d.jpg", false, 9, 14, StreamOf("dee").Get()), S_OK);
    EXPECT_EQ(file.Integer("select count(*) from Cache where Url = '/d.jpg'"), 1);
}

// The child uses a cache object of its own on the same path. The parent's cache was opened before
// the put and must still find the entry without being reopened.
TEST_F(ImageCacheTest, SecondProcessSeesAPutAtOnce)
{
    const int exitCode = RunChild([&] {
        ImageCache cache;
        return cache.Open(Utf8ToWide(Path()), 5000) == S_OK
                && cache.Put(L"/from/child.jpg", false, 9, 9, StreamOf("child").Get()) == S_OK
            ? ChildOk
            : ChildFailed;
    });
    ASSERT_EQ(exitCode, ChildOk);
    EXPECT_EQ(Get(L"/from/child.jpg", false, 9, 9), std::make_pair(S_FALSE, std::string("child")));
}

// Before a path is registered there is no cache to hand out. Afterwards a thread gets the same
// object at each call, and the file is open once while it runs and not at all after it ends.
TEST(ImageCacheThreadTest, EachThreadOpensTheRegisteredFileAndClosesItAtItsEnd)
{
    TemporaryFolder folder;
    const std::string path = folder.File("Thumbnail.db");
    EXPECT_FALSE(ImageCache::HasDbPath());
    EXPECT_EQ(ImageCache::ForCurrentThread(), nullptr);
    SetImageCacheDbPath(Utf8ToWide(path), 5000);
    EXPECT_TRUE(ImageCache::HasDbPath());
    int openInThread = 0;
    // Only this thread asks for a cache after the registration, so the counts include no
    // descriptor of the main thread. The join makes the result ready to read and ends the thread
    // before the second count.
    std::thread([&] {
        ImageCache* cache = ImageCache::ForCurrentThread();
        if (cache && cache == ImageCache::ForCurrentThread())
            openInThread = test_support::CountOpenDescriptors(path);
    }).join();
    EXPECT_EQ(openInThread, 1);
    EXPECT_EQ(test_support::CountOpenDescriptors(path), 0);
}

} // namespace
