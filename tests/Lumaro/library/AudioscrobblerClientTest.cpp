/*
 * Drives the scrobbler client against a local HTTP server and checks the requests it sends, the
 * plays it keeps in the registry and the lines it logs. The fixture points the service address at
 * the server and turns logging on. Tests then line up the handshake and submission answers and
 * hand plays to the client one at a time. A play stays stored until a submission is answered with
 * OK, so the tests read the ASItem values to see what is still pending.
 */
#include "Lumaro/library/AudioscrobblerClient.h"
#include "Lumaro/library/AudioscrobblerQueue.h"
#include "common/ProductKeyValues.h"
#include "common/TraceLog.h"
#include "platform/crypto/Md5.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/registry/ShellRegistry.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <unistd.h>

namespace {

using test_support::HttpReply;

// The UTF-8 bytes of the password that the tests set as wide text. The token is computed from
// these bytes, and the log is searched for them.
constexpr char kPassword[] = "pa55 w\xc3\xb6rd";

std::optional<std::wstring> StoredValue(int index)
{
    wchar_t buffer[2048] = {};
    DWORD type = 0;
    // One character less than the buffer holds. As the buffer starts out zeroed, the text stays
    // terminated whatever is read.
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    const std::wstring name = L"ASItem" + std::to_wstring(index);
    // Any failure counts as no value, whether the name is missing or the text is too long for the
    // buffer. The type is not looked at.
    if (SHRegGetUSValueW(Settings::ProductKey, name.c_str(), &type, buffer, &size, FALSE, nullptr, 0) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer);
}

ScrobbleRecord Play(std::wstring title, LONG duration = 200)
{
    ScrobbleRecord play;
    play.artist = L"The Artist";
    // The comma and the backslash are characters the stored form has to escape.
    play.album = L"Album, with \\ marks";
    play.title = std::move(title);
    play.trackNumber = 3;
    play.duration = duration;
    // The third field of SYSTEMTIME is the day of the week, so this is Monday, 5 March 2007,
    // 21:04:09.
    play.playedAt = {2007, 3, 1, 5, 21, 4, 9, 0};
    return play;
}

std::string Md5(const std::string& text)
{
    std::string hex;
    EXPECT_TRUE(Md5HexDigest(text.data(), text.size(), hex));
    return hex;
}

class AudioscrobblerClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(server.Port(), 0);
        const std::string url = server.Url();
        // Widened character by character, which is enough for a plain ASCII address.
        const std::wstring host(url.begin(), url.end());
        ASSERT_EQ(settings_test::WriteString(HKEY_LOCAL_MACHINE, AudioscrobblerClient::kServiceUrlSetting, host),
                  ERROR_SUCCESS);
        // The log setting is written before tracing starts for this program name.
        ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
        StartTracing(program);
    }

    // A handshake answer that hands out the challenge and the submission path.
    void AddHandshake(const std::string& lineEnd = "\n")
    {
        // Three lines: the status, the challenge and the address for submissions. The line end can
        // be changed to check that a carriage return does not become part of a value.
        HttpReply reply =
            HttpReply::Ok("UPTODATE" + lineEnd + "challenge7" + lineEnd + server.Url("/submit") + lineEnd);
        // Limits the answer to sign-in requests, so a submission cannot use it up.
        reply.pathPrefix = "/?hs=true";
        server.Add(reply);
    }

    void AddAnswer(const std::string& pathPrefix, const std::string& body)
    {
        HttpReply reply = HttpReply::Ok(body);
        reply.pathPrefix = pathPrefix;
        server.Add(reply);
    }

    std::string Log() const
    {
        std::ifstream file(GetTraceLogPath(program), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    // Declared first, so the isolated folders exist before the server and the client and outlast
    // them.
    folder_test::IsolatedFolders folders;
    test_support::TestHttpServer server;
    // The process id keeps test processes that run at the same time from sharing a log.
    const std::wstring program = L"LumaroScrobbleTest" + std::to_wstring(::getpid());
    AudioscrobblerClient client;
};

TEST_F(AudioscrobblerClientTest, WithoutLoginKeepsTheTenNewestPlaysAcrossARestart)
{
    // Songs 0 to 10 are one more than the ten slots. Song 0 is dropped, so slot 0 holds Song 1,
    // slot 9 holds Song 10 and slot 10 stays empty.
    for (int n = 0; n < 11; ++n)
        client.Run(Play(L"Song " + std::to_wstring(n)), nullptr);
    EXPECT_TRUE(server.Requests().empty());
    ASSERT_TRUE(StoredValue(0));
    // The order is album, artist, title, track number, duration and time. A comma inside a field
    // becomes backslash and comma, and a backslash is doubled.
    EXPECT_EQ(*StoredValue(0), L"Album\\, with \\\\ marks,The Artist,Song 1,3,200,2007-03-05 21:04:09");
    EXPECT_FALSE(StoredValue(10));

    // Reading the stored values back stands for the restart, and the escapes must be undone on the
    // way.
    const std::vector<ScrobbleRecord> loaded = AudioscrobblerQueue::Load();
    ASSERT_EQ(loaded.size(), 10u);
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(loaded[n].title, L"Song " + std::to_wstring(n + 1));
    EXPECT_EQ(loaded[0].album, L"Album, with \\ marks");
    EXPECT_EQ(loaded[0].artist, L"The Artist");
    EXPECT_EQ(loaded[0].trackNumber, 3);
    EXPECT_EQ(loaded[0].duration, 200);
    // The day of the week is left out of the comparison because the stored text does not contain
    // it.
    const SYSTEMTIME& at = loaded[0].playedAt;
    EXPECT_EQ((std::vector<int>{at.wYear, at.wMonth, at.wDay, at.wHour, at.wMinute, at.wSecond}),
              (std::vector<int>{2007, 3, 5, 21, 4, 9}));
}

TEST_F(AudioscrobblerClientTest, LoadSkipsShortAndForeignValues)
{
    // Five fields are one too few, so this value is skipped, as is the number in the next slot.
    // Neither ends the reading, since slot 2 is still loaded.
    settings_test::WriteString(HKEY_CURRENT_USER, L"ASItem0", L"only,five,fields,1,2");
    settings_test::WriteDword(HKEY_CURRENT_USER, L"ASItem1", 7);
    // Six fields are enough even when some are poor: the track "x" is read as 0, and the date that
    // stops after the month leaves the day at 0.
    settings_test::WriteString(HKEY_CURRENT_USER, L"ASItem2", L"b,a,t,x,245,2001-02");
    // Well formed, but outside slots 0 to 9, so it must not be loaded.
    settings_test::WriteString(HKEY_CURRENT_USER, L"ASItem10", L"b,a,t,1,2,2001-02-03 04:05:06");
    const std::vector<ScrobbleRecord> loaded = AudioscrobblerQueue::Load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].trackNumber, 0);
    EXPECT_EQ(loaded[0].duration, 245);
    EXPECT_EQ(loaded[0].playedAt.wYear, 2001);
    EXPECT_EQ(loaded[0].playedAt.wMonth, 2);
    EXPECT_EQ(loaded[0].playedAt.wDay, 0);
}

