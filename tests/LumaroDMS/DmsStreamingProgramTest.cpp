// Streaming from the real server, in a private network namespace with 127.0.0.1
// admitted, over a library of generated files.
#include "DmsTestHelpers.h"
#include "ServedLibraryHelpers.h"
#include "common/MediaFileTypes.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/MemoryStream.h"
#include "platform/text/Utf.h"
#include "support/NetworkNamespace.h"
#include "upnp/soap/HttpAnswerHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <regex>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace dms_test;
using soap_test::HttpAnswer;
using soap_test::SplitAnswer;

// The same size and seed give the same bytes on each run, as the standard fixes the generator's
// sequence. Whole groups of four are filled, so a size of 10 would leave the last two bytes zero;
// the sizes used here are multiples of four.
std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const std::uint32_t value = random();
        std::memcpy(&bytes[i], &value, 4);
    }
    return bytes;
}

// The headers argument must hold complete lines with their line ends, because the blank line that
// ends the request is added right after it. Connection: close asks the server to end the
// connection after the answer, so the end of the stream is the end of the answer.
std::string Get(const std::string& path, const std::string& headers = "", const std::string& method = "GET",
                const std::string& version = "HTTP/1.1")
{
    return Exchange(method + " " + path + " " + version + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers
                    + "\r\n");
}

// A test calls Serve once and then requests files by the paths it has filled in. TearDown checks
// the exit code, so a server that fails while stopping fails the test too.
class DmsStreamingProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        // The suffix list has to be in place before Serve, because file types and their MIME types
        // are looked up in it.
        ASSERT_TRUE(InstallSuffixes(LUMARO_SOURCE_DIR "/Suffixes.xml"));
    }

    void TearDown() override
    {
        // Null when the test ended before Serve created it. The log can still be read after Stop,
        // since Log reads the file and does not need the process.
        if (program) {
            EXPECT_EQ(0, program->Stop()) << program->Log();
        }
    }

    // Builds the library, starts the program and reads every item's URL path by title.
    void Serve(const std::map<std::string, std::string>& files, const std::vector<std::string>& folderNames = {})
    {
        library = std::make_unique<ServedLibrary>(folders, files, folderNames);
        ASSERT_TRUE(library->Ok());
        program = std::make_unique<DmsProgram>(folders);
        ASSERT_TRUE(program->Started());
        // The Browse has to wait for this line, because the port already accepts connections
        // before the library is ready.
        ASSERT_TRUE(program->WaitForLog("Service started")) << program->Log();
        const std::string answer =
            Exchange(SoapRequestText("/ContentDirectory/control", "Browse",
                                     BrowseBody(std::to_string(library->Container()), "BrowseDirectChildren")));
        const std::string didl = ElementText(SplitAnswer(answer).body, "Result");
        // The lazy .*? ties a title to the nearest res after it. A dot does not match a line end
        // in this grammar, so title and res have to stand on one line of the DIDL.
        const std::regex item("<dc:title>([^<]*)</dc:title>.*?<res[^>]*>([^<]*)</res>");
        for (auto match = std::sregex_iterator(didl.begin(), didl.end(), item); match != std::sregex_iterator();
             ++match)
            paths[(*match)[1]] = UrlPath((*match)[2]);
        // Titles are the keys of the map, so two items with one title would give one entry and
        // fail here. Folders count too: OtherRequests has four files and one folder, so five
        // paths.
        ASSERT_EQ(files.size() + folderNames.size(), paths.size()) << didl;
    }

    // Members are destroyed in reverse order, so the program goes first, then the library, and the
    // folders last.
    DmsFolders folders;
    std::unique_ptr<ServedLibrary> library;
    std::unique_ptr<DmsProgram> program;
    // Item title to URL path, in the form that Get takes.
    std::map<std::string, std::string> paths;
};

