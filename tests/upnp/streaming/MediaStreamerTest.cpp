#include "upnp/streaming/MediaStreamer.h"

#include "platform/com/MemoryStream.h"
#include "platform/microstack/WebHelpers.h"
#include "support/TemporaryFolder.h"
#include "upnp/soap/HttpAnswerHelpers.h"
#include "upnp/streaming/MediaResponseText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <sys/stat.h>

namespace {

using web_test::RawClient;

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// What the device's session does for "/media" requests: keeps the streamer while the
// connection lives and passes the drained queue on to it.
class StreamingSession : public WebConnectionHandler {
public:
    StreamingSession(std::function<bool(MediaSource&)> open, StreamReader& reader) : open_(open), reader_(reader) {}

    void OnRequest(WebConnection& connection, const HttpMessage& request) override
    {
        MediaSource source;
        if (!open_(source)) {
            connection.SendRaw(MediaResponseText::NotFoundAnswer(), true);
            return;
        }
        streamer_ =
            MediaStreamer::Start(connection.shared_from_this(), request, std::move(source), "audio/mpeg", reader_);
    }
    void OnSendNext(WebConnection&) override
    {
        if (streamer_)
            streamer_->SendNext();
    }
    void OnClose(WebConnection&) override { streamer_.reset(); }

private:
    std::function<bool(MediaSource&)> open_;
    StreamReader& reader_;
    std::shared_ptr<MediaStreamer> streamer_;
};

class MediaStreamerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reader.Start();
        path = folder.Path() + "/track.mp3";
        WebServer::Create(
            running.chain, 12, 0, 2048,
            [this](WebConnection&) {
                return std::make_shared<StreamingSession>([this](MediaSource& source) { return open(source); }, reader);
            },
            [](std::uint32_t) { return true; }, &server, htonl(INADDR_LOOPBACK));
    }
    void TearDown() override { reader.Stop(); }

    void WriteFile(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    std::string Get(const std::string& headers, const char* method = "GET", const char* version = "HTTP/1.1")
    {
        RawClient client(server->Port());
        client.Write(std::string(method) + " /R1.mp3 " + version + "\r\nHost: a\r\nConnection: close\r\n" + headers
                     + "\r\n");
        return client.ReadToClose();
    }

    test_support::TemporaryFolder folder;
    std::string path;
    std::function<bool(MediaSource&)> open = [this](MediaSource& source) { return OpenMediaFile(path, source); };
    // Several threads, as the media server runs it.
    StreamReader reader{4};
    web_test::RunningChain running;
    std::shared_ptr<WebServer> server;
};

TEST_F(MediaStreamerTest, WholeFileInBlocks)
{
    const std::string file = RandomBytes(300000, 1);
    WriteFile(file);
    const soap_test::HttpAnswer answer = soap_test::SplitAnswer(Get(""));
    EXPECT_EQ("HTTP/1.1 200 OK\r\nServer: Lumaro DMS Server\r\nAccept-Ranges: bytes\r\nContent-Type: audio/mpeg\r\n"
              "Transfer-Encoding: chunked\r\n\r\n",
              answer.head);
    EXPECT_TRUE(answer.complete);
    EXPECT_EQ(5, answer.chunks);
    EXPECT_TRUE(answer.body == file);

    const std::string raw10 = Get("", "GET", "HTTP/1.0");
    EXPECT_TRUE(raw10.ends_with(file));
    EXPECT_EQ(std::string::npos, raw10.find("chunked"));
}