TEST_F(AudioscrobblerClientTest, SignsInSubmitsEveryPendingPlayAndForgetsThemOnOk)
{
    // A play left by an earlier run. LoadPending brings it into the client, and it must go out
    // ahead of the new one.
    AudioscrobblerQueue::Store({Play(L"Earlier", 0)});
    client.LoadPending();
    client.SetLogin(L"John Doe", L"pa55 w\u00f6rd");
    AddHandshake("\r\n");
    AddAnswer("/submit", "OK\n");
    client.Run(Play(L"Now & then"), nullptr);

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Target(), "/?hs=true&p=1.1&c=lmr&v=4.0&u=John%20Doe");
    EXPECT_EQ(requests[1].Target(), "/submit");
    // The token is the MD5 of the password's hex digest followed by the challenge. It matches only
    // if the carriage return was stripped from the challenge line.
    const std::string token = Md5(Md5(kPassword) + "challenge7");
    // Both plays share one request, numbered from 0, oldest first. The duration of 0 is sent as an
    // empty l[0], while 200 is written out. Names are percent-encoded, but the time keeps its
    // space and colons.
    EXPECT_EQ(requests[1].body,
              "u=John%20Doe&s=" + token
                  + "&a[0]=The%20Artist&t[0]=Earlier&b[0]=Album%2C%20with%20%5C%20marks&m[0]=&l[0]="
                    "&i[0]=2007-03-05 21:04:09"
                    "&a[1]=The%20Artist&t[1]=Now%20%26%20then&b[1]=Album%2C%20with%20%5C%20marks"
                    "&m[1]=&l[1]=200&i[1]=2007-03-05 21:04:09");
    // The OK has emptied the stored queue.
    EXPECT_FALSE(StoredValue(0));

    // Signed in already: the next play goes alone, with the same challenge.
    AddAnswer("/submit", "OK\n");
    client.Run(Play(L"Next"), nullptr);
    requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Numbering starts at 0 again, which shows that the accepted plays are not sent a second time.
    EXPECT_NE(requests[2].body.find("&s=" + token + "&a[0]=The%20Artist&t[0]=Next&"), std::string::npos);
    EXPECT_EQ(requests[2].body.find("[1]"), std::string::npos);
    EXPECT_EQ(Log().find(kPassword), std::string::npos);
}

