// The CD database query and read against a scripted server on 127.0.0.1 that the
// per-user "FreeDBUrl" names: the bodies sent, the answers taken apart, and answers
// that must not become requests.
#include "Lumaro/player/cd/CddbLookup.h"
#include "Lumaro/player/cd/CddbRecord.h"
#include "common/ProductKeyValues.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr char kCddbPath[] = "/~cddb/cddb.cgi";

// The query body in the first test is made of these values in this order: the id as eight hex
// digits, then track count, offsets and lead-out seconds in decimal, which gives
// 1c032003+3+150+21052+42000+800.
CddbDiscToc ThreeTrackToc()
{
    CddbDiscToc toc;
    toc.discId = 0x1c032003;
    toc.trackCount = 3;
    toc.trackOffsets[0] = 150;
    toc.trackOffsets[1] = 21052;
    toc.trackOffsets[2] = 42000;
    toc.leadOutSeconds = 800;
    return toc;
}

// The value-initialised struct is all zero and strncpy stops one byte short of each field, so a
// text that is too long is cut but keeps its terminating NUL.
CddbMatch MatchOf(const char* category, const char* discId)
{
    CddbMatch match{};
    std::strncpy(match.category, category, sizeof(match.category) - 1);
    std::strncpy(match.discId, discId, sizeof(match.discId) - 1);
    return match;
}

class CddbLookupTest : public testing::Test {
protected:
    CddbLookupTest()
    {
        settings_test::WriteString(HKEY_CURRENT_USER, kFreeDbUrlSetting, WideUrl(server.Url(kCddbPath)));
    }

    static std::wstring WideUrl(const std::string& url) { return std::wstring(url.begin(), url.end()); }

    // Queries the three-track disc with room for capacity matches; the result code.
    int Query(std::string answer, int capacity = 32)
    {
        server.Add(test_support::HttpReply::Ok(std::move(answer)));
        // Refilled with empty entries each time, so nothing from an earlier answer can pass for a
        // new match. count goes in as the capacity and comes out as the number found.
        matches.assign(static_cast<std::size_t>(capacity), CddbMatch{});
        count = capacity;
        return CddbQuery(ThreeTrackToc(), matches.data(), &count);
    }

    folder_test::IsolatedFolders folders;
    test_support::TestHttpServer server;
    std::vector<CddbMatch> matches;
    int count = 0;
};

TEST_F(CddbLookupTest, QueryPostsTheDiscAndTakesTheExactMatch)
{
    ASSERT_EQ(Query("200 rock 7a0a3c09 Artist / Album\r\n"), kCddbDone);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(matches[0].category, "rock");
    EXPECT_STREQ(matches[0].discId, "7a0a3c09");
    EXPECT_EQ(matches[0].exact, 1);
    EXPECT_STREQ(matches[0].artist, "Artist");
    EXPECT_STREQ(matches[0].title, "Album");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The 21 characters are "POST " (5), the path (15) and the blank after it, so the path has to
    // end there while the HTTP version is left open.
    EXPECT_EQ(requests[0].requestLine.substr(0, 21), std::string("POST ") + kCddbPath + " ");
    EXPECT_EQ(requests[0].body, "cmd=cddb+query+1c032003+3+150+21052+42000+800&hello=user+Lumaro+Lumaro+4.x&proto=6");
    bool formType = false;
    for (const std::string& header : requests[0].headerLines)
        formType = formType || header == "Content-Type: application/x-www-form-urlencoded";
    EXPECT_TRUE(formType);
}

// Entries of a 211 list are not exact. A name splits at its first " / ", so the rest may hold
// another one, and a name without it serves as both artist and title. The jazz line after the dot
// must not be counted.
TEST_F(CddbLookupTest, QueryListsInexactMatchesUpToTheDot)
{
    ASSERT_EQ(Query("211 Found inexact matches, list follows (until terminating `.')\r\n"
                    "rock 7a0a3c09 Artist / Album\r\n"
                    "blues 7a0a3c0a Someone / Else / More\r\n"
                    "misc 7a0a3c0b Third\r\n"
                    ".\r\n"
                    "jazz 7a0a3c0c After / Dot\r\n"),
              kCddbDone);
    ASSERT_EQ(count, 3);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(matches[index].exact, 0);
    EXPECT_STREQ(matches[1].category, "blues");
    EXPECT_STREQ(matches[1].artist, "Someone");
    EXPECT_STREQ(matches[1].title, "Else / More");
    EXPECT_STREQ(matches[2].artist, "Third");
    EXPECT_STREQ(matches[2].title, "Third");
}

