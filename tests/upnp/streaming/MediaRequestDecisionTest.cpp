/*
 * Checks how the method and headers of a media request become an answer kind with byte ranges, and
 * how that decision is turned into response text. Requests are decided against a resource of 1000
 * bytes, so the offsets in the tables can be checked by hand. The range table covers valid,
 * unsatisfiable and ignored headers, the next test the methods and the order of errors. The last
 * one feeds decisions into the text functions and compares the exact output.
 */
#include "upnp/streaming/MediaRequestDecision.h"
#include "upnp/streaming/MediaResponseText.h"

#include <gtest/gtest.h>

namespace {

// Valid offsets run from 0 to 999, so a range that starts at 1000 is already past the end.
constexpr std::uint64_t Size = 1000;

MediaRequestDecision Decide(std::string_view method, std::vector<HttpHeader> headers)
{
    return DecideMediaRequest(method, headers, Size);
}

MediaRequestDecision DecideRange(const std::string& range)
{
    return Decide("GET", {{"Range", range}});
}

// Builds "bytes=0-0,1-1,...,16-16". Each piece is valid by itself, so only their number can make
// the header be ignored.
std::string SeventeenPieces()
{
    std::string value = "bytes=0-0";
    for (int i = 1; i < 17; ++i)
        value += "," + std::to_string(i) + "-" + std::to_string(i);
    return value;
}

struct RangeCase {
    std::string header;
    MediaAnswer answer;
    std::vector<ByteRange> ranges;
};

TEST(MediaRequestDecision, RangeHeaders)
{
    // A ByteRange is a first byte and a length, not a first and last byte.
    const std::vector<ByteRange> whole{{0, 1000}};
    // "-500" means the last 500 bytes: 1000 - 500 gives first 500, length 500. "900-2000" is cut
    // at byte 999, which leaves 100 bytes, and "-2000" is cut to the whole resource. One piece
    // past the end, as in "0-1,1000-1001", makes the whole header unsatisfiable.
    const RangeCase cases[] = {
        {"bytes=0-", MediaAnswer::SingleRange, {{0, 1000}}},
        {"bytes=-500", MediaAnswer::SingleRange, {{500, 500}}},
        {"bytes=900-2000", MediaAnswer::SingleRange, {{900, 100}}},
        {"bytes=-2000", MediaAnswer::SingleRange, {{0, 1000}}},
        {"bytes= 10-19 ", MediaAnswer::SingleRange, {{10, 10}}},
        {"bytes=999-999", MediaAnswer::SingleRange, {{999, 1}}},
        {"bytes=0-1,5-6", MediaAnswer::MultipleRanges, {{0, 2}, {5, 2}}},
        {"bytes=1000-", MediaAnswer::NotSatisfiable, {}},
        {"bytes=-0", MediaAnswer::NotSatisfiable, {}},
        {"bytes=0-1,1000-1001", MediaAnswer::NotSatisfiable, {}},
        // Invalid headers are ignored: the whole resource.
        {"bytes=5-2", MediaAnswer::Whole, whole},
        {"bytes=x-y", MediaAnswer::Whole, whole},
        {"bytes=1-2-3", MediaAnswer::Whole, whole},
        {"bytes=99999999999999999999-", MediaAnswer::Whole, whole},
        {"bytes=-", MediaAnswer::Whole, whole},
        {"bytes=0-1,", MediaAnswer::Whole, whole},
        {"bytes=+1-2", MediaAnswer::Whole, whole},
        {SeventeenPieces(), MediaAnswer::Whole, whole},
    };
    for (const RangeCase& c : cases) {
        const MediaRequestDecision decision = DecideRange(c.header);
        EXPECT_EQ(c.answer, decision.answer) << c.header;
        // An ASSERT, since the loop below indexes both lists by the same position.
        ASSERT_EQ(c.ranges.size(), decision.ranges.size()) << c.header;
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < c.ranges.size(); ++i) {
            EXPECT_EQ(c.ranges[i].first, decision.ranges[i].first) << c.header;
            EXPECT_EQ(c.ranges[i].length, decision.ranges[i].length) << c.header;
            total += c.ranges[i].length;
        }
        // The total is the sum of the lengths: 4 for "0-1,5-6", 0 when nothing can be satisfied.
        EXPECT_EQ(total, decision.total) << c.header;
    }
    // Sixteen pieces are still a valid header.
    EXPECT_EQ(MediaAnswer::MultipleRanges,
              DecideRange("bytes=0-0,1-1,2-2,3-3,4-4,5-5,6-6,7-7,8-8,9-9,10-10,"
                          "11-11,12-12,13-13,14-14,15-15")
                  .answer);
    // The largest last byte is cut at the end without overflowing.
    EXPECT_EQ(1000u, DecideRange("bytes=0-18446744073709551615").total);
}

