/*
 * Tests downloads to files, both through the queue with its worker and by running a single job
 * directly. A local server sends bodies in delayed pieces so that a test can observe or cancel a
 * download while it is under way. Downloads are queued before the queue is started, which fixes
 * their order, and progress is then polled with a time limit. The finished or missing target files
 * show the outcome. The failed write is tried in a child process, because the file size limit it
 * needs applies to a whole process.
 */
#include "Lumaro/library/DownloadQueue.h"

#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <semaphore>
#include <thread>

namespace {

using namespace std::chrono_literals;
using test_support::HttpReply;

std::string Body(std::size_t size, char seed)
{
    std::string body(size, '\0');
    // The pattern repeats every 251 bytes, because 7 and 251 share no factor. The 8192-byte pieces
    // used below are no multiple of 251, so a lost or swapped piece changes the content.
    for (std::size_t at = 0; at < size; ++at)
        body[at] = static_cast<char>(seed + at * 7 % 251);
    return body;
}

// Downloads the URL to the target with files limited to 16 KB; succeeds when the write
// failed with its own error and left no file.
const test_support::ChildBody
    kDownloadPastTheSizeLimit("download-past-the-size-limit", [](const test_support::ChildArguments& urlAndTarget) {
        // By default this signal would end the process when a write passes the limit. Ignored, it
        // lets the write fail with an error that the download can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16 * 1024, 16 * 1024};
        // The limit stays in force for the rest of the process, which is why this runs in a child.
        if (urlAndTarget.size() != 2 || setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return ChildFailed;
        DownloadJob job;
        job.url = Utf8ToWide(urlAndTarget[0]);
        job.targetPath = Utf8ToWide(urlAndTarget[1]);
        const HRESULT hr = RunDownloadJob(job);
        const bool failedWrite = hr == HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
        // Both must hold: the write's own error came back, and the partial file is gone.
        return failedWrite && !std::filesystem::exists(urlAndTarget[1]) ? ChildOk : ChildFailed;
    });

// A reply that sends the body in pieces with a pause before each.
HttpReply SlowReply(const std::string& path, const std::string& body, std::size_t pieces,
                    std::chrono::milliseconds pause)
{
    HttpReply reply;
    reply.pathPrefix = path;
    reply.headers = {"Content-Type: application/octet-stream", "Content-Length: " + std::to_string(body.size())};
    // The number of pieces must not exceed the body's size, or the step would be 0 and the loop
    // would not end. 65536 bytes in 8 pieces gives 8192 each; a remainder would go out as one
    // more, shorter piece.
    const std::size_t piece = body.size() / pieces;
    for (std::size_t at = 0; at < body.size(); at += piece)
        reply.chunks.push_back(body.substr(at, piece));
    reply.chunkDelay = pause;
    return reply;
}

std::string FileText(const std::string& path)
{
    // A file that cannot be opened reads as empty text, so comparing with a non-empty body also
    // shows that the file exists.
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

template <class Condition>
bool WaitFor(Condition condition)
{
    // Asks every 2 ms for up to 30 seconds on the calling thread. The condition is asked at least
    // once.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class DownloadQueueTest : public ::testing::Test {
protected:
    std::string Target(const char* name) const { return folder.Path() + "/" + name; }

    test_support::TemporaryFolder folder;
    // Released once the test has seen a download halfway; declared before the server,
    // whose thread may wait on it until the server ends.
    std::binary_semaphore halfwaySeen{0};
    test_support::TestHttpServer server;
};

TEST_F(DownloadQueueTest, QueuedDownloadsRunInOrderAndReportProgress)
{
    const std::string first = Body(64 * 1024, 'a');
    const std::string second = Body(3000, 'q');
    HttpReply slow = SlowReply("/first", first, 8, 40ms);
    // The second half waits until the test has seen the first, however slow the machine.
    slow.beforeChunk = [this](std::size_t chunk) {
        // Pieces 0 to 3 are half of the body. The wait ends after a minute even without a release,
        // so a test that fails early does not hold the server's thread for good.
        if (chunk == 4)
            halfwaySeen.try_acquire_for(std::chrono::minutes(1));
    };
    server.Add(slow);
    server.Add(HttpReply::Ok(second, "application/octet-stream"));
    DownloadQueue downloads;
    // Id 0 asks about whichever download is running, and -1 means there is none.
    ASSERT_EQ(downloads.GetDownloadState(0), -1);
    LONGLONG firstId = 0;
    LONGLONG secondId = 0;
    // Both are queued before Start, so the ids are given in order and the second has to wait
    // behind the first.
    ASSERT_EQ(downloads.QueueDownload(Utf8ToWide(server.Url("/first")), Utf8ToWide(Target("one.bin")), &firstId), S_OK);
    ASSERT_EQ(downloads.QueueDownload(Utf8ToWide(server.Url("/second")), Utf8ToWide(Target("two.bin")), &secondId),
              S_OK);
    EXPECT_EQ(firstId, 1);
    EXPECT_EQ(secondId, 2);
    ASSERT_EQ(downloads.Queue().Start(), S_OK);

    LONG seen = -1;
    // Keeps the value that met the condition, so the later check compares with what was really
    // seen.
    ASSERT_TRUE(WaitFor([&] { return (seen = downloads.GetDownloadState(0)) > 10 && seen < 100; }));
    halfwaySeen.release();
    // The state rises while the first download runs, asked by its own id too.
    ASSERT_TRUE(WaitFor([&] { return downloads.GetDownloadState(firstId) > seen; }));
    EXPECT_EQ(downloads.GetDownloadState(secondId), -1);
    // Both parts are needed. The state can be -1 between the two downloads, and the second request
    // arrives before its file is complete.
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 2 && downloads.GetDownloadState(0) == -1; }));
    downloads.Queue().Stop();
    EXPECT_EQ(server.Requests()[0].Target(), "/first");
    EXPECT_EQ(FileText(Target("one.bin")), first);
    EXPECT_EQ(FileText(Target("two.bin")), second);
}