TEST_F(CddbLookupTest, QueryStopsAtTheCapacity)
{
    // Status 210 also brings a list, but of exact matches. With room for two the third entry is
    // dropped and the call still succeeds.
    ASSERT_EQ(Query("210 Found exact matches\r\nrock 1 A / B\r\nrock 2 C / D\r\nrock 3 E / F\r\n.\r\n", 2), kCddbDone);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(matches[1].exact, 1);
    EXPECT_STREQ(matches[1].discId, "2");
}

struct AnswerCase {
    const char* name;
    const char* answer;
    int matches;
};

// A malformed or empty answer counts as a finished lookup with fewer matches, not as a failure, so
// every case expects kCddbDone.
TEST_F(CddbLookupTest, AnswersThatGiveNoOrFewerMatches)
{
    const AnswerCase cases[] = {
        {"category with query characters", "200 rock&x=y 7a0a3c09 Artist / Album\r\n", 0},
        {"category with a plus", "200 rock+read 7a0a3c09 Artist / Album\r\n", 0},
        {"category over 11 characters", "200 abcdefghijkl 7a0a3c09 A / B\r\n", 0},
        {"disc id of 9 digits", "200 rock 7a0a3c091 A / B\r\n", 0},
        {"disc id with other characters", "200 rock 7a0a3c0x A / B\r\n", 0},
        {"no disc id", "200 rock  / B\r\n", 0},
        {"blank before the category", "200  rock 7a0a3c09 A / B\r\n", 0},
        {"no status line end", "200 rock 7a0a3c09 A / B", 0},
        {"no match", "202 No match found\r\n", 0},
        {"211 without a list", "211 Found inexact matches\r\n", 0},
        {"hostile lines among good ones", "211 list\r\nrock&cmd=x 1 A / B\r\nrock 2 C / D\r\nrock 3%26x C / D\r\n.\r\n",
         1},
        {"line without line end after the list", "211 list\r\nrock 2 C / D\r\nrock 3 E / F", 1},
    };
    for (const AnswerCase& test : cases) {
        EXPECT_EQ(Query(test.answer), kCddbDone) << test.name;
        EXPECT_EQ(count, test.matches) << test.name;
        // The two cases that keep a match both have the good line with id 2, so a bad line taken
        // in its place shows here.
        for (int index = 0; index < count; ++index)
            EXPECT_STREQ(matches[index].discId, "2") << test.name;
    }
}

TEST_F(CddbLookupTest, LongAndBinaryAnswersStayInsideTheirBuffers)
{
    std::string longAnswer = "211 list\r\n";
    // Each line is 259 bytes, so 253 of them bring the text from 10 to 65537 bytes: far more
    // entries than the 32 there is room for, with names longer than the 80 characters a field may
    // keep.
    while (longAnswer.size() < 65536)
        longAnswer += "rock 7a0a3c09 " + std::string(120, 'a') + " / " + std::string(120, 'b') + "\r\n";
    ASSERT_EQ(Query(longAnswer), kCddbDone);
    ASSERT_GT(count, 0);
    for (int index = 0; index < count; ++index) {
        EXPECT_STREQ(matches[index].category, "rock");
        EXPECT_LE(std::strlen(matches[index].artist), 80u);
        EXPECT_LE(std::strlen(matches[index].title), 80u);
    }

    // A fixed seed gives the same bytes on every run. Zero bytes may occur, and std::string
    // carries the text past them. What the garbage yields is not predicted, only that count stays
    // within the capacity.
    std::mt19937 random(92);
    std::string garbage(65536, '\0');
    for (char& byte : garbage)
        byte = static_cast<char>(random() & 0xFF);
    for (const std::string& answer : {garbage, "211 x\r\n" + garbage, "200 " + garbage}) {
        EXPECT_EQ(Query(answer), kCddbDone);
        EXPECT_LE(count, 32);
    }
}