TEST_F(DmsStreamingProgramTest, RangeHeaders)
{
    const std::string file = RandomBytes(1000, 1);
    Serve({{"tiny.mp3", file}});
    const std::string path = paths["tiny.mp3"];

    const HttpAnswer whole = SplitAnswer(Get(path));
    // The head is compared whole, so the order of the headers is fixed too. The answer is chunked
    // and carries no Content-Length.
    EXPECT_EQ("HTTP/1.1 200 OK\r\nServer: Lumaro DMS Server\r\nAccept-Ranges: bytes\r\nContent-Type: audio/mpeg\r\n"
              "Transfer-Encoding: chunked\r\n\r\n",
              whole.head);
    EXPECT_TRUE(whole.complete);
    // EXPECT_TRUE on the comparison keeps the binary contents out of a failure message.
    EXPECT_TRUE(whole.body == file);

    struct Case {
        std::string range;
        std::uint64_t first;
        std::uint64_t last;
    };
    // Both ends are inclusive, in a file of 1000 bytes. A suffix range counts from the end, so
    // -500 starts at 1000 - 500; an end past the file is cut to 999, and a suffix longer than the
    // file starts at 0.
    const Case partial[] = {
        {"bytes=0-", 0, 999}, {"bytes=-500", 500, 999}, {"bytes=900-2000", 900, 999}, {"bytes=-2000", 0, 999}};
    for (const Case& c : partial) {
        const HttpAnswer answer = SplitAnswer(Get(path, "Range: " + c.range + "\r\n"));
        EXPECT_TRUE(answer.head.starts_with("HTTP/1.1 206 Partial Content\r\nServer: Lumaro DMS Server\r\n"
                                            "Content-Range: bytes "
                                            + std::to_string(c.first) + "-" + std::to_string(c.last) + "/1000\r\n"))
            << c.range << answer.head;
        EXPECT_TRUE(answer.body == file.substr(c.first, c.last - c.first + 1)) << c.range;
    }
    // Both are well formed but leave no byte to send: 1000 is one past the last offset, and -0
    // asks for the last zero bytes.
    for (const char* range : {"bytes=1000-", "bytes=-0"})
        EXPECT_EQ("HTTP/1.1 416 Requested range not satisfiable \r\nContent-Length: 0\r\n\r\n",
                  Get(path, std::string("Range: ") + range + "\r\n"));
    // Seventeen one-byte ranges, 0-0 to 16-16, each valid in itself, so that their number is what
    // makes the server ignore the header.
    std::string seventeen = "bytes=0-0";
    for (int i = 1; i < 17; ++i)
        seventeen += "," + std::to_string(i) + "-" + std::to_string(i);
    // Such a header is ignored and the whole file comes with 200, not with an error: an end before
    // its start, no digits, a second dash, a number beyond 64 bits and too many ranges.
    for (const std::string& range : {std::string("bytes=5-2"), std::string("bytes=x-y"), std::string("bytes=1-2-3"),
                                     std::string("bytes=99999999999999999999-"), seventeen}) {
        const HttpAnswer answer = SplitAnswer(Get(path, "Range: " + range + "\r\n"));
        EXPECT_TRUE(answer.head.starts_with("HTTP/1.1 200 OK")) << range;
        EXPECT_TRUE(answer.body == file) << range;
    }

    const HttpAnswer multi = SplitAnswer(Get(path, "Range: bytes=0-1,5-6\r\n"));
    // The match keeps iterators into multi.head, so that string has to outlive it; a match against
    // a temporary string would dangle.
    const std::smatch boundary = [&] {
        std::smatch match;
        std::regex_search(multi.head, match, std::regex("multipart/byteranges; boundary=\"([^\"]+)\""));
        return match;
    }();
    // The two entries are the whole match and the boundary; without a match there would be none.
    ASSERT_EQ(2u, boundary.size()) << multi.head;
    const std::string b = boundary[1];
    // A line end precedes each boundary, the first included, and the closing one carries two more
    // dashes. The parts are file offsets 0 to 1 and 5 to 6, two bytes each.
    EXPECT_EQ("\r\n--" + b + "\r\nContent-Type: audio/mpeg\r\nContent-Range: bytes 0-1/1000\r\n\r\n" + file.substr(0, 2)
                  + "\r\n--" + b + "\r\nContent-Type: audio/mpeg\r\nContent-Range: bytes 5-6/1000\r\n\r\n"
                  + file.substr(5, 2) + "\r\n--" + b + "--\r\n",
              multi.body);
}

