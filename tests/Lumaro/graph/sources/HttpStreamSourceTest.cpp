/*
 * Runs the HTTP source against a local server with scripted replies, then checks the bytes it
 * delivers and the requests the server recorded. The fixture prepares the media type rows and
 * tracing before it creates the source; a test adds its replies, loads an address and reads
 * through the pin's IAsyncReader. Position limits are tested on CHTTPStream directly, and the type
 * table on hand-built rows without any server. Replies must be added before the load, since
 * loading already sends the first request.
 */
#include "Lumaro/graph/sources/HttpStreamSource.h"
#include "Lumaro/graph/sources/MediaTypeTable.h"
#include "common/ProductKeyValues.h"
#include "common/TraceLog.h"
#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaTypeRows.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace http_source_test {
namespace {

using test_support::HttpReply;

// Bytes that no check-byte row types, different at every offset that matters.
std::string Noise(size_t size)
{
    std::string bytes(size, '\0');
    unsigned state = 12345;
    for (auto& byte : bytes) {
        // The unsigned arithmetic wraps by definition, so the sequence is the same everywhere. The
        // byte is taken from bits 16 to 22, because the low bits of such a generator repeat after
        // short periods; the values stay within 0 to 127.
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>((state >> 16) & 0x7F);
    }
    return bytes;
}

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Counts occurrences rather than lines: two on one line count twice. Each search resumes one
// character after the last hit.
size_t CountLines(const std::string& log, const std::string& text)
{
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

// Gives the whole header line, matching the name with exact case. A request without one gives an
// empty string, so comparing it with an expected range fails.
std::string RangeHeader(const test_support::RecordedRequest& request)
{
    for (const auto& line : request.headerLines)
        if (line.rfind("Range:", 0) == 0)
            return line;
    return {};
}

class HttpStreamSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(server.Port(), 0);
        ASSERT_EQ(WriteMediaTypeRows(), ERROR_SUCCESS);
        // The Log value is written before StartTracing, and the source is created only after both,
        // so that what it traces reaches the file Log() reads.
        ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
        StartTracing(program);
        HRESULT hr = E_FAIL;
        source = CreateHttpStreamSource(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
    }

    // Reads the trace file afresh on each call. If it can't be opened the result is empty, and a
    // count over it is 0.
    std::string Log() const
    {
        std::ifstream file(GetTraceLogPath(program), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    // The query's result isn't checked here, so a failure shows up as a null pointer that the
    // caller has to test for.
    ComPtr<IAsyncReader> Reader()
    {
        ComPtr<IAsyncReader> reader;
        source->GetPin(0)->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader.GetAddressOf()));
        return reader;
    }

    HRESULT Load(const std::string& path) { return source->Load(Wide(server.Url(path)).c_str(), nullptr); }

    test_support::TestHttpServer server;
    // The process id keeps the settings and log of test processes running at the same time apart.
    // Members are destroyed in reverse order, so the fixture lets go of the source before the
    // server goes away.
    const std::wstring program = L"LumaroHttpSourceTest" + std::to_wstring(::getpid());
    ComPtr<HttpStreamSource> source;
};

TEST_F(HttpStreamSourceTest, ReadsTheFileAndSendsANewRangeOnlyWhereTheResponseDoesNotStand)
{
    const std::string body = Noise(300000);
    HttpReply reply = HttpReply::Ranged(body, "application/octet-stream");
    server.Add(reply);
    ASSERT_EQ(Load("/clip.vob"), S_OK);
    ASSERT_EQ(server.Requests().size(), 1u);
    // The range is left open at the end, which lets later reads go on taking bytes from the same
    // response.
    EXPECT_EQ(RangeHeader(server.Requests()[0]), "Range: bytes=0-");
    LONGLONG total = 0;
    LONGLONG available = 0;
    ComPtr<IAsyncReader> reader = Reader();
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 300000);

    // Three reads in a row continue the first response.
    std::string read(body.size(), '\0');
    auto* bytes = reinterpret_cast<BYTE*>(read.data());
    ASSERT_EQ(reader->SyncRead(0, 100000, bytes), S_OK);
    ASSERT_EQ(reader->SyncRead(100000, 100000, bytes + 100000), S_OK);
    ASSERT_EQ(reader->SyncRead(200000, 100000, bytes + 200000), S_OK);
    EXPECT_EQ(read, body);
    EXPECT_EQ(server.Requests().size(), 1u);

