// The FLV HTTP source against a scripted local server: the length and base URL of
// both URL modes, restarts with "&begin=" and "&len=", progress, reads and positions
// while the download is held back, the walk over tags that straddle pieces, and the
// temporary file that goes with the filter.
#include "SplitterTestHelpers.h"

#include "Lumaro/graph/sources/FlvHttpSource.h"
#include "Lumaro/graph/sources/FlvSplitter.h"
#include "Lumaro/graph/sources/FlvTagWalker.h"
#include "platform/dshow/core/Guids.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <future>
#include <thread>
#include <unistd.h>

namespace flv_source_test {
namespace {

using test_support::HttpReply;
using Bytes = std::vector<unsigned char>;

void PutBig(Bytes& bytes, std::uint32_t value, int size)
{
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>(value >> shift));
}

// An FLV file of tags {type, time, data size}, with the header size given.
Bytes FlvBytes(const std::vector<std::array<std::uint32_t, 3>>& tags, std::uint32_t headerSize = 9)
{
    Bytes bytes = {'F', 'L', 'V', 1, 5};
    PutBig(bytes, headerSize, 4);
    bytes.resize(headerSize, 0);
    PutBig(bytes, 0, 4);
    for (const auto& [type, time, size] : tags) {
        bytes.push_back(static_cast<unsigned char>(type));
        PutBig(bytes, size, 3);
        PutBig(bytes, time, 3);
        PutBig(bytes, 0, 4);
        bytes.insert(bytes.end(), size, static_cast<unsigned char>(time));
        PutBig(bytes, size + 11, 4);
    }
    return bytes;
}

size_t VideoTags(const Bytes& file)
{
    size_t count = 0;
    for (size_t at = 13; at + 11 <= file.size();) {
        count += file[at] == 9 ? 1 : 0;
        at += 15 + (size_t{file[at + 1]} << 16 | size_t{file[at + 2]} << 8 | file[at + 3]);
    }
    return count;
}

std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

template <class Check>
bool WaitFor(Check check)
{
    for (int i = 0; i < 1000; ++i) {
        if (check())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The descriptors of this process whose file lies in the folder.
int DescriptorsIn(const std::string& folder)
{
    int count = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    while (dirent* entry = fds ? ::readdir(fds) : nullptr) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, static_cast<size_t>(length)).rfind(folder + "/", 0) == 0)
            ++count;
    }
    if (fds)
        ::closedir(fds);
    return count;
}

class FlvHttpSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(server.Port(), 0);
        ASSERT_FALSE(folder.Path().empty());
        const char* previous = std::getenv("TMPDIR");
        savedTmpdir = previous ? previous : "";
        hadTmpdir = previous != nullptr;
        ::setenv("TMPDIR", folder.Path().c_str(), 1);
        HRESULT hr = E_FAIL;
        source = CreateFlvHttpSource(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
    }
    void TearDown() override
    {
        source = nullptr;
        if (hadTmpdir)
            ::setenv("TMPDIR", savedTmpdir.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    ComPtr<IAsyncReader> Reader()
    {
        ComPtr<IAsyncReader> reader;
        source->GetPin(0)->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader.GetAddressOf()));
        return reader;
    }

    bool DownloadEnds()
    {
        return WaitFor([this] {
            LONGLONG total = 0;
            LONGLONG available = 0;
            Reader()->Length(&total, &available);
            return total > 0 || source->CheckAvailable(available + 1) == E_FAIL;
        });
    }

    std::string ReadAll(LONG length)
    {
        std::string bytes(static_cast<size_t>(length), '\0');
        EXPECT_EQ(Reader()->SyncRead(0, length, reinterpret_cast<BYTE*>(bytes.data())), S_OK);
        return bytes;
    }

    test_support::TestHttpServer server;
    test_support::TemporaryFolder folder{"flvsource"};
    std::string savedTmpdir;
    bool hadTmpdir = false;
    ComPtr<FlvHttpSource> source;
};