TEST_F(MediaStreamerTest, RangesHeadAndErrors)
{
    const std::string file = RandomBytes(1000, 2);
    WriteFile(file);
    const soap_test::HttpAnswer single = soap_test::SplitAnswer(Get("Range: bytes=-500\r\n"));
    EXPECT_TRUE(single.head.starts_with("HTTP/1.1 206 Partial Content\r\nServer: Lumaro DMS Server\r\n"
                                        "Content-Range: bytes 500-999/1000\r\n"));
    EXPECT_TRUE(single.body == file.substr(500));

    const soap_test::HttpAnswer multi = soap_test::SplitAnswer(Get("Range: bytes=0-1,5-6\r\n"));
    const std::size_t start = multi.head.find("boundary=\"") + 10;
    const std::string boundary = multi.head.substr(start, multi.head.find('"', start) - start);
    EXPECT_TRUE(boundary.find("{-S3P4R470R-}") != std::string::npos) << multi.head;
    EXPECT_EQ("\r\n--" + boundary + "\r\nContent-Type: audio/mpeg\r\nContent-Range: bytes 0-1/1000\r\n\r\n"
                  + file.substr(0, 2) + "\r\n--" + boundary
                  + "\r\nContent-Type: audio/mpeg\r\nContent-Range: bytes 5-6/1000\r\n\r\n" + file.substr(5, 2)
                  + "\r\n--" + boundary + "--\r\n",
              multi.body);

    EXPECT_EQ("HTTP/1.1 200 OK\r\nServer: Lumaro DMS Server\r\nAccept-Ranges: bytes\r\nContent-Type: audio/mpeg\r\n"
              "contentFeatures.dlna.org: \r\nTransfer-Encoding: chunked\r\n\r\n",
              Get("getcontentFeatures.dlna.org: 1\r\n", "HEAD"));
    EXPECT_EQ("HTTP/1.1 416 Requested range not satisfiable \r\nContent-Length: 0\r\n\r\n",
              Get("Range: bytes=1000-\r\n"));
    EXPECT_EQ("HTTP/1.1 501 Specified method not implemented\r\nContent-Length: 0\r\n\r\n", Get("", "POST"));
}

TEST_F(MediaStreamerTest, HeadKeepsTheConnectionForTheNextRequest)
{
    WriteFile("0123456789");
    RawClient client(server->Port());
    client.Write("HEAD /R1.mp3 HTTP/1.1\r\nHost: a\r\n\r\nGET /R1.mp3 HTTP/1.1\r\nHost: a\r\nConnection: "
                 "close\r\n\r\n");
    const std::string both = client.ReadToClose();
    const std::size_t second = both.find("HTTP/1.1 200", 1);
    ASSERT_NE(std::string::npos, second) << both;
    EXPECT_TRUE(both.substr(0, second).ends_with("\r\n\r\n"));
    EXPECT_EQ("0123456789", soap_test::SplitAnswer(both.substr(second)).body);
}

TEST_F(MediaStreamerTest, StreamSource)
{
    const std::string picture = RandomBytes(70000, 3);
    open = [&](MediaSource& source) {
        source.size = picture.size();
        return SUCCEEDED(MemoryStream::Create(std::span(reinterpret_cast<const BYTE*>(picture.data()), picture.size()),
                                              &source.stream));
    };
    const soap_test::HttpAnswer answer = soap_test::SplitAnswer(Get("Range: bytes=65530-65545\r\n"));
    EXPECT_TRUE(answer.head.starts_with("HTTP/1.1 206 "));
    EXPECT_TRUE(answer.body == picture.substr(65530, 16));
}

TEST_F(MediaStreamerTest, FileThatShrinksEndsWithoutTheLastChunk)
{
    WriteFile(RandomBytes(32 << 20, 4));
    RawClient client(server->Port());
    client.Write("GET /R1.mp3 HTTP/1.1\r\nHost: a\r\n\r\n");
    std::string received = client.Read(1 << 20);
    ASSERT_EQ(std::size_t{1} << 20, received.size());
    std::filesystem::resize_file(path, 0);
    bool closed = false;
    received += client.ReadToClose(&closed);
    EXPECT_TRUE(closed);
    EXPECT_LT(received.size(), std::size_t{32} << 20);
    EXPECT_FALSE(received.ends_with("0\r\n\r\n"));
}