    // A read elsewhere sends one request from there.
    std::string middle(5000, '\0');
    // The response stood at 300000 after the third read, so going back to 123456 can't be served
    // from it and needs a request of its own.
    ASSERT_EQ(reader->SyncRead(123456, 5000, reinterpret_cast<BYTE*>(middle.data())), S_OK);
    EXPECT_EQ(middle, body.substr(123456, 5000));
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(RangeHeader(server.Requests()[1]), "Range: bytes=123456-");
    for (const auto& request : server.Requests()) {
        EXPECT_NE(std::find(request.headerLines.begin(), request.headerLines.end(), "User-Agent: Lumaro"),
                  request.headerLines.end());
        EXPECT_NE(std::find(request.headerLines.begin(), request.headerLines.end(), "Accept: */*"),
                  request.headerLines.end());
    }

    LPWSTR name = nullptr;
    ASSERT_EQ(source->GetCurFile(&name, nullptr), S_OK);
    EXPECT_EQ(std::wstring(name), Wide(server.Url("/clip.vob")));
    // The caller owns the name that GetCurFile hands out and has to free it with the COM
    // allocator.
    CoTaskMemFree(name);
    EXPECT_EQ(source->GetCurFile(nullptr, nullptr), E_POINTER);
    ASSERT_EQ(source->QueryProgress(&total, &available), S_OK);
    EXPECT_EQ(total, 300000);
    // The full length counts as available, although only 5000 bytes of the second response have
    // been read.
    EXPECT_EQ(available, 300000);
}

TEST_F(HttpStreamSourceTest, LoadFailsWithoutARangedAnswer)
{
    auto answer = [](const char* status, std::vector<std::string> headers, std::string body) {
        HttpReply reply;
        reply.status = status;
        reply.headers = std::move(headers);
        reply.chunks = {std::move(body)};
        return reply;
    };
    // None of these answers gives a usable range: a plain whole file, an error status, and a 206
    // that has neither a Content-Range nor a body.
    const struct {
        const char* path;
        HttpReply reply;
    } cases[] = {
        {"/whole.vob", HttpReply::Ok(Noise(1000), "video/mpeg")},
        {"/missing.vob", answer("404 Not Found", {"Content-Length: 0"}, "")},
        {"/empty.vob", answer("206 Partial Content", {"Content-Length: 0"}, "")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.path);
        HttpReply reply = entry.reply;
        reply.pathPrefix = entry.path;
        // The reply stays in place for further requests, so another try at the same path would
        // meet the same answer. The path prefix keeps each case to its own reply.
        reply.repeat = true;
        server.Add(reply);
        HRESULT hr = E_FAIL;
        ComPtr<HttpStreamSource> fresh = CreateHttpStreamSource(nullptr, &hr);
        EXPECT_EQ(fresh->Load(Wide(server.Url(entry.path)).c_str(), nullptr), E_FAIL);
    }
    EXPECT_EQ(source->Load(L"ftp://127.0.0.1/file.vob", nullptr), E_FAIL);
}

TEST_F(HttpStreamSourceTest, TypesTheStreamByExtensionIgnoringCaseElseByContent)
{
    // The length 16 is given because the text holds zero bytes; without it the string would end
    // after "RIFF" and the byte 0x10.
    const std::string avi = std::string("RIFF\x10\0\0\0AVI LIST", 16) + Noise(1000);
    server.Add(HttpReply::Ranged(avi, "application/octet-stream"));
    // All paths get the same AVI bytes, so a different subtype can only come from the address. The
    // query's ".avi" and the dot in a folder name must not be taken for the file's extension.
    const struct {
        const char* path;
        GUID subtype;
    } cases[] = {
        {"/movie.VOB", MEDIASUBTYPE_MPEG2_PROGRAM},
        {"/movie.vob?x=1.avi", MEDIASUBTYPE_MPEG2_PROGRAM},
        // No row names ".mpg": MPEG-1 and MPEG-2 alike are typed by their pack header.
        {"/movie.mpg", MEDIASUBTYPE_Avi},
        {"/movie", MEDIASUBTYPE_Avi},
        {"/folder.wav/movie", MEDIASUBTYPE_Avi},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.path);
        HRESULT hr = E_FAIL;
        ComPtr<HttpStreamSource> fresh = CreateHttpStreamSource(nullptr, &hr);
        ASSERT_EQ(fresh->Load(Wide(server.Url(entry.path)).c_str(), nullptr), S_OK);
        EXPECT_EQ(fresh->MediaType().majortype, MEDIATYPE_Stream);
        EXPECT_EQ(fresh->MediaType().subtype, entry.subtype);
    }
}

