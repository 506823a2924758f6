// The local resource actions: copy, move and open as a stream, called directly.
#include "medialib/store/ImageCache.h"
#include "platform/com/ComObject.h"
#include "platform/text/Utf.h"
#include "support/StreamBytes.h"
#include "support/StreamStub.h"
#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"
#include "upnp/soap/LocalResourceActions.h"
#include "upnp/soap/SoapTestHelpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Says cancelled from the first question on, so an action stops at its first check.
class AlwaysCancelled final : public ComObject<ICancelToken> {
public:
    HRESULT IsCancelled(BOOL* cancelled) override
    {
        *cancelled = TRUE;
        return S_OK;
    }
};

// A given target stream that records the size of every write, and can refuse them.
class RecordingTarget final : public test_support::StreamStub {
public:
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override
    {
        // A refusal records nothing and leaves the written count untouched.
        if (refuse)
            return STG_E_MEDIUMFULL;
        writes.push_back(size);
        bytes.append(static_cast<const char*>(buffer), size);
        // The caller of a stream may pass null when it does not want the count.
        if (written)
            *written = size;
        return S_OK;
    }

    bool refuse = false;
    std::vector<ULONG> writes;
    std::string bytes;
};

// Letters a to z over and over. Since 1024 is not a multiple of 26 (it leaves 10), a dropped or
// repeated block of 1024 shifts the letters after it, and a comparison notices.
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

class LocalResourceActionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, so the folder outlasts the tests that use the cache database inside it. The path
        // is set before the first test of the suite runs, and so before these tests ask for a
        // cache.
        static test_support::TemporaryFolder cacheFolder("lumaro-local-cache");
        SetImageCacheDbPath(Utf8ToWide(cacheFolder.File("Thumbnail.db")), 5000);
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before the path is handed to the caller.
        std::ofstream(folder.File(name), std::ios::binary) << bytes;
        return folder.File(name);
    }
    static std::string Read(const std::string& path)
    {
        const std::vector<unsigned char> bytes = test_support::ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
    static bool Cached(const std::string& url)
    {
        std::int64_t modifyTime = 0;
        DWORD size = 0;
        // S_FALSE is taken as an entry found; any other answer, a failure included, counts as not
        // cached.
        return ImageCache::ForCurrentThread()->GetEntryInfo(Utf8ToWide(url), &modifyTime, &size) == S_FALSE;
    }

    // A new folder per test, as the framework builds a fixture object for each one.
    test_support::TemporaryFolder folder{"lumaro-local-actions"};
};

}

TEST_F(LocalResourceActionTest, CopyAndMove)
{
    const std::string content = Pattern(3u << 20);
    const std::string source = Write("source.bin", content);
    // Access time first, modification time second. They differ and both lie in the past, so a copy
    // that mixed them up or kept the time of copying fails the check below.
    const timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, source.c_str(), times, 0));

    LocalCopyAction copy(nullptr);
    copy.sourcePath = Utf8ToWide(source);
    copy.destinationPath = Utf8ToWide(folder.File("copy.bin"));
    ASSERT_EQ(S_OK, copy.Invoke());
    EXPECT_EQ(content, Read(folder.File("copy.bin")));
    struct stat status {};
    ASSERT_EQ(0, stat(folder.File("copy.bin").c_str(), &status));
    EXPECT_EQ(1100000000, status.st_mtim.tv_sec);

    LocalCopyAction lost(nullptr);
    lost.sourcePath = Utf8ToWide(source);
    // The folder "missing" does not exist, and the action has to fail rather than create it.
    lost.destinationPath = Utf8ToWide(folder.File("missing/copy.bin"));
    EXPECT_EQ(static_cast<HRESULT>(0x80070003), lost.Invoke());

    ComPtr<AlwaysCancelled> cancel = MakeComObject<AlwaysCancelled>();
    LocalCopyAction cancelled(nullptr, cancel.Get());
    cancelled.sourcePath = Utf8ToWide(source);
    cancelled.destinationPath = Utf8ToWide(folder.File("cancelled.bin"));
    EXPECT_EQ(static_cast<HRESULT>(0x800704D3), cancelled.Invoke());
    // A cancelled copy must leave neither a part of the target nor a changed source.
    EXPECT_FALSE(Exists(folder.File("cancelled.bin")));
    EXPECT_EQ(content, Read(source));

    // Answering a peer, the actions do nothing.
    TestResponder responder;
    LocalMoveAction answering(&responder);
    answering.sourcePath = Utf8ToWide(source);
    answering.destinationPath = Utf8ToWide(folder.File("moved.bin"));
    // Success is reported without a move: the source has to be there still for the real move that
    // follows.
    EXPECT_EQ(S_OK, answering.Invoke());
    EXPECT_TRUE(Exists(source));

    LocalMoveAction move(nullptr);
    move.sourcePath = Utf8ToWide(source);
    move.destinationPath = Utf8ToWide(folder.File("moved.bin"));
    ASSERT_EQ(S_OK, move.Invoke());
    EXPECT_FALSE(Exists(source));
    EXPECT_EQ(content, Read(folder.File("moved.bin")));
}