TEST_F(FlvHttpSourceTest, ModeZeroRestartsWithBeginAndLenFromTheBaseUrl)
{
    const Bytes first = FlvBytes({{9, 0, 100}, {8, 30, 50}, {9, 40, 100}});
    const Bytes second = FlvBytes({{9, 0, 80}, {8, 25, 40}});
    HttpReply whole = HttpReply::Ok(Text(first), "video/x-flv");
    whole.pathPrefix = "/video?id=7&len=";
    server.Add(whole);
    HttpReply rest = HttpReply::Ok(Text(second), "video/x-flv");
    rest.pathPrefix = "/video?id=7&&begin=20000";
    server.Add(rest);

    ASSERT_EQ(source->SetUrlMode(0), S_OK);
    ASSERT_EQ(source->Load(Wide(server.Url("/video?id=7&len=60000&begin=0")).c_str(), nullptr), S_OK);
    EXPECT_EQ(source->MediaType().majortype, MEDIATYPE_Stream);
    EXPECT_EQ(source->MediaType().subtype, FlvHttpSource::StreamSubtype);
    LONG value = 0;
    ASSERT_EQ(source->GetTotalTime(&value), S_OK);
    EXPECT_EQ(value, 60000);
    ASSERT_EQ(source->IsSeekable(&value), S_OK);
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(DownloadEnds());
    EXPECT_EQ(ReadAll(static_cast<LONG>(first.size())), Text(first));

    ASSERT_EQ(source->RestartAt(20000), S_OK);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].Target(), "/video?id=7&&begin=20000&len=40000");
    const auto headers = server.Requests()[1].headerLines;
    for (const char* line : {"Connection: Keep-Alive", "Accept: */*", "User-Agent: Lumaro"})
        EXPECT_NE(std::find(headers.begin(), headers.end(), line), headers.end()) << line;
    ASSERT_EQ(source->GetBeginTime(&value), S_OK);
    EXPECT_EQ(value, 20000);
    LONGLONG total = 0;
    LONGLONG current = 0;
    ASSERT_EQ(source->QueryProgress(&total, &current), S_OK);
    EXPECT_EQ(total, 400000000);
    EXPECT_LE(current, total);
    ASSERT_TRUE(DownloadEnds());
    ASSERT_EQ(source->QueryProgress(&total, &current), S_OK);
    EXPECT_EQ(current, total);
    EXPECT_EQ(ReadAll(static_cast<LONG>(second.size())), Text(second));

    // Beyond the total length, or negative, the download stays as it is.
    EXPECT_EQ(source->RestartAt(60001), E_FAIL);
    EXPECT_EQ(source->RestartAt(-1), E_FAIL);
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(FlvHttpSourceTest, ModeOneReadsSecondsAndRefusesRestarts)
{
    HttpReply reply = HttpReply::Ok(Text(FlvBytes({{9, 0, 10}})), "video/x-flv");
    reply.repeat = true;
    server.Add(reply);
    const struct {
        const char* query;
        LONG total;
    } cases[] = {
        {"/clip.flv?a=1&l=90&len=5", 90000},
        {"/clip.flv?len=5", 0},
        {"/clip.flv", 0},
        {"/clip.flv?l=99999999999", 0x7FFFFFFF},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.query);
        HRESULT hr = E_FAIL;
        ComPtr<FlvHttpSource> fresh = CreateFlvHttpSource(nullptr, &hr);
        ASSERT_EQ(fresh->Load(Wide(server.Url(entry.query)).c_str(), nullptr), S_OK);
        LONG value = -1;
        ASSERT_EQ(fresh->GetTotalTime(&value), S_OK);
        EXPECT_EQ(value, entry.total);
        ASSERT_EQ(fresh->IsSeekable(&value), S_OK);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(fresh->RestartAt(1000), E_FAIL);
    }
}

