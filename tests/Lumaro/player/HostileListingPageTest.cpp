// The default skin's network pages against media servers that behave as a hostile
// neighbour's would, on 127.0.0.1 in the suite's network namespace. Each announces
// itself and lists a folder of 100,000 tracks, one answering every Browse with what it
// asks for, the other with all of them at once (30 MB); another folder holds tracks
// whose address accepts the connection and never answers, and three more answer with a
// title of a megabyte, with bytes that are no UTF-8 and with a body that never ends. The
// big folder comes page by page and keeps a bounded number of rows; the keys stay
// answered while a stalled track loads, Back abandoning the load; the odd answers leave
// the page answerable with what could be read.
#include "HostileServerHelpers.h"
#include "NetworkPageHelpers.h"
#include "common/ProductKeyValues.h"
#include "common/TraceLog.h"
#include "upnp/control/UpnpControlPoint.h"
#include "upnp/manager/MergingRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <unistd.h>

using namespace player_test;

namespace hostile_listing_test {

using hostile_peer::HostileMediaServer;
using hostile_peer::StalledSocket;

class HostileListingPageTest : public NetworkPagesTest {
protected:
    void SetUp() override
    {
        NetworkPagesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(StartInstalledTheme());
        ASSERT_NO_FATAL_FAILURE(GoToNetworkPage());
    }

    void TearDown() override
    {
        // A start still under way ends before the player goes.
        if (host && player) {
            host->Run([&] { player->StopQueue(); });
            RunUntilNotStarting();
        }
        NetworkPagesTest::TearDown();
    }

    // The number of rows of the current page's list "items", asked on the UI thread.
    LONG ItemCountHere()
    {
        LONG count = -1;
        if (ComPtr<ILumaroList> list = ListHere(L"items"))
            list->GetCount(&count);
        return count;
    }

    StalledSocket stalled;
    HostileMediaServer obliging{"0 Obliging", "0b11c1a0-0000-4000-8000-000000000001", false, stalled.Url("")};
    HostileMediaServer greedy{"0 Greedy", "0b11c1a0-0000-4000-8000-000000000002", true, stalled.Url("")};
};

} // namespace hostile_listing_test

using namespace hostile_listing_test;

TEST_F(HostileListingPageTest, AHugeFolderComesPageByPageAndKeepsABoundedNumberOfRows)
{
    constexpr ULONG page = MergingRequest::kPageSize;
    constexpr ULONG cap = MergingRequest::kMaxKeptPerServer;

    // A server that sends all 100,000 tracks whatever it is asked: its answer is cut at the
    // control point's limit, what was parsed of it before the cut stays, never more than
    // the page asked for, and the server is asked nothing more.
    ASSERT_NO_FATAL_FAILURE(Open(L"network.page", L"servers", L"0 Greedy"));
    ASSERT_NO_FATAL_FAILURE(Open(L"netfolder.page", L"items", L"Big"));
    LONG rows = -1;
    ASSERT_TRUE(TickUntil([&] { return (rows = ItemCountHere()) > 0; })) << rows;
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    TickUntil([&] {
        rows = std::max(rows, ItemCountHere());
        return std::chrono::steady_clock::now() >= settled;
    });
    EXPECT_LE(rows, static_cast<LONG>(page));
    const std::vector<std::pair<unsigned long, unsigned long>> asked = greedy.Browses("big");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), std::make_pair(0ul, static_cast<unsigned long>(page)));
    // Back to the server's root, then to the servers.
    Remote(vmsgBack);
    std::vector<std::wstring> shown;
    ASSERT_TRUE(TickUntil([&] {
        shown = RowsHere(L"netfolder.page", L"items");
        return std::find(shown.begin(), shown.end(), L"Stalled") != shown.end();
    })) << ::testing::PrintToString(shown);
    Remote(vmsgBack);

    // A server that answers what it is asked: page after page, from where the last
    // ended, until the list holds as many as it keeps.
    ASSERT_NO_FATAL_FAILURE(Open(L"network.page", L"servers", L"0 Obliging"));
    ASSERT_NO_FATAL_FAILURE(Open(L"netfolder.page", L"items", L"Big"));
    ASSERT_TRUE(TickUntil([&] { return (rows = ItemCountHere()) == static_cast<LONG>(cap); })) << rows;
    const std::vector<std::pair<unsigned long, unsigned long>> pages = obliging.Browses("big");
    ASSERT_EQ(pages.size(), cap / page);
    for (ULONG at = 0; at < pages.size(); ++at)
        EXPECT_EQ(pages[at], std::make_pair(static_cast<unsigned long>(at * page), static_cast<unsigned long>(page)))
            << at;
    // Nothing more is asked, and the list keeps no more.
    EXPECT_FALSE(host->RunUntil([&] { return obliging.Browses("big").size() > cap / page; }, std::chrono::seconds(2)));
    host->Run([&] { rows = ItemCountHere(); });
    EXPECT_EQ(rows, static_cast<LONG>(cap));
}