TEST_F(AudioscrobblerClientTest, RefusalsAndFailuresKeepThePlaysAndAreReported)
{
    struct Step {
        const char* handshake;
        bool badLogin;
        const char* logLine; // null: none
    };
    // Only BADUSER marks the login as bad. The FAILED answer is logged up to its first line end,
    // and a lone status line without challenge and address fails with no log line checked.
    const Step steps[] = {
        {"BADUSER\n", true, "Audioscrobbler signin failed, BADUSER, 0x80004005"},
        {"FAILED try later\nmore\n", false, "Audioscrobbler signin failed, 0x80004005, FAILED try later"},
        {"UPTODATE\n", false, nullptr},
    };
    client.SetLogin(L"john", L"pa55 w\u00f6rd");
    int plays = 0;
    for (const Step& step : steps) {
        AddAnswer("/?hs=true", step.handshake);
        const std::size_t before = server.Requests().size();
        client.Run(Play(L"Song " + std::to_wstring(plays++)), nullptr);
        // Exactly one more request means that the handshake was tried and no submission followed.
        // It also shows that an earlier failure does not stop the next play from signing in.
        EXPECT_EQ(server.Requests().size(), before + 1) << step.handshake;
        EXPECT_EQ(client.TakeBadLogin(), step.badLogin) << step.handshake;
        // Taking the flag clears it, so one refusal is reported once.
        EXPECT_FALSE(client.TakeBadLogin());
        if (step.logLine) {
            EXPECT_NE(Log().find(step.logLine), std::string::npos) << Log();
        }
    }
    // One play per step, three in all, in slots 0 to 2.
    ASSERT_TRUE(StoredValue(2));
    EXPECT_FALSE(StoredValue(3));

    // The one-line answer failed the handshake, so the next play signs in again; after
    // a successful handshake a refusal of the submission keeps the login taken.
    AddHandshake();
    client.SetLogin(L"john", L"pa55 w\u00f6rd");
    AddAnswer("/submit", "BADAUTH\n");
    client.Run(Play(L"Refused"), nullptr);
    EXPECT_TRUE(client.TakeBadLogin());
    AddAnswer("/submit", "FAILED busy\n");
    client.Run(Play(L"Busy"), nullptr);
    EXPECT_FALSE(client.TakeBadLogin());
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 6u);
    // After three failed handshakes, request 3 signs in and request 4 is the refused submission.
    // Request 5 goes straight to the submission address, so the refusal did not cause a new
    // sign-in.
    EXPECT_EQ(requests[3].Target().rfind("/?hs=true", 0), 0u);
    EXPECT_EQ(requests[5].Target(), "/submit");
    // Three songs and "Refused" are still pending, which makes "Busy" number 4 in the request and
    // in the stored slots.
    EXPECT_NE(requests[5].body.find("&t[4]=Busy&"), std::string::npos);
    ASSERT_TRUE(StoredValue(4));
    EXPECT_NE(StoredValue(4)->find(L",Busy,"), std::wstring::npos);

    const std::string log = Log();
    // The BADAUTH answer to a submission appears in the log as BADPASS.
    EXPECT_NE(log.find("Audioscrobbler post failed BADPASS, 0x80004005"), std::string::npos) << log;
    EXPECT_NE(log.find("Audioscrobbler post failed, 0x80004005, FAILED busy"), std::string::npos) << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos);
}

} // namespace