TEST_F(HttpStreamSourceTest, UnknownContentLoadsAsAWildcardStream)
{
    server.Add(HttpReply::Ranged(Noise(5000), "application/octet-stream"));
    ASSERT_EQ(Load("/data"), S_OK);
    EXPECT_EQ(source->MediaType().majortype, MEDIATYPE_Stream);
    EXPECT_EQ(source->MediaType().subtype, GUID_NULL);
    // The content read continues the first response.
    std::string read(100, '\0');
    // Offset 256 is where the check-byte window ends, so this read follows straight on from the
    // bytes that typing looked at.
    ASSERT_EQ(Reader()->SyncRead(256, 100, reinterpret_cast<BYTE*>(read.data())), S_OK);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HttpStreamSourceTest, ADroppedConnectionIsRetriedFromWhereItStopped)
{
    const std::string body = Noise(200000);
    HttpReply dropped;
    dropped.pathPrefix = "/drop.vob";
    dropped.status = "206 Partial Content";
    // The headers promise 200000 bytes but the body stops after 70000. The source has to notice
    // the shortfall and ask for the rest from 70000, not from 0.
    dropped.headers = {"Content-Range: bytes 0-199999/200000", "Content-Length: 200000"};
    dropped.chunks = {body.substr(0, 70000)};
    server.Add(dropped);
    server.Add(HttpReply::Ranged(body, "video/mpeg"));
    ASSERT_EQ(Load("/drop.vob"), S_OK);

    std::string read(body.size(), '\0');
    ASSERT_EQ(Reader()->SyncRead(0, 200000, reinterpret_cast<BYTE*>(read.data())), S_OK);
    EXPECT_EQ(read, body);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(RangeHeader(server.Requests()[1]), "Range: bytes=70000-");
    // One drop must cost exactly one retry, in the log as well as in the requests.
    EXPECT_EQ(CountLines(Log(), "CHTTPStream Read retry"), 1u);
}

TEST_F(HttpStreamSourceTest, AbortEndsAReadBlockedOnAStalledServer)
{
    const std::string body = Noise(100000);
    HttpReply stalled;
    stalled.status = "206 Partial Content";
    stalled.headers = {"Content-Range: bytes 0-99999/100000", "Content-Length: 100000"};
    stalled.chunks = {body.substr(0, 1000), body.substr(1000)};
    // The first 1000 bytes arrive at once and the rest only after a minute, so a read of the whole
    // body is sure to block in the middle.
    stalled.chunkDelay = std::chrono::seconds(60);
    server.Add(stalled);
    ASSERT_EQ(Load("/stall.vob"), S_OK);

    ComPtr<IAsyncReader> reader = Reader();
    std::string read(body.size(), '\0');
    const auto started = std::chrono::steady_clock::now();
    // The reader and the buffer are declared before the future. Its destructor waits for the task,
    // so both outlive the read even if a check ends the test early.
    auto pending = std::async(std::launch::async,
                              [&] { return reader->SyncRead(0, 100000, reinterpret_cast<BYTE*>(read.data())); });
    // The time-out proves that the read is really waiting; otherwise the abort might come after it
    // had finished.
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ASSERT_EQ(source->AbortOperation(), S_OK);
    EXPECT_EQ(pending.get(), E_ABORT);
    // Before the 10 s receive time-out would have ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // The abort stays in force: a later read fails too, even for bytes the server has already
    // sent.
    EXPECT_EQ(reader->SyncRead(0, 10, reinterpret_cast<BYTE*>(read.data())), E_ABORT);
}