TEST_F(FlvHttpSourceTest, ReadsOnlyWhatHasArrivedWhileTheDownloadIsHeld)
{
    const Bytes file = FlvBytes({{9, 0, 400}, {8, 120, 400}, {9, 5000, 400}, {18, 9000, 10}});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    HttpReply reply;
    reply.headers = {"Content-Length: " + std::to_string(file.size())};
    reply.chunks = {Text(Bytes(file.begin(), file.begin() + 1000)), Text(Bytes(file.begin() + 1000, file.end()))};
    reply.beforeChunk = [released](size_t) { released.wait(); };
    server.Add(reply);

    ASSERT_EQ(source->SetUrlMode(0), S_OK);
    ASSERT_EQ(source->Load(Wide(server.Url("/slow?len=10000")).c_str(), nullptr), S_OK);
    ASSERT_TRUE(WaitFor([this] { return source->CheckAvailable(1000) == S_OK; }));
    LONG downloaded = 0;
    ASSERT_EQ(source->GetDownloadedTime(&downloaded), S_OK);
    // The third tag's header has arrived, its data not yet.
    EXPECT_EQ(downloaded, 5000);
    EXPECT_EQ(source->CheckAvailable(1001), S_FALSE);
    LONGLONG total = -1;
    LONGLONG available = -1;
    ASSERT_EQ(Reader()->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(available, 1000);
    BYTE bytes[16] = {};
    EXPECT_TRUE(FAILED(Reader()->SyncRead(1001, 4, bytes)));
    EXPECT_EQ(Reader()->SyncRead(996, 4, bytes), S_OK);

    release.set_value();
    ASSERT_TRUE(DownloadEnds());
    ASSERT_EQ(source->GetDownloadedTime(&downloaded), S_OK);
    EXPECT_EQ(downloaded, 10000);
    EXPECT_EQ(source->CheckAvailable(static_cast<LONGLONG>(file.size())), S_OK);
    EXPECT_EQ(source->CheckAvailable(static_cast<LONGLONG>(file.size()) + 1), E_FAIL);
    EXPECT_EQ(ReadAll(static_cast<LONG>(file.size())), Text(file));
}

TEST_F(FlvHttpSourceTest, AResponseThatIsNoFlvIsStoredButNotWalked)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::string body = "<html>" + std::string(3000, 'x') + "FLV" + std::string(500, '\t');
    HttpReply reply;
    reply.headers = {"Content-Length: " + std::to_string(body.size())};
    reply.chunks = {body.substr(0, 2000), body.substr(2000)};
    reply.beforeChunk = [released](size_t) { released.wait(); };
    server.Add(reply);
    ASSERT_EQ(source->Load(Wide(server.Url("/page?l=3")).c_str(), nullptr), S_OK);
    ASSERT_TRUE(WaitFor([this] { return source->CheckAvailable(2000) == S_OK; }));
    LONG downloaded = -1;
    ASSERT_EQ(source->GetDownloadedTime(&downloaded), S_OK);
    EXPECT_EQ(downloaded, 0);
    release.set_value();
    ASSERT_TRUE(DownloadEnds());
    ASSERT_EQ(source->GetDownloadedTime(&downloaded), S_OK);
    EXPECT_EQ(downloaded, 3000);
    EXPECT_EQ(ReadAll(static_cast<LONG>(body.size())), body);
}

TEST_F(FlvHttpSourceTest, AFailedRequestLeavesAnEmptyFinishedDownload)
{
    ASSERT_EQ(source->Load(Wide(server.Url("/missing?l=3")).c_str(), nullptr), S_OK);
    ASSERT_TRUE(DownloadEnds());
    EXPECT_EQ(source->CheckAvailable(0), S_OK);
    EXPECT_EQ(source->CheckAvailable(1), E_FAIL);
    BYTE byte = 0;
    EXPECT_TRUE(FAILED(Reader()->SyncRead(0, 1, &byte)));
}

TEST_F(FlvHttpSourceTest, AbortEndsTheDownloadAndEveryRead)
{
    HttpReply reply;
    reply.headers = {"Content-Length: 100000"};
    reply.chunks = {std::string(500, 'a'), std::string(99500, 'b')};
    reply.chunkDelay = std::chrono::seconds(60);
    server.Add(reply);
    ASSERT_EQ(source->Load(Wide(server.Url("/stall?l=3")).c_str(), nullptr), S_OK);
    ASSERT_TRUE(WaitFor([this] { return source->CheckAvailable(500) == S_OK; }));
    ASSERT_EQ(source->AbortOperation(), S_OK);
    EXPECT_EQ(source->CheckAvailable(0), E_FAIL);
    BYTE byte = 0;
    EXPECT_EQ(Reader()->SyncRead(0, 1, &byte), E_ABORT);
}