TEST(MediaRequestDecision, MethodsDlnaAndTheOrderOfErrors)
{
    // The method is matched without regard to case.
    EXPECT_EQ(MediaAnswer::Whole, Decide("get", {}).answer);
    const MediaRequestDecision head = Decide("HEAD", {});
    EXPECT_TRUE(head.head);
    EXPECT_EQ(MediaAnswer::Whole, head.answer);
    EXPECT_EQ(MediaAnswer::NotImplemented, Decide("POST", {}).answer);

    // The header name is matched in any case, but the value has to be right: "0" makes it a bad
    // request.
    EXPECT_TRUE(Decide("GET", {{"GETCONTENTFEATURES.DLNA.ORG", "1"}}).dlnaFeatures);
    EXPECT_EQ(MediaAnswer::BadRequest, Decide("GET", {{"getcontentFeatures.dlna.org", "0"}}).answer);
    // 400 before 501 before 416; the walk ends at the malformed DLNA header.
    EXPECT_EQ(MediaAnswer::BadRequest,
              Decide("POST", {{"Range", "bytes=2000-"}, {"getcontentFeatures.dlna.org", "x"}}).answer);
    // The range alone would give 416, but the unsupported method is reported first.
    EXPECT_EQ(MediaAnswer::NotImplemented, Decide("POST", {{"Range", "bytes=2000-"}}).answer);
    EXPECT_FALSE(
        Decide("GET", {{"getcontentFeatures.dlna.org", "0"}, {"getcontentFeatures.dlna.org", "1"}}).dlnaFeatures);
}

TEST(MediaResponseText, HeadsAndMultipartFraming)
{
    // The text starts with a line end and has none after the last header, so the caller supplies
    // what stands before and after it.
    EXPECT_EQ("\r\nServer: Lumaro DMS Server\r\nAccept-Ranges: bytes\r\nContent-Type: audio/mpeg",
              MediaResponseText::HeadText(Decide("GET", {}), Size, "audio/mpeg", ""));
    EXPECT_EQ(
        "\r\nServer: Lumaro DMS Server\r\nContent-Range: bytes 500-999/1000\r\nContent-Type: audio/mpeg"
        "\r\ncontentFeatures.dlna.org: ",
        MediaResponseText::HeadText(Decide("GET", {{"Range", "bytes=-500"}, {"getcontentFeatures.dlna.org", "1"}}),
                                    Size, "audio/mpeg", ""));
    // The range covers the whole resource, but asking for it as a range still gives 206.
    EXPECT_EQ(206, MediaResponseText::Status(DecideRange("bytes=0-")));

    // The bytes of both numbers are written lowest first, in hex without leading zeros: 0x0A0B0C01
    // gives 1, c, b, a and 0x00FF0010 gives 10, 0, ff, 0.
    const std::string boundary = MediaResponseText::Boundary(0x0A0B0C01, 0x00FF0010);
    EXPECT_EQ("{1{c{b{a{-S3P4R470R-}10}0}ff}0}", boundary);
    EXPECT_EQ("\r\nServer: Lumaro DMS Server\r\nContent-Type: multipart/byteranges; boundary=\"" + boundary + "\"",
              MediaResponseText::HeadText(DecideRange("bytes=0-1,5-6"), Size, "audio/mpeg", boundary));
    // The last byte is first + length - 1, here 5 + 2 - 1 = 6.
    EXPECT_EQ("\r\n--" + boundary + "\r\nContent-Type: audio/mpeg\r\nContent-Range: bytes 5-6/1000\r\n\r\n",
              MediaResponseText::PartHeader(boundary, "audio/mpeg", {5, 2}, Size));
    EXPECT_EQ("\r\n--" + boundary + "--\r\n", MediaResponseText::Closing(boundary));
    EXPECT_EQ("HTTP/1.1 416 Requested range not satisfiable \r\nContent-Length: 0\r\n\r\n",
              MediaResponseText::ErrorAnswer(MediaAnswer::NotSatisfiable));
}

} // namespace
