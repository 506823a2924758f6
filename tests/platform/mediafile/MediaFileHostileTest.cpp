// Files that try to make the reader open something else, damaged files and things
// that are no files: each open fails, nothing else is opened, nothing is printed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/com/UniqueFd.h"
#include "platform/kernel/LastError.h"
#include "platform/mediafile/MediaFile.h"
#include "platform/mediafile/MediaLog.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"

namespace {

using test_support::RunFfmpeg;
using test_support::TemporaryFolder;

// Guards the collected lines, so that a log call on another thread cannot change the vector while
// the test reads it.
std::mutex loggedLock;
std::vector<std::string> logged;

void CollectLine(std::string_view line)
{
    std::lock_guard<std::mutex> hold(loggedLock);
    logged.emplace_back(line);
}

// A TCP listener on 127.0.0.1 that tells whether anyone connected.
class LoopbackListener {
public:
    // The zeroed address asks for port 0, so the kernel picks a free port and getsockname reads it
    // back. If bind, listen or getsockname fails, port_ stays 0, which the test checks before it
    // relies on the listener.
    LoopbackListener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(socket_.Get(), 8) == 0
            && ::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    int Port() const { return port_; }
    bool Connected() const
    {
        // The kernel completes a connection while it waits in the backlog, so one made earlier is
        // still found here. The socket does not block, so without a connection accept4 fails at
        // once. Each call takes one connection off the queue and closes it.
        UniqueFd peer(::accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        return static_cast<bool>(peer);
    }

private:
    UniqueFd socket_;
    int port_ = 0;
};

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the caller goes on.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(MediaFileHostileTest, OpensNothingButTheGivenRegularFile)
{
    TemporaryFolder folder("lumaro-dshow");
    // A folder of its own, so that the watch on it reports nothing about the files under test.
    TemporaryFolder outside("lumaro-dshow-outside");
    const std::string secret = outside.File("secret.ts");
    // The secret is a real, playable sound file: a reader that followed one of the lists would
    // find valid media there, so a failed open is not owed to a broken target.
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i sine=duration=1 -c:a mp2 '" + secret + "'"));
    LoopbackListener listener;
    ASSERT_NE(listener.Port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/segment.ts";

    WriteText(folder.File("list.m3u8"),
              "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1,\n" + secret + "\n#EXTINF:1,\n" + url
                  + "\n#EXT-X-ENDLIST\n");
    WriteText(folder.File("list.ffconcat"), "ffconcat version 1.0\nfile '" + secret + "'\nfile '" + url + "'\n");
    // The session description names the listener's port, but as RTP, which runs over UDP; the TCP
    // listener notices only the URLs.
    WriteText(folder.File("session.sdp"),
              "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio "
                  + std::to_string(listener.Port()) + " RTP/AVP 0\n");
    std::vector<unsigned char> noise(64 * 1024);
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(38);
    for (unsigned char& byte : noise)
        byte = static_cast<unsigned char>(random());
    test_support::WriteBytes(folder.File("noise.mp4"), noise);
    test_support::WriteBytes(folder.File("tiny.mp4"), {0x00, 0x00});
    // An ID3v2 tag that claims 256 MiB and ends at once.
    test_support::WriteBytes(folder.File("tag.mp3"), {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0});
    const std::string clip = folder.File("clip.mp4");
    ASSERT_TRUE(
        RunFfmpeg("-f lavfi -i testsrc=size=160x120:rate=10:duration=2 -c:v libx264 -preset ultrafast '" + clip + "'"));
    // By default FFmpeg's MP4 muxer writes the index after the media data, so the first half of
    // the file has samples but no index to find them with.
    std::filesystem::resize_file(clip, std::filesystem::file_size(clip) / 2);
    // Opening a FIFO for reading can block until a writer comes, so this case also shows that the
    // file type is checked before any read.
    ASSERT_EQ(::mkfifo(folder.File("pipe.mp3").c_str(), 0600), 0);
    // A writer that holds the FIFO open: a reader would get data and wait for more.
    UniqueFd writer(::open(folder.File("pipe.mp3").c_str(), O_RDWR | O_CLOEXEC));

    // The watch starts only after the secret has been written, or ffmpeg's own access would count.
    // Watching a folder also reports the files directly in it.
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_GE(::inotify_add_watch(watch.Get(), outside.Path().c_str(), IN_OPEN | IN_ACCESS), 0);

    struct Case {
        std::string path;
        HRESULT result;
    };
    // The results fall into three groups. A regular file that is no usable media gives E_FAIL. A
    // FIFO, a folder, a URL or a relative path gives E_INVALIDARG. An absolute path with nothing
    // there gives the code for a missing file.
    const std::vector<Case> cases = {
        {folder.File("list.m3u8"), E_FAIL},
        {folder.File("list.ffconcat"), E_FAIL},
        {folder.File("session.sdp"), E_FAIL},
        {folder.File("noise.mp4"), E_FAIL},
        {folder.File("tiny.mp4"), E_FAIL},
        {folder.File("tag.mp3"), E_FAIL},
        {clip, E_FAIL},
        {folder.File("pipe.mp3"), E_INVALIDARG},
        {folder.Path(), E_INVALIDARG},
        {url, E_INVALIDARG},
        {"clip.mp4", E_INVALIDARG},
        {folder.File("missing.mp3"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    };
    // The sink stays set for all the opens, so that messages go to it while stderr is captured and
    // must remain empty.
    SetMediaLogSink(CollectLine);
    test_support::StderrCapture stderrCapture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<MediaFile> file;
        EXPECT_EQ(MediaFile::Open(Utf8ToWide(c.path), MediaFileOptions{}, &file), c.result);
        EXPECT_FALSE(file);
    }
    EXPECT_EQ(stderrCapture.Take(), "");
    SetMediaLogSink(nullptr);

    EXPECT_FALSE(listener.Connected());
    char events[4096];
    // The descriptor does not block, so an empty event queue makes read return -1; a single open
    // or access in the folder would return a positive size.
    EXPECT_LT(::read(watch.Get(), events, sizeof events), 0) << "a file outside was opened";
    // The damaged MP4 told why, through the sink.
    std::lock_guard<std::mutex> hold(loggedLock);
    EXPECT_FALSE(logged.empty());
}

} // namespace