TEST_F(FlvHttpSourceTest, TheTemporaryFileGoesWithTheFilter)
{
    HttpReply reply = HttpReply::Ok(Text(FlvBytes({{9, 0, 1000}})), "video/x-flv");
    reply.repeat = true;
    server.Add(reply);
    ASSERT_EQ(source->SetUrlMode(0), S_OK);
    ASSERT_EQ(source->Load(Wide(server.Url("/v?len=1000")).c_str(), nullptr), S_OK);
    ASSERT_TRUE(DownloadEnds());
    // The written file keeps its reader only; a restart replaces it.
    EXPECT_EQ(DescriptorsIn(folder.Path()), 1);
    ASSERT_EQ(source->RestartAt(500), S_OK);
    ASSERT_TRUE(DownloadEnds());
    EXPECT_EQ(DescriptorsIn(folder.Path()), 1);
    source = nullptr;
    EXPECT_EQ(DescriptorsIn(folder.Path()), 0);
    DIR* listing = ::opendir(folder.Path().c_str());
    ASSERT_NE(listing, nullptr);
    int names = 0;
    while (dirent* entry = ::readdir(listing))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            ++names;
    ::closedir(listing);
    EXPECT_EQ(names, 0);
}

TEST_F(FlvHttpSourceTest, TheSplitterSeeksBeyondTheDownloadThroughARestart)
{
    const std::string full = folder.File("full.flv");
    const std::string tail = folder.File("tail.flv");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i "
                                        "sine=frequency=440:sample_rate=22050 -t 6 -c:v flv1 -g 25 -c:a libmp3lame "
                                        "-ar 22050 -f flv '"
                                        + full + "'"));
    ASSERT_TRUE(test_support::RunFfmpeg("-ss 4 -i '" + full + "' -c copy -f flv '" + tail + "'"));
    const Bytes fullBytes = test_support::ReadBytes(full);
    const Bytes tailBytes = test_support::ReadBytes(tail);
    ::unlink(full.c_str());
    ::unlink(tail.c_str());
    ASSERT_GT(fullBytes.size(), 10000u);
    // A quarter of the file, then a pause that ends when the client goes.
    const size_t quarter = fullBytes.size() / 4;
    HttpReply slow;
    slow.pathPrefix = "/v?id=1&len=";
    slow.headers = {"Content-Length: " + std::to_string(fullBytes.size())};
    slow.chunks = {Text(Bytes(fullBytes.begin(), fullBytes.begin() + quarter)),
                   Text(Bytes(fullBytes.begin() + quarter, fullBytes.end()))};
    slow.chunkDelay = std::chrono::seconds(60);
    server.Add(slow);
    HttpReply rest = HttpReply::Ok(Text(tailBytes), "video/x-flv");
    rest.pathPrefix = "/v?id=1&&begin=4000&len=2000";
    server.Add(rest);

    ASSERT_EQ(source->SetUrlMode(0), S_OK);
    ASSERT_EQ(source->Load(Wide(server.Url("/v?id=1&len=6000")).c_str(), nullptr), S_OK);
    ASSERT_TRUE(WaitFor([&] { return source->CheckAvailable(static_cast<LONGLONG>(quarter)) == S_OK; }));
    splitter_test::SplitterChain chain;
    ASSERT_EQ(S_OK, chain.BuildOn(source, CreateFlvSplitter(nullptr, nullptr)));
    LONGLONG start = 4 * splitter_test::kSecond;
    ASSERT_EQ(S_OK,
              chain.splitter->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    ASSERT_TRUE(chain.RunToEnd());
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].Target(), "/v?id=1&&begin=4000&len=2000");
    // The pictures of the second download, timed on from the requested time.
    const auto video = splitter_test::SinkOf(chain, 9).Samples();
    ASSERT_EQ(video.size(), VideoTags(tailBytes));
    EXPECT_EQ(video.front().start, 0);
    EXPECT_EQ(video[1].start, splitter_test::kSecond / 25);
}

TEST(FlvTagWalkerTest, FindsTheHighestTimeOverPiecesOfAnySize)
{
    const Bytes file = FlvBytes({{9, 0, 300}, {8, 700, 0}, {9, 40, 3}, {18, 90000, 20}, {9, 0x123456, 1}}, 13);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{15}, size_t{256}, file.size()}) {
        SCOPED_TRACE(piece);
        FlvTagWalker walker;
        for (size_t at = 0; at < file.size(); at += piece)
            walker.Feed(file.data() + at, std::min(piece, file.size() - at));
        EXPECT_EQ(walker.HighestTime(), 0x123456u);
    }
    FlvTagWalker damaged;
    Bytes shortHeader = FlvBytes({{9, 500, 1}}, 9);
    shortHeader[8] = 4;
    damaged.Feed(shortHeader.data(), shortHeader.size());
    EXPECT_EQ(damaged.HighestTime(), 0u);
}

} // namespace
} // namespace flv_source_test