TEST_F(LocalResourceActionTest, StreamOfAFileWholeOrIntoAGivenStream)
{
    const std::string content = Pattern(2500);
    const std::string file = Write("picture.jpg", content);
    LocalStreamAction open(nullptr);
    open.path = Utf8ToWide(file);
    ASSERT_EQ(S_OK, open.Invoke());
    // With no stream given, the action supplies one of its own.
    ASSERT_TRUE(open.stream);
    EXPECT_EQ(content, test_support::ReadWholeStream(open.stream.Get()));

    LocalStreamAction fill(nullptr);
    fill.path = Utf8ToWide(file);
    ComPtr<RecordingTarget> target = MakeComObject<RecordingTarget>();
    // A stream set beforehand is the target of the copy. The 2500 bytes arrive in blocks of at
    // most 1024: 1024 + 1024 + 452.
    fill.stream = target;
    ASSERT_EQ(S_OK, fill.Invoke());
    EXPECT_EQ((std::vector<ULONG>{1024, 1024, 452}), target->writes);
    EXPECT_EQ(content, target->bytes);

    LocalStreamAction refused(nullptr);
    refused.path = Utf8ToWide(file);
    ComPtr<RecordingTarget> full = MakeComObject<RecordingTarget>();
    full->refuse = true;
    refused.stream = full;
    // The target's own error comes back unchanged.
    EXPECT_EQ(STG_E_MEDIUMFULL, refused.Invoke());

    LocalStreamAction missing(nullptr);
    missing.path = Utf8ToWide(folder.File("none.jpg"));
    EXPECT_TRUE(FAILED(missing.Invoke()));
    EXPECT_FALSE(missing.stream);
}

TEST_F(LocalResourceActionTest, DownloadsGoThroughTheImageCache)
{
    test_support::TestHttpServer server;
    ASSERT_NE(0, server.Port());
    const std::string content = Pattern(3000);
    server.Add(test_support::HttpReply::Ok(content, "image/jpeg"));
    // The scheme in upper case is http too.
    const std::string url = "HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/art/cover.jpg";

    LocalStreamAction miss(nullptr);
    miss.path = Utf8ToWide(url);
    miss.useCache = 1;
    ASSERT_EQ(S_OK, miss.Invoke());
    EXPECT_EQ(content, test_support::ReadWholeStream(miss.stream.Get()));
    EXPECT_EQ(L"image/jpeg", miss.contentType);
    EXPECT_EQ(1u, server.Requests().size());
    EXPECT_TRUE(Cached(url));

    LocalStreamAction hit(nullptr);
    hit.path = Utf8ToWide(url);
    hit.useCache = 1;
    ComPtr<RecordingTarget> target = MakeComObject<RecordingTarget>();
    // A cached picture must be copied into a given stream just as a file is.
    hit.stream = target;
    ASSERT_EQ(S_OK, hit.Invoke());
    EXPECT_EQ(content, target->bytes);
    // Still the one request of the miss, so these bytes came from the cache and not from the
    // server.
    EXPECT_EQ(1u, server.Requests().size());
}

TEST_F(LocalResourceActionTest, AnIncompleteDownloadIsAFailureAndNotCached)
{
    test_support::TestHttpServer server;
    ASSERT_NE(0, server.Port());
    test_support::HttpReply cut;
    // Promises 5000 bytes while the body below has 1000, so the download ends 4000 short.
    cut.headers = {"Content-Type: image/jpeg", "Content-Length: 5000"};
    cut.chunks = {Pattern(1000)};
    server.Add(cut);
    server.Add(test_support::HttpReply::Ok(Pattern(800), "image/jpeg"));
    const std::string cutUrl = server.Url("/cut.jpg");
    const std::string fullUrl = server.Url("/full.jpg");

    LocalStreamAction download(nullptr);
    download.path = Utf8ToWide(cutUrl);
    download.useCache = 1;
    EXPECT_TRUE(FAILED(download.Invoke()));
    // The part that did arrive must not be handed out as a stream, nor stay in the cache, where it
    // could be served as the whole picture next time.
    EXPECT_FALSE(download.stream);
    EXPECT_FALSE(Cached(cutUrl));

    // A copy into a stream that refuses the bytes caches nothing either.
    LocalStreamAction refused(nullptr);
    refused.path = Utf8ToWide(fullUrl);
    refused.useCache = 1;
    ComPtr<RecordingTarget> full = MakeComObject<RecordingTarget>();
    full->refuse = true;
    refused.stream = full;
    EXPECT_EQ(STG_E_MEDIUMFULL, refused.Invoke());
    // Here the reply itself is whole, 800 bytes; the refusal by the target is enough to keep the
    // entry out.
    EXPECT_FALSE(Cached(fullUrl));
}