TEST_F(DownloadQueueTest, CancelEndsTheRunningDownloadAndDropsAPendingOne)
{
    // 64 pieces of 1024 bytes with 100 ms before each take over six seconds, which leaves time to
    // cancel halfway.
    server.Add(SlowReply("/slow", Body(64 * 1024, 's'), 64, 100ms));
    server.Add(HttpReply::Ok("after", "text/plain"));
    DownloadQueue downloads;
    LONGLONG slow = 0;
    LONGLONG dropped = 0;
    LONGLONG after = 0;
    downloads.QueueDownload(Utf8ToWide(server.Url("/slow")), Utf8ToWide(Target("slow.bin")), &slow);
    downloads.QueueDownload(Utf8ToWide(server.Url("/dropped")), Utf8ToWide(Target("dropped.bin")), &dropped);
    downloads.QueueDownload(Utf8ToWide(server.Url("/after")), Utf8ToWide(Target("after.bin")), &after);
    ASSERT_EQ(downloads.Queue().Start(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return downloads.GetDownloadState(slow) > 1; }));
    // The pending one is cancelled first, while the slow download still keeps the worker busy. In
    // the other order the worker could already have started it.
    ASSERT_EQ(downloads.CancelDownload(dropped), S_OK);
    ASSERT_EQ(downloads.CancelDownload(slow), S_OK);
    // The last download can only finish once the cancelled one has made way, so its file shows
    // that the queue went on.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(Target("after.bin")); }));
    downloads.Queue().Stop();
    const auto requests = server.Requests();
    // Two requests, for the slow and the last download: the dropped one did not reach the server.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Target(), "/after");
    EXPECT_FALSE(std::filesystem::exists(Target("slow.bin")));
    EXPECT_FALSE(std::filesystem::exists(Target("dropped.bin")));
    EXPECT_EQ(FileText(Target("after.bin")), "after");
}

TEST_F(DownloadQueueTest, ARunningJobSeesItsCancelAsAbort)
{
    server.Add(SlowReply("/slow", Body(64 * 1024, 's'), 64, 100ms));
    DownloadJob job;
    job.url = Utf8ToWide(server.Url("/slow"));
    job.targetPath = Utf8ToWide(Target("slow.bin"));
    // The job runs on the test's own thread below, so a second thread has to set the flag once
    // some progress has been made.
    std::thread canceller([&] {
        WaitFor([&] { return job.progress > 1; });
        job.cancelled = true;
    });
    EXPECT_EQ(RunDownloadJob(job), E_ABORT);
    // Joined while the job still exists, since the thread refers to it.
    canceller.join();
    EXPECT_FALSE(std::filesystem::exists(Target("slow.bin")));
}

TEST_F(DownloadQueueTest, AFailedWriteEndsTheDownloadWithItsErrorAndLeavesNoFile)
{
    // At 256 KB the body is far past the child's 16 KB limit, so the write fails partway. The
    // server stays in this process and the child reaches it by the address.
    server.Add(HttpReply::Ok(Body(256 * 1024, 'w'), "application/octet-stream"));
    const std::string target = Target("big.bin");
    EXPECT_EQ(kDownloadPastTheSizeLimit.Run({server.Url("/big"), target}), ChildOk);
    EXPECT_FALSE(std::filesystem::exists(target));
}

} // namespace
