/*
 * Checks the parser through its two entrances: ParseHttpDatagram, which takes one whole message or
 * refuses it, and HttpParser, which is fed a stream and reports after each call how far it came.
 * The stream tests move their offset only by the count the parser says it consumed, and feed the
 * rest again. Some inputs run both whole and byte by byte, because a line end or chunk border
 * split between two calls must not change the result.
 */
#include "platform/microstack/HttpParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Turns the headers into plain pairs so that one comparison covers names, values, order and
// duplicates, and a failure prints them all.
Headers HeadersOf(const HttpMessage& message)
{
    Headers headers;
    for (const HttpHeader& header : message.headers)
        headers.emplace_back(header.name, header.value);
    return headers;
}

TEST(HttpParserTest, DatagramsParseOrAreRefused)
{
    // The fields after parses are compared only when it is true. A request has status 0; a
    // response has a status but an empty method and path.
    struct Case {
        const char* what;
        std::string bytes;
        bool parses;
        std::string method;
        std::string path;
        int major;
        int minor;
        int status;
        Headers headers;
        std::string body;
    };
    // The refused rows each break one rule: line ends must be CR LF, the method must be known and
    // in capitals, the head must end with an empty line, and Content-Length may not stand beside
    // Transfer-Encoding. The garbage row gives its length of 5 because it holds a zero byte, at
    // which a string made from the bare literal would end.
    const Case cases[] = {
        {"M-SEARCH",
         "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 3\r\n"
         "ST: ssdp:all\r\n\r\n",
         true,
         "M-SEARCH",
         "*",
         1,
         1,
         0,
         {{"HOST", "239.255.255.250:1900"}, {"MAN", "\"ssdp:discover\""}, {"MX", "3"}, {"ST", "ssdp:all"}},
         ""},
        {"NOTIFY with names kept as written and in order",
         "NOTIFY * HTTP/1.1\r\nhost: 239.255.255.250:1900\r\nNT: upnp:rootdevice\r\nNts: ssdp:alive\r\n"
         "Cache-Control: max-age=1800\r\n\r\n",
         true,
         "NOTIFY",
         "*",
         1,
         1,
         0,
         {{"host", "239.255.255.250:1900"},
          {"NT", "upnp:rootdevice"},
          {"Nts", "ssdp:alive"},
          {"Cache-Control", "max-age=1800"}},
         ""},
        {"search response with EXT: and no Content-Length",
         "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: http://10.0.0.2:5000/\r\n"
         "ST: upnp:rootdevice\r\n\r\n",
         true,
         "",
         "",
         1,
         1,
         200,
         {{"CACHE-CONTROL", "max-age=1800"},
          {"EXT", ""},
          {"LOCATION", "http://10.0.0.2:5000/"},
          {"ST", "upnp:rootdevice"}},
         ""},
        {"HTTP/1.0", "GET /x HTTP/1.0\r\n\r\n", true, "GET", "/x", 1, 0, 0, {}, ""},
        {"HTTP/2.0 parses; refusing it is the caller's", "GET / HTTP/2.0\r\n\r\n", true, "GET", "/", 2, 0, 0, {}, ""},
        {"body by Content-Length",
         "POST /c HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc",
         true,
         "POST",
         "/c",
         1,
         1,
         0,
         {{"Content-Length", "3"}},
         "abc"},
        {"lines ending in LF alone", "NOTIFY * HTTP/1.1\nNT: x\n\n", false, "", "", 0, 0, 0, {}, ""},
        {"lower-case method", "get / HTTP/1.1\r\n\r\n", false, "", "", 0, 0, 0, {}, ""},
        {"unknown method", "FETCH / HTTP/1.1\r\n\r\n", false, "", "", 0, 0, 0, {}, ""},
        {"Content-Length with Transfer-Encoding",
         "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         false,
         "",
         "",
         0,
         0,
         0,
         {},
         ""},
        {"truncated head", "NOTIFY * HTTP/1.1\r\nNT: x\r\n", false, "", "", 0, 0, 0, {}, ""},
        {"garbage", std::string("\x16\x03\x01\x00\xff", 5), false, "", "", 0, 0, 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpMessage message;
        // An ASSERT, since the field checks below mean nothing if the parse went the other way.
        ASSERT_EQ(ParseHttpDatagram(c.bytes.data(), c.bytes.size(), message), c.parses);
        if (!c.parses)
            continue;
        EXPECT_EQ(message.method, c.method);
        EXPECT_EQ(message.path, c.path);
        EXPECT_EQ(message.versionMajor, c.major);
        EXPECT_EQ(message.versionMinor, c.minor);
        EXPECT_EQ(message.status, c.status);
        EXPECT_EQ(HeadersOf(message), c.headers);
        EXPECT_EQ(message.body, c.body);
    }
}

TEST(HttpParserTest, StreamsStopAfterEachHeadAndMessageAndDecodeChunks)
{
    // Two messages back to back: the first body comes in chunks of 3 and 2 bytes and must join to
    // "abcde", while the second has no body at all. Its empty result also shows that nothing of
    // the first body is carried over.
    const std::string bytes = "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"
                              "GET /b HTTP/1.1\r\n\r\n";
    // The two numbers are the largest head and the largest body that the parser accepts, here
    // 16384 bytes and 1 MiB.
    HttpParser parser(HttpParser::Kind::Request, 16384, 1 << 20);
    std::vector<std::string> seen;
    std::size_t offset = 0;
    // Byte by byte, the way a slow peer sends.
    while (offset < bytes.size()) {
        std::size_t consumed = 0;
        const HttpParser::Result result = parser.Feed(bytes.data() + offset, 1, &consumed);
        // A call may stop without taking its byte; the offset then stays and the same byte is
        // offered again.
        offset += consumed;
        ASSERT_NE(result, HttpParser::Result::Error);
        if (result == HttpParser::Result::MessageComplete) {
            // The message is read before Next, which readies the parser for the one that follows.
            seen.push_back(parser.Message().path + "=" + parser.Message().body);
            parser.Next();
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"/a=abcde", "/b="}));
}