TEST_F(MediaStreamerTest, ClientsThatLeaveWithReadsInFlight)
{
    WriteFile(RandomBytes(8 << 20, 5));
    for (int i = 0; i < 20; ++i) {
        RawClient client(server->Port());
        client.Write("GET /R1.mp3 HTTP/1.1\r\nHost: a\r\n\r\n");
        ASSERT_EQ(std::size_t{1} << 20, client.Read(1 << 20).size());
    }
    // Still serving.
    EXPECT_TRUE(soap_test::SplitAnswer(Get("Range: bytes=0-3\r\n")).head.starts_with("HTTP/1.1 206"));
}

// The body with its multipart boundary, which differs between requests, named alike.
std::string WithoutBoundary(const soap_test::HttpAnswer& answer)
{
    const std::size_t start = answer.head.find("boundary=\"");
    if (start == std::string::npos)
        return answer.body;
    const std::string boundary = answer.head.substr(start + 10, answer.head.find('"', start + 10) - start - 10);
    std::string body = answer.body;
    for (std::size_t at = body.find(boundary); at != std::string::npos; at = body.find(boundary, at))
        body.replace(at, boundary.size(), "B");
    return body;
}

TEST_F(MediaStreamerTest, ClientsAtOnceGetTheBytesThatEachGetsAlone)
{
    const std::string file = RandomBytes(24 << 20, 6);
    WriteFile(file);
    const std::vector<std::string> ranges = {"",
                                             "Range: bytes=0-\r\n",
                                             "Range: bytes=-5000000\r\n",
                                             "Range: bytes=1000-9000999\r\n",
                                             "Range: bytes=7-7\r\n",
                                             "Range: bytes=0-99,3000000-12000000,20000000-\r\n",
                                             "Range: bytes=65530-65545,1-2\r\n",
                                             "Range: bytes=23000000-99999999\r\n"};
    std::vector<soap_test::HttpAnswer> alone;
    for (const std::string& range : ranges)
        alone.push_back(soap_test::SplitAnswer(Get(range)));
    EXPECT_TRUE(alone[0].body == file);
    EXPECT_TRUE(alone[2].body == file.substr(file.size() - 5000000));
    EXPECT_TRUE(alone[3].body == file.substr(1000, 9000000));
    EXPECT_TRUE(alone[7].body == file.substr(23000000));

    // Each client from an address of its own, so that all are served at once; they read
    // nothing at first, so that every answer waits for room in its socket.
    std::vector<std::string> together(ranges.size());
    std::vector<std::thread> clients;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        clients.emplace_back([&, i] {
            RawClient client(server->Port(), htonl(INADDR_LOOPBACK + 1 + static_cast<std::uint32_t>(i)));
            client.Write("GET /R1.mp3 HTTP/1.1\r\nHost: a\r\nConnection: close\r\n" + ranges[i] + "\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            together[i] = client.ReadToClose();
        });
    for (std::thread& client : clients)
        client.join();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const soap_test::HttpAnswer answer = soap_test::SplitAnswer(together[i]);
        EXPECT_TRUE(answer.complete) << ranges[i];
        EXPECT_EQ(alone[i].head.substr(0, 40), answer.head.substr(0, 40)) << ranges[i];
        EXPECT_TRUE(WithoutBoundary(answer) == WithoutBoundary(alone[i])) << ranges[i];
    }
}

TEST(OpenMediaFile, OnlyRegularFilesThatAreNotEmpty)
{
    test_support::TemporaryFolder folder;
    const std::string fifo = folder.Path() + "/fifo.mp3";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::ofstream(folder.Path() + "/empty.mp3");
    std::ofstream(folder.Path() + "/one.mp3") << "1";
    for (const char* name : {"/fifo.mp3", "/empty.mp3", "/missing.mp3", ""}) {
        MediaSource source;
        EXPECT_FALSE(OpenMediaFile(folder.Path() + name, source)) << name;
    }
    MediaSource source;
    ASSERT_TRUE(OpenMediaFile(folder.Path() + "/one.mp3", source));
    EXPECT_EQ(1u, source.size);
}

} // namespace