TEST_F(DmsStreamingProgramTest, OtherRequests)
{
    // folder.mp3 is a folder with a media suffix, so the suffix alone must not make an item
    // streamable.
    Serve({{"tiny.mp3", RandomBytes(1000, 2)},
           {"UPPER.MP3", "upper case"},
           {"empty.mp3", ""},
           {"fifo.mp3", "soon a fifo"}},
          {"folder.mp3"});
    const std::string tiny = paths["tiny.mp3"];
    const std::string notFound = "HTTP/1.1 404 File Not Found or File is Locked\r\nContent-Length: 0\r\n\r\n";

    // Asked for with the value 1, the header comes back even though it is empty; with 0 the
    // request counts as malformed.
    EXPECT_NE(std::string::npos,
              Get(tiny, "getcontentFeatures.dlna.org: 1\r\n").find("\r\ncontentFeatures.dlna.org: \r\n"));
    EXPECT_EQ("HTTP/1.1 400 Request is malformed or invalid \r\nContent-Length: 0\r\n\r\n",
              Get(tiny, "getcontentFeatures.dlna.org: 0\r\n"));
    // The item is looked up before the method is judged: POST gets 501 for this existing file but
    // 404 for the unknown R999999 below.
    EXPECT_EQ("HTTP/1.1 501 Specified method not implemented\r\nContent-Length: 0\r\n\r\n",
              Get(tiny, "Content-Length: 0\r\n", "POST"));
    // Ending with the blank line shows that no body follows the head.
    const std::string head = Get(tiny, "", "HEAD");
    EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n") && head.ends_with("\r\n\r\n")) << head;
    EXPECT_EQ(notFound, Get("/media/R999999.mp3"));
    EXPECT_EQ(notFound, Get("/media/R999999.mp3", "Content-Length: 0\r\n", "POST"));

    // The suffix keeps its case in the path. Its lower-case form has to reach the same file,
    // whereas another suffix on an existing item is refused.
    const std::string upper = paths["UPPER.MP3"];
    ASSERT_TRUE(upper.ends_with(".MP3")) << upper;
    EXPECT_EQ("upper case", SplitAnswer(Get(upper.substr(0, upper.size() - 4) + ".mp3")).body);
    EXPECT_EQ(notFound, Get(tiny.substr(0, tiny.size() - 4) + ".wav"));
    // A decoded zero byte must not end the path early, or the file named before it would be
    // served.
    EXPECT_EQ(notFound, Get(tiny + "%00.txt"));
    EXPECT_EQ(notFound, Get(paths["empty.mp3"]));
    EXPECT_EQ(notFound, Get(paths["folder.mp3"]));

    // The item was listed while the path was a regular file and is replaced afterwards. A plain
    // open of a FIFO for reading waits for a writer, so the 404 also shows that the server does
    // not get stuck there.
    const std::string fifo = library->PathOf("fifo.mp3");
    std::filesystem::remove(fifo);
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ(notFound, Get(paths["fifo.mp3"]));

    bool closed = false;
    // HTTP/1.0 has no chunked coding, so the file's bytes follow the head directly and the raw
    // answer ends with them.
    const std::string raw10 = Get(tiny, "", "GET", "HTTP/1.0");
    EXPECT_EQ(std::string::npos, raw10.find("chunked"));
    EXPECT_TRUE(raw10.ends_with(SplitAnswer(Get(tiny)).body));
    (void)closed;
}