TEST_F(CddbLookupTest, QueryFailsWithoutAnAnswer)
{
    EXPECT_EQ(Query(""), kCddbFailed);
    EXPECT_EQ(count, 0);

    // The body is a valid match, so only the 500 status can make this fail. matches still has its
    // 32 entries from the Query call above, so a capacity of 1 is within it.
    test_support::HttpReply error = test_support::HttpReply::Ok("200 rock 7a0a3c09 A / B\r\n");
    error.status = "500 Internal Server Error";
    server.Add(error);
    count = 1;
    EXPECT_EQ(CddbQuery(ThreeTrackToc(), matches.data(), &count), kCddbFailed);

    CddbDiscToc empty;
    count = 1;
    EXPECT_EQ(CddbQuery(empty, matches.data(), &count), kCddbFailed);
    // The empty body and the 500 answer took one request each; the default disc was refused before
    // anything was sent.
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(CddbLookupTest, ReadPostsTheMatchAndKeepsTheRecord)
{
    const std::string record = "# xmcd\n#\n# Track frame offsets:\n#\t150\n#\n# Disc length: 60 seconds\n"
                               "# Revision: 1\nDISCID=7a0a3c09\nDTITLE=Artist / Album\nDYEAR=1997\nTTITLE0=One\n";
    server.Add(test_support::HttpReply::Ok("210 rock 7a0a3c09 CD database entry follows (until terminating `.')\r\n"
                                           + record + ".\r\n"));
    std::vector<char> buffer(32768);
    ASSERT_EQ(CddbRead(MatchOf("rock", "7a0a3c09"), buffer.data(), static_cast<int>(buffer.size())), kCddbDone);
    EXPECT_EQ(std::string(buffer.data()), record);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "cmd=cddb+read+rock+7a0a3c09&hello=user+Lumaro+Lumaro+4.x&proto=6");

    CddbRecord parsed;
    ASSERT_EQ(parsed.Parse(buffer.data()), 1);
    EXPECT_EQ(parsed.tracks[0]->title, L"One");
    EXPECT_EQ(CddbYearToDate(parsed.year), L"1997-01-01");
}

TEST_F(CddbLookupTest, ReadRefusesMatchesThatWouldChangeTheRequest)
{
    std::vector<char> buffer(1024);
    // An ampersand would start a new form field in the body. Such a part, like an empty or
    // nine-digit one, is refused before a request is made.
    for (const CddbMatch& match : {MatchOf("rock&x=y", "7a0a3c09"), MatchOf("rock", "7a0a3c09&x"),
                                   MatchOf("", "7a0a3c09"), MatchOf("rock", ""), MatchOf("rock", "7a0a3c091")})
        EXPECT_EQ(CddbRead(match, buffer.data(), static_cast<int>(buffer.size())), kCddbFailed);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(CddbLookupTest, ReadFailsOnOtherAnswersAndCutsLongOnes)
{
    std::vector<char> buffer(64);
    // Only a 210 status line with its line end leads to a record: 401, a 210 line that never ends
    // and an empty body all fail.
    for (const char* answer : {"401 rock 7a0a3c09 No such CD entry in database\r\n", "210 no line feed", ""}) {
        server.Add(test_support::HttpReply::Ok(answer));
        EXPECT_EQ(CddbRead(MatchOf("rock", "7a0a3c09"), buffer.data(), static_cast<int>(buffer.size())), kCddbFailed)
            << answer;
    }

    // An entry that outgrows the buffer is cut, not refused. A length below 64 shows that the
    // terminating NUL lies inside the buffer.
    server.Add(test_support::HttpReply::Ok("210 rock 7a0a3c09\r\n" + std::string(65536, 'x')));
    ASSERT_EQ(CddbRead(MatchOf("rock", "7a0a3c09"), buffer.data(), static_cast<int>(buffer.size())), kCddbDone);
    EXPECT_LT(std::strlen(buffer.data()), buffer.size());
}

} // namespace