// Feeds the bytes in pieces of at most `piece` bytes until the message completes or
// fails; the last result.
HttpParser::Result FeedInPieces(HttpParser& parser, const std::string& bytes, std::size_t piece)
{
    HttpParser::Result result = HttpParser::Result::NeedMore;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        std::size_t consumed = 0;
        // The min keeps the last piece inside the string: 10 bytes in pieces of 4 go as 4, 4 and
        // 2.
        result = parser.Feed(bytes.data() + offset, std::min(piece, bytes.size() - offset), &consumed);
        offset += consumed;
        // HeadComplete is only a stop on the way, as the body is still to come. Any other result
        // but NeedMore is final, and bytes after it are not fed. NeedMore comes back if the input
        // runs out first.
        if (result != HttpParser::Result::NeedMore && result != HttpParser::Result::HeadComplete)
            break;
    }
    return result;
}

TEST(HttpParserTest, RequestBodiesComeChunkedWithTheirLineEndsOrNotAtAll)
{
    using Result = HttpParser::Result;
    // The rows with wrong bytes after a chunk's data matter because a parser that merely skipped
    // two bytes would accept some of them: in "abcXY0" it would drop XY, read 0 as the last chunk
    // and report a complete message. Any coding other than a lone chunked, whatever its capitals,
    // gets its own result and not a plain Error. The long Content-Length is 2 to the power of 64,
    // one more than 64 bits hold, so a careless conversion would wrap it to 0.
    const struct {
        const char* what;
        std::string headers;
        std::string body;
        Result result;
    } cases[] = {
        {"chunks", "Transfer-Encoding: chunked\r\n", "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", Result::MessageComplete},
        {"coding named in capitals", "Transfer-Encoding: Chunked\r\n", "0\r\n\r\n", Result::MessageComplete},
        {"two other bytes after a chunk's data", "Transfer-Encoding: chunked\r\n", "3\r\nabcXY0\r\n\r\n",
         Result::Error},
        {"CR and another byte after a chunk's data", "Transfer-Encoding: chunked\r\n", "3\r\nabc\rX0\r\n\r\n",
         Result::Error},
        {"LF alone after a chunk's data", "Transfer-Encoding: chunked\r\n", "2\r\nab\n1\r\nc\r\n0\r\n\r\n",
         Result::Error},
        {"LF and CR after a chunk's data", "Transfer-Encoding: chunked\r\n", "3\r\nabc\n\r0\r\n\r\n", Result::Error},
        {"gzip before chunked", "Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n", Result::UnknownTransferCoding},
        {"gzip alone", "Transfer-Encoding: gzip\r\n", "", Result::UnknownTransferCoding},
        {"gzip and chunked in two headers", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n",
         Result::UnknownTransferCoding},
        {"chunked with a parameter", "Transfer-Encoding: chunked;x=1\r\n", "0\r\n\r\n", Result::UnknownTransferCoding},
        {"Content-Length beyond 64 bits", "Content-Length: 18446744073709551616\r\n", "", Result::BodyTooLarge},
    };
    for (const auto& c : cases) {
        const std::string bytes = "POST /c HTTP/1.1\r\n" + c.headers + "\r\n" + c.body;
        // Whole, and byte by byte so that every line end is split from its chunk.
        for (const std::size_t piece : {bytes.size(), std::size_t{1}}) {
            SCOPED_TRACE(testing::Message() << c.what << ", pieces of " << piece);
            // A new parser for each piece size, so that the second run does not start from the end
            // state of the first.
            HttpParser parser(HttpParser::Kind::Request, 16384, 1 << 20);
            EXPECT_EQ(FeedInPieces(parser, bytes, piece), c.result);
        }
    }
}

TEST(HttpParserTest, LimitsRefuseOversizedHeadsAndBodies)
{
    {
        HttpParser parser(HttpParser::Kind::Request, 64, 1024);
        // The head is 128 bytes long: 16 for the request line, 108 for the header without its line
        // end, and 4 for the closing line ends. That is twice the limit of 64.
        const std::string head = "GET / HTTP/1.1\r\nX-Long: " + std::string(100, 'a') + "\r\n\r\n";
        std::size_t consumed = 0;
        EXPECT_EQ(parser.Feed(head.data(), head.size(), &consumed), HttpParser::Result::HeadTooLarge);
    }
    {
        HttpParser parser(HttpParser::Kind::Request, 1024, 8);
        // Chunk sizes are hexadecimal, so 10 announces 16 bytes, over the limit of 8. No
        // Content-Length gives the size away beforehand; the limit has to hold for the chunks
        // themselves.
        const std::string message = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n0123456789abcdef\r\n";
        std::size_t offset = 0;
        HttpParser::Result result = HttpParser::Result::NeedMore;
        // HeadComplete is passed over like NeedMore, because the head is within its limit and the
        // refusal can only come from the body.
        while (result == HttpParser::Result::NeedMore || result == HttpParser::Result::HeadComplete) {
            std::size_t consumed = 0;
            result = parser.Feed(message.data() + offset, message.size() - offset, &consumed);
            offset += consumed;
            // With all bytes taken and more wanted, the loop would go on feeding nothing forever;
            // leaving it lets the check below fail instead.
            if (offset == message.size() && result == HttpParser::Result::NeedMore)
                break;
        }
        EXPECT_EQ(result, HttpParser::Result::BodyTooLarge);
    }
}

} // namespace