TEST_F(HostileListingPageTest, KeysStayAnsweredWhileATrackWhoseAddressNeverAnswersLoads)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"network.page", L"servers", L"0 Obliging"));
    ASSERT_NO_FATAL_FAILURE(Open(L"netfolder.page", L"items", L"Stalled"));
    // The remote's keys come from a thread of their own, as the frame hands them on while
    // the start of the track waits on the UI thread.
    std::atomic<bool> answered{false};
    std::vector<std::wstring> eventsThen;
    std::thread keys([&] {
        for (int wait = 0; wait < 6000 && stalled.Accepted() < 1; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(stalled.Accepted(), 1);
        // Back abandons the load at once, not waited for until it fails; the now-playing
        // page is not offered it. Once the start has ended, Back leads to the folder and
        // the other track is chosen.
        EXPECT_TRUE(Remote(vmsgBack));
        bool ended = false;
        for (int wait = 0; wait < 3000 && !ended; ++wait) {
            host->Run([&] {
                VARIANT_BOOL starting = VARIANT_TRUE;
                player->get_startingplay(&starting);
                ended = starting == VARIANT_FALSE && CurrentPage() == L"nowplaying.page";
            });
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(ended);
        Remote(vmsgBack);
        Open(L"netfolder.page", L"items", L"Stall Two");
        // Its load, stalled as well, is abandoned the same way.
        for (int wait = 0; wait < 6000 && stalled.Accepted() < 2; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(stalled.Accepted(), 2);
        EXPECT_TRUE(Remote(vmsgBack));
        eventsThen = Events();
        answered = true;
    });
    ASSERT_NO_FATAL_FAILURE(Open(L"netfolder.page", L"items", L"Stall One"));
    EXPECT_TRUE(TickUntil([&] { return answered.load(); }));
    keys.join();
    EXPECT_EQ(std::count(eventsThen.begin(), eventsThen.end(), L"player.playbackfailure"), 0)
        << ::testing::PrintToString(eventsThen);
    EXPECT_TRUE(RunUntilNotStarting());
    const std::vector<std::wstring> events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), L"player.playbackfailure"), 0)
        << ::testing::PrintToString(events);
}

TEST_F(HostileListingPageTest, HugeBrokenAndEndlessAnswersLeaveThePageAnswerable)
{
    // Each folder's answer is one a reader must survive: the list shows what could be read,
    // whole and unchanged, the log says what could not, the page draws and Back works.
    const std::wstring program = L"LumaroHostileListing" + std::to_wstring(getpid());
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
    StartTracing(program);
    const auto log = [&] {
        std::ifstream file(GetTraceLogPath(program), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    struct Case {
        const wchar_t* folder;
        std::vector<std::wstring> rows;
        // What the log says of an answer that could not be read whole.
        std::string logged;
    };
    const Case cases[] = {
        {L"Long Title", {L"Before", Utf8ToWide(hostile_peer::LongTitle()), L"After"}, ""},
        {L"Bad Bytes", {L"Before"}, "UPnP: answer not read, 0x"},
        {L"Endless", {L"Before"}, "UPnP: answer too large, read no further"},
    };
    ASSERT_NO_FATAL_FAILURE(Open(L"network.page", L"servers", L"0 Obliging"));
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.folder));
        ASSERT_NO_FATAL_FAILURE(Open(L"netfolder.page", L"items", c.folder));
        std::vector<std::wstring> rows;
        EXPECT_TRUE(TickUntil([&] {
            rows = RowsHere(L"netfolder.page", L"items");
            return rows == c.rows && log().find(c.logged) != std::string::npos;
        })) << rows.size()
            << " rows, the first " << WideToUtf8(rows.empty() ? L"" : rows.front().substr(0, 40)) << "\n"
            << log();
        // The page draws what it shows, and Back leads to the server's folders.
        host->Run([&] { page_harness::RenderInterface(*engine, Device().device.Get(), kFrameWidth, kFrameHeight); });
        Remote(vmsgBack);
        ASSERT_TRUE(TickUntil([&] {
            rows = RowsHere(L"netfolder.page", L"items");
            return std::find(rows.begin(), rows.end(), c.folder) != rows.end();
        })) << ::testing::PrintToString(rows);
    }
    // The endless answer was read no further than the cap: its reader closed it while the
    // server had sent no more than the cap and what the sockets on both ends hold.
    constexpr std::size_t socketBuffers = 16 << 20;
    std::vector<std::pair<std::size_t, bool>> answers;
    EXPECT_TRUE(TickUntil([&] {
        answers = obliging.EndlessAnswers();
        return answers.size() == 1 && answers[0].second;
    }));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_GT(answers[0].first, UpnpControlPoint::MaxAnswerBytes);
    EXPECT_LT(answers[0].first, UpnpControlPoint::MaxAnswerBytes + socketBuffers);
}