TEST_F(DmsStreamingProgramTest, LargeFileWholeAndInRanges)
{
    // 16 MiB, eight of the server's file blocks; the large-file throughput lives in DmsBench.
    const std::string big = RandomBytes(16 << 20, 3);
    Serve({{"big.mp3", big}, {"small.mp3", "x"}});
    const std::string path = paths["big.mp3"];
    const HttpAnswer whole = SplitAnswer(Get(path));
    EXPECT_TRUE(whole.complete);
    EXPECT_TRUE(whole.body == big);

    std::mt19937_64 random(4);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (int i = 0; i < 12; ++i) {
        const std::uint64_t first = random() % big.size();
        // The remainder is below both the bytes left and 3 MiB, so last stays inside the file:
        // with first at the final byte the divisor is 1 and the range is that one byte.
        ranges.emplace_back(first, first + random() % std::min<std::uint64_t>(big.size() - first, 3 << 20));
    }
    // Five of the ranges go one after another first, so a wrong range shows up apart from trouble
    // with concurrency.
    for (int i = 0; i < 5; ++i) {
        const auto [first, last] = ranges[static_cast<std::size_t>(i)];
        const HttpAnswer answer =
            SplitAnswer(Get(path, "Range: bytes=" + std::to_string(first) + "-" + std::to_string(last) + "\r\n"));
        EXPECT_TRUE(answer.body == big.substr(first, last - first + 1)) << first << "-" << last;
    }

    // Twelve concurrent range requests and a Browse.
    std::vector<std::future<std::string>> answers;
    for (const auto& [first, last] : ranges) {
        // first and last are copied into the task, while path is used by reference. That works
        // because a future from std::async waits for its task when destroyed, and answers is
        // destroyed before path.
        answers.push_back(std::async(std::launch::async, [&, first = first, last = last] {
            return Get(path, "Range: bytes=" + std::to_string(first) + "-" + std::to_string(last) + "\r\n");
        }));
    }
    // Sent while the range requests may still be under way, so a Browse has to be answered beside
    // them.
    const std::string browse =
        Exchange(SoapRequestText("/ContentDirectory/control", "Browse", BrowseBody("0", "BrowseDirectChildren")));
    EXPECT_TRUE(browse.starts_with("HTTP/1.1 200 OK")) << browse.substr(0, 200);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const auto [first, last] = ranges[i];
        EXPECT_TRUE(SplitAnswer(answers[i].get()).body == big.substr(first, last - first + 1)) << i;
    }
}