TEST_F(HttpStreamSourceTest, PositionsUpToTheTotalLength)
{
    server.Add(HttpReply::Ranged(Noise(4000), "video/mpeg"));
    CHTTPStream stream;
    GUID major = MEDIATYPE_Stream;
    GUID subtype = GUID_NULL;
    ASSERT_EQ(stream.Open(Wide(server.Url("/a.vob")), &major, &subtype), S_OK);
    // The end itself is a valid position, one past the last byte. Positions outside 0 to 4000 give
    // S_FALSE, which SUCCEEDED would let through, so callers have to compare with S_OK.
    EXPECT_EQ(stream.SetPointer(4000), S_OK);
    EXPECT_EQ(stream.SetPointer(4001), S_FALSE);
    EXPECT_EQ(stream.SetPointer(-1), S_FALSE);
    // The count starts at 7 to show that an empty read at the end sets it to 0 instead of leaving
    // it alone.
    DWORD count = 7;
    BYTE byte = 0;
    EXPECT_EQ(stream.Read(&byte, 0, FALSE, &count), S_OK);
    EXPECT_EQ(count, 0u);
}

TEST(MediaTypeTableTest, MatchesCheckBytesWithinTheFirst256Bytes)
{
    const GUID first = MakeGuid("11111111-0000-0000-0000-000000000000");
    const GUID second = MakeGuid("22222222-0000-0000-0000-000000000000");
    const GUID anything = MakeGuid("33333333-0000-0000-0000-000000000000");
    auto rule = [](const wchar_t* text) {
        CheckByteRule parsed;
        ParseCheckBytes(text, &parsed);
        return parsed;
    };
    std::vector<MediaTypeRow> rows(4);
    // A rule reads offset, length, mask, value, and an empty mask compares whole bytes. Offset 250
    // plus 8 is 258, past the 256-byte window, so this row can't match even though the buffer is
    // long enough. In the next row, 248 plus 8 is 256 and just fits, and the mask FF00 compares
    // only the first byte with 0x41.
    rows[0] = {MEDIATYPE_Stream, first, L"", {rule(L"250,8,,0000000000000000")}};
    rows[1] = {MEDIATYPE_Stream, second, L"", {rule(L"0,2,FF00,4100"), rule(L"248,8,,0000000000000000")}};
    // A rule without groups matches any content. It stands after the specific rows because the
    // first matching row wins.
    rows[2] = {MEDIATYPE_Stream, anything, L"", {CheckByteRule{}}};
    rows[3] = {MEDIATYPE_Stream, first, L"MPG", {}};
    const MediaTypeTable table(rows);

    std::vector<BYTE> zeros(300, 0);
    // Offset 250 with length 8 would pass the window; the second row's other set fits.
    ASSERT_NE(table.FindByContent(zeros.data(), zeros.size()), nullptr);
    EXPECT_EQ(table.FindByContent(zeros.data(), zeros.size())->subtype, second);
    // This breaks the zero run from 248 to 255, while 'A' (0x41) satisfies the row's other rule:
    // one fitting rule is enough.
    zeros[250] = 1;
    zeros[0] = 'A';
    EXPECT_EQ(table.FindByContent(zeros.data(), zeros.size())->subtype, second);
    zeros[0] = 'B';
    // Only the set without groups is left.
    EXPECT_EQ(table.FindByContent(zeros.data(), zeros.size())->subtype, anything);
    ASSERT_NE(table.FindByExtension(L"mpg"), nullptr);
    EXPECT_EQ(table.FindByExtension(L"mpg")->extension, L"MPG");
    // Three rows have an empty extension, yet an empty search text must not find them.
    EXPECT_EQ(table.FindByExtension(L""), nullptr);
    EXPECT_EQ(table.FindByExtension(L"avi"), nullptr);
}

TEST(MediaTypeTableTest, ReadsBracedGuidsKeepingTheFieldsReadSoFar)
{
    EXPECT_EQ(MediaTypeTable::StringToGuid(L"{E436EB83-524F-11CE-9F53-0020AF0BA770}"), MEDIATYPE_Stream);
    // Reading stops at the first field that isn't hexadecimal. The fields before it are kept and
    // the rest stay zero, whereas a text without the opening brace gives GUID_NULL as a whole.
    EXPECT_EQ(MediaTypeTable::StringToGuid(L"{E436EB83-524F-xyz}"), MakeGuid("E436EB83-524F-0000-0000-000000000000"));
    EXPECT_EQ(MediaTypeTable::StringToGuid(L"E436EB83-524F-11CE-9F53-0020AF0BA770"), GUID_NULL);
    EXPECT_EQ(MediaTypeTable::StringToGuid(nullptr), GUID_NULL);
}

} // namespace
} // namespace http_source_test