TEST_F(DmsStreamingProgramTest, ShrinkingFilesAndClientsThatLeave)
{
    Serve({{"big.mp3", RandomBytes(64 << 20, 5)}, {"small.mp3", "x"}});
    // No Connection: close here, so a stream that ends early was not ended at the client's
    // request.
    const std::string request = "GET " + paths["big.mp3"] + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const auto connectTo = [&] {
        const int fd = SendRequest(request);
        EXPECT_GE(fd, 0);
        return fd;
    };
    // Returns fewer bytes than asked for when the peer closes or the read fails; callers recognise
    // that by the size.
    const auto readUpTo = [](int fd, std::size_t count) {
        std::string bytes;
        char buffer[65536];
        while (bytes.size() < count) {
            const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            if (n <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    };

    // Clients that leave mid-file, three times as many as the server has connection
    // slots: a slot a departed client kept would soon refuse the next one.
    for (int i = 0; i < 40; ++i) {
        const int fd = connectTo();
        // 256 KiB is a small part of the 64 MiB answer, so the client closes while most of the
        // file is still to come.
        const std::size_t received = readUpTo(fd, 256 << 10).size();
        close(fd);
        ASSERT_EQ(std::size_t{256} << 10, received) << "client " << i << "\n" << program->Log();
    }

    // A slow reader at 10 MiB when the file shrinks: the answer ends without its last chunk.
    const int fd = connectTo();
    // The count includes the head and the chunk framing. While nobody reads, the socket buffers
    // fill and hold the server back, so the cut to 12 MiB meets an unfinished transfer.
    std::string received = readUpTo(fd, 10 << 20);
    ASSERT_EQ(std::size_t{10} << 20, received.size());
    std::filesystem::resize_file(library->PathOf("big.mp3"), 12 << 20);
    // The limit is above the file's size, so this reads on until the connection ends.
    received += readUpTo(fd, 128 << 20);
    close(fd);
    EXPECT_LT(received.size(), std::size_t{64} << 20);
    // The zero-size chunk would tell the client that the file was complete; its absence is how a
    // client can tell that the answer was cut.
    EXPECT_FALSE(received.ends_with("\r\n0\r\n\r\n"));
    EXPECT_FALSE(SplitAnswer(received).complete);
}

TEST_F(DmsStreamingProgramTest, PictureGoneFromTheDiskComesFromTheImageCache)
{
    // Random bytes are no JPEG, so the image/jpeg expected below cannot come from a look at the
    // contents.
    const std::string picture = RandomBytes(5000, 6);
    Serve({{"cover.jpg", picture}});
    // The library's store of this thread set the process's image cache to the data folder's.
    ImageCache* cache = ImageCache::ForCurrentThread();
    ASSERT_NE(nullptr, cache);
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK,
              MemoryStream::Create(std::span(reinterpret_cast<const BYTE*>(picture.data()), picture.size()), &stream));
    // The entry is stored under the picture's full path. This is done in the test process, while
    // the server is a process of its own, so the two meet in the data folder's cache.
    ASSERT_TRUE(SUCCEEDED(cache->Put(Utf8ToWide(library->PathOf("cover.jpg")), false, 0,
                                     static_cast<DWORD>(picture.size()), stream.Get())));
    // Removed before the first request for it, so the body cannot come from the file itself.
    std::filesystem::remove(library->PathOf("cover.jpg"));
    const HttpAnswer answer = SplitAnswer(Get(paths["cover.jpg"]));
    EXPECT_TRUE(answer.head.starts_with("HTTP/1.1 200 OK\r\n")) << answer.head;
    EXPECT_NE(std::string::npos, answer.head.find("Content-Type: image/jpeg\r\n")) << answer.head;
    EXPECT_TRUE(answer.body == picture);
}

TEST_F(DmsStreamingProgramTest, NewMimeTypeAfterTheFileTypesChange)
{
    Serve({{"tiny.mp3", "mp3"}});
    // DmsFolders sets this variable with a trailing slash, so file names can be appended directly.
    const std::string install = std::getenv("LUMARO_INSTALL_DIR");
    std::string suffixes = ReadText(install + "Suffixes.xml");
    const std::string old = "name=\"mp3\" type=\"audio\" mime=\"audio/mpeg\"";
    // replace would throw if the text were not found, so a changed Suffixes.xml has to end the
    // test here.
    ASSERT_NE(std::string::npos, suffixes.find(old));
    suffixes.replace(suffixes.find(old), old.size(), "name=\"mp3\" type=\"audio\" mime=\"audio/x-test-mp3\"");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the types are read from it again.
    std::ofstream(install + "Suffixes.xml", std::ios::trunc) << suffixes;
    MediaFileTypes::Init(Utf8ToWide(install + "Suffixes.xml"), Utf8ToWide(folders.DataFolder() + "Suffixes.xml"));
    // The change event is machine-wide and auto-reset: a server of a suite running at the
    // same time may take a signal, so it is given again until this server has seen one.
    EXPECT_TRUE(WaitUntil([&] {
        // Each turn signals first and asks afterwards; the server may need more than one turn to
        // take up the new list.
        MediaFileTypes::Reload();
        return Get(paths["tiny.mp3"], "", "HEAD").find("Content-Type: audio/x-test-mp3\r\n") != std::string::npos;
    })) << Get(paths["tiny.mp3"], "", "HEAD")
        << program->Log();
}

} // namespace
