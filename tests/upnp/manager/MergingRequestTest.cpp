// Browse and search requests over scripted servers: the merged order, duplicates,
// stale entries after a refresh, a server leaving, cancel, the refresh timers, and the
// pages a server is asked for with the objects kept of them.
#include "platform/com/ComIdentity.h"
#include "upnp/manager/BrowseRequest.h"
#include "upnp/manager/MergedSearchRequest.h"
#include "upnp/manager/ProgressWindow.h"
#include "upnp/manager/ResultListTestHelpers.h"
#include "upnp/manager/ResultSinkForwarder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

using namespace manager_test;

namespace {

// The true selects ascending order, as the expected lists show: Amber, Blue, Green.
std::vector<SortCriterion> ByTitle()
{
    return {SortCriterion{L"dc:title", L"", true}};
}

// Holds one core, two scripted servers and the sink and listener that observe a request. Tests
// start a search or a browse, feed answers through the servers' clients, and call Settle to
// compare the list with what its listener was told.
class MergingRequestTest : public ::testing::Test {
protected:
    // Runs before each test. A repeated registration fails with ERROR_CLASS_ALREADY_EXISTS, which
    // is ignored here.
    void SetUp() override { ProgressWindow::RegisterClass(); }

    // Request is the concrete class and Face the list interface the test reads it through. The
    // steps are create, attach, listen, then offer the servers in the order given, and that order
    // decides which server counts as the first.
    template <class Request, class Face>
    void Start(ComPtr<Request>& request, typename Request::Setup setup, Face*& face,
               std::initializer_list<ScriptedEntry*> entries)
    {
        ASSERT_EQ(S_OK, CreateRequest(request, std::move(setup)));
        request->Attach(core, usiContentDirectory, sink.Get(), token.Get());
        face = request.Get();
        // The listener has to be in place before a server is offered, since its shadow is built
        // from change notices alone and would miss rows added earlier.
        listener = ListenTo(face);
        for (ScriptedEntry* entry : entries)
            OfferServer(*core, *request, entry);
    }

    // Offers both servers, the first one first, so its entries take precedence when equal ones are
    // merged.
    void StartSearch(bool allowDuplicates, std::vector<SortCriterion> sort = ByTitle())
    {
        MergedSearchRequest::Setup setup;
        setup.allowDuplicates = allowDuplicates;
        setup.sortCriteria = std::move(sort);
        Start(search, std::move(setup), searchFace, {first.Get(), second.Get()});
    }

    // Browses object 7 of the first server; the refresh test relies on that id when it raises
    // updates for container 7 and for another one.
    void StartBrowse(std::vector<SortCriterion> sort)
    {
        BrowseRequest::Setup setup;
        setup.target = first.Get();
        setup.objectId = L"7";
        setup.sortCriteria = std::move(sort);
        Start(browse, std::move(setup), browseFace, {first.Get()});
    }

    // Drains until the sink has heard Finished that often; then the shadow must match.
    template <class Face>
    std::vector<std::wstring> Settle(Face* face, int finished)
    {
        // The comparison is exact, so a sink that has heard Finished too often fails here just
        // like one that has heard it too seldom.
        EXPECT_TRUE(PumpUntil([&] { return sink->finished == finished; }));
        // A predicate that stays false turns PumpUntil into a plain drain of 30 ms. It delivers
        // list changes still queued and gives surplus ones the chance to show up.
        PumpUntil([] { return false; }, std::chrono::milliseconds(30));
        const std::vector<std::wstring> titles = TitlesOf(face);
        EXPECT_EQ(titles, listener->shadow);
        return titles;
    }

    // Members are destroyed in reverse order, so the requests go before the listener, the servers,
    // the token, the sink and the core they were given.
    std::shared_ptr<ManagerCore> core = std::make_shared<ManagerCore>();
    ComPtr<CountingSink> sink = MakeComObject<CountingSink>();
    ComPtr<CancelFlag> token = MakeComObject<CancelFlag>();
    ComPtr<ScriptedEntry> first = MakeComObject<ScriptedEntry>(L"first");
    ComPtr<ScriptedEntry> second = MakeComObject<ScriptedEntry>(L"second");
    ComPtr<ShadowListener> listener;
    ComPtr<BrowseRequest> browse;
    // A plain pointer into the object that browse holds. It adds no reference and must not be used
    // once browse is reset; searchFace depends on search in the same way.
    IResultList* browseFace = nullptr;
    ComPtr<MergedSearchRequest> search;
    ISortedResultList* searchFace = nullptr;
};

using Titles = std::vector<std::wstring>;

// count objects titled by their index, from first on.
std::vector<ObjectSpec> PageOf(ULONG first, ULONG count)
{
    // PageOf(5, 2) gives the ids 5 and 6 with the titles t5 and t6; a count of 0 gives an empty
    // page.
    std::vector<ObjectSpec> objects;
    for (ULONG at = first; at < first + count; ++at)
        objects.push_back({std::to_wstring(at), L"t" + std::to_wstring(at)});
    return objects;
}

// An element that notes the thread its object was destroyed on.
class ThreadNotingElement final : public MediaElement {
public:
    // The promise must outlive the element and serve just one of them: a second set_value would
    // throw inside a destructor and end the process.
    explicit ThreadNotingElement(std::promise<std::thread::id>& destroyedOn) : destroyedOn_(destroyedOn) {}
    ~ThreadNotingElement() override { destroyedOn_.set_value(std::this_thread::get_id()); }

private:
    std::promise<std::thread::id>& destroyedOn_;
};

}

TEST_F(MergingRequestTest, BrowseSortsByTitleAndDropsDataContainers)
{
    StartBrowse(ByTitle());
    ASSERT_EQ(1u, first->Client()->CallCount());
    EXPECT_EQ(L"7", first->Client()->LastCall().objectId);
    // The server sorts its answer; the request keeps that order.
    first->Client()->Answer({{L"2", L"alto"},
                             {L"3", L"Bass"},
                             {L"8", L"Bookmarks", L"object.container.data"},
                             {L"1", L"Cello"},
                             {L"10", L"Media Data", L"object.container.data.mediadata"}},
                            5);
    // The server reported five matches, but the two objects whose class is object.container.data
    // or derived from it do not become rows.
    EXPECT_EQ((Titles{L"alto", L"Bass", L"Cello"}), Settle(browseFace, 1));
    EXPECT_EQ(0, browseFace->IsBusy());

    std::unique_ptr<MediaObject> copy;
    ComPtr<IUnknown> origin;
    // Rows count from 0, so row 1 is Bass with the id 3. The origin handed out is the client of
    // the server that supplied the object.
    ASSERT_EQ(S_OK, browseFace->GetItem(1, &copy, origin.GetAddressOf()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(L"3", copy->objectId.GetText());
    EXPECT_EQ(1, sink->started);
    EXPECT_TRUE(IsSameObject(origin.Get(), first->Client()));

    // Row 3 is one past the last of three. GetTitle still returns S_OK there and leaves the output
    // alone, which the marker value makes visible. It is no real string and must not be freed.
    BSTR untouched = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(S_OK, browseFace->GetTitle(3, &untouched));
    EXPECT_EQ(reinterpret_cast<BSTR>(0x1), untouched);
}

TEST_F(MergingRequestTest, UnsortedBrowseKeepsArrivalOrderAndARefreshReplacesTheOldAnswer)
{
    StartBrowse({});
    first->Client()->Answer({{L"1", L"b"}, {L"2", L"a"}, {L"3", L"c"}}, 3);
    EXPECT_EQ((Titles{L"b", L"a", L"c"}), Settle(browseFace, 1));

    // Refresh is told which server to ask again by that server's client, and asks at once: the
    // second call is there without any pumping.
    ASSERT_EQ(S_OK, browseFace->Refresh(first->Client()));
    ASSERT_EQ(2u, first->Client()->CallCount());
    // The old action's late answer no longer reaches the request.
    BOOL cancelled = FALSE;
    // Call 0 is the action the refresh replaced. Its object must not appear in the list, and its
    // end must not count as the end of the new action, whose cancel token stays unset.
    first->Client()->AnswerCall(0, {{L"9", L"late"}}, 1);
    EXPECT_EQ(S_OK, ComPtr<ICancelToken>(first->Client()->LastCall().cancel)->IsCancelled(&cancelled));
    EXPECT_FALSE(cancelled);

    // Id 3 is in both answers, 1 and 2 are missing from the new one and 4 is new. The list must
    // end as c, d, with no row left over from the first answer.
    first->Client()->Answer({{L"3", L"c"}, {L"4", L"d"}}, 2);
    EXPECT_EQ((Titles{L"c", L"d"}), Settle(browseFace, 2));
    EXPECT_EQ(2, sink->started);
}

TEST_F(MergingRequestTest, SearchShowsEqualEntriesOnceFromTheFirstServerUnlessDuplicatesAreAllowed)
{
    for (const bool allowDuplicates : {false, true}) {
        SCOPED_TRACE(allowDuplicates);
        // A fresh sink starts the finished count at 0 again, so Settle can wait for 1 in both
        // rounds.
        sink = MakeComObject<CountingSink>();
        StartSearch(allowDuplicates);
        // The second server answers first; the first server's equal entry replaces it.
        second->Client()->Answer({{L"s1", L"Blue"}, {L"s2", L"Green"}, {L"s2b", L"Green"}}, 3);
        first->Client()->Answer({{L"f1", L"Amber"}, {L"f2", L"Blue"}}, 2);
        // Green comes twice from the second server and is shown once even when duplicates are
        // allowed; the setting concerns equal entries of different servers. The five objects
        // therefore give four rows with duplicates and three without, while the total remains 3 +
        // 2 = 5.
        const Titles titles = Settle(searchFace, 1);
        if (allowDuplicates)
            EXPECT_EQ((Titles{L"Amber", L"Blue", L"Blue", L"Green"}), titles);
        else
            EXPECT_EQ((Titles{L"Amber", L"Blue", L"Green"}), titles);
        // The totals are stored before the answer can finish a record.
        EXPECT_EQ(5, searchFace->GetTotalMatches());

        // With duplicates, Blue fills rows 1 and 2, and the first server's copy, which arrived
        // later, is in row 2. Without them the single Blue is in row 1.
        std::unique_ptr<MediaObject> copy;
        ComPtr<IUnknown> origin;
        // Without duplicates the first server's entry took the other's place.
        searchFace->GetItem(allowDuplicates ? 2 : 1, &copy, origin.GetAddressOf());
        EXPECT_TRUE(IsSameObject(origin.Get(), first->Client()));
        BSTR key = nullptr;
        searchFace->GetSortKey(0, 0, &key);
        EXPECT_EQ(L"Amber", BstrView(key));
        // The caller owns the key. BstrView merely looks into it, so it is freed after the
        // comparison.
        SysFreeString(key);
        // Releases this round's request before the next round offers the same two servers to a new
        // one.
        search = nullptr;
    }
}

TEST_F(MergingRequestTest, AServerLeavingTakesItsEntriesAndFinishesItsRecord)
{
    StartSearch(true);
    second->Client()->Answer({{L"s1", L"Blue"}, {L"s2", L"Red"}}, 2);
    PumpUntil([&] { return searchFace->GetCount() == 2; });
    // The first server has not answered, so its part is what keeps the search unfinished. Taking
    // it away ends that part and brings Finished, while the second server's rows remain.
    EXPECT_EQ(0, WithdrawServer(*core, *search, first.Get()));
    EXPECT_EQ((Titles{L"Blue", L"Red"}), Settle(searchFace, 1));

    // The search has already finished. This removal empties the list but must not raise Finished a
    // second time.
    EXPECT_EQ(1, WithdrawServer(*core, *search, second.Get()));
    PumpUntil([&] { return searchFace->GetCount() == 0; });
    EXPECT_TRUE(listener->shadow.empty());
    EXPECT_EQ(1, sink->finished);
}

TEST_F(MergingRequestTest, ASearchGivenOneServerAsksOnlyThatOne)
{
    MergedSearchRequest::Setup setup;
    setup.server = second.Get();
    // Both servers are offered, but the one named in the setup filters them, so the first is not
    // asked and cannot hold up the end.
    Start(search, std::move(setup), searchFace, {first.Get(), second.Get()});
    EXPECT_EQ(0u, first->Client()->CallCount());
    ASSERT_EQ(1u, second->Client()->CallCount());
    second->Client()->Answer({{L"s1", L"Blue"}}, 1);
    EXPECT_EQ((Titles{L"Blue"}), Settle(searchFace, 1));
}

TEST_F(MergingRequestTest, CancelWhileAnswersStreamFinishesOnceAndCancelsTheActions)
{
    StartSearch(false);
    // The token is kept from before the cancel, so the check below looks at the very action that
    // was running.
    const ComPtr<ICancelToken> action = first->Client()->LastCall().cancel;
    // Objects arrive from another thread while this one cancels, so the cancel may fall before,
    // between or after them. No OnSearch follows, which leaves Cancel as the source of Finished.
    std::thread streaming([&] {
        const ComPtr<IContentDirectorySink> answer = first->Client()->LastCall().sink;
        for (int at = 0; at < 500; ++at)
            answer->OnResultObject(first->Client(), MakeObject({std::to_wstring(at), std::to_wstring(at)}));
    });
    EXPECT_EQ(S_OK, searchFace->Cancel());
    streaming.join();
    BOOL cancelled = FALSE;
    action->IsCancelled(&cancelled);
    EXPECT_TRUE(cancelled);
    // This thread has pumped no messages since Cancel, so Finished cannot depend on one posted to
    // its window.
    EXPECT_EQ(1, sink->finished);
    EXPECT_EQ(0, searchFace->IsBusy());
    // An answer after the cancel must be ignored. Settle finds the count already at 1, and its
    // drain would let a second Finished or a stray row come to light.
    second->Client()->Answer({{L"s1", L"Blue"}}, 1);
    Settle(searchFace, 1);
}

TEST_F(MergingRequestTest, ARequestReleasedWhileAnswersArriveHearsNothingMore)
{
    StartSearch(false);
    // The thread holds its own reference to the answer sink, so the sink outlives the request and
    // its calls have somewhere to go after the release.
    std::thread late([&] {
        const ComPtr<IContentDirectorySink> answer = first->Client()->LastCall().sink;
        for (int at = 0; at < 200; ++at)
            answer->OnResultObject(first->Client(), MakeObject({std::to_wstring(at), std::to_wstring(at)}));
        answer->OnSearch(first->Client(), 200, 200, 1);
    });
    search = nullptr;
    late.join();
    second->Client()->Answer({{L"s1", L"Blue"}}, 1);
    // This is the first pumping in the test, so notices posted before the release would be
    // delivered now. None may reach the sink or the listener.
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(0, sink->finished);
    EXPECT_TRUE(listener->shadow.empty());
}

TEST_F(MergingRequestTest, TheResultsOfAReleasedRequestAreDestroyedOnTheReleaseThread)
{
    StartSearch(false);
    std::promise<std::thread::id> destroyedOn;
    std::unique_ptr<MediaObject> object = MakeObject({L"1", L"Noted"});
    object->AddElement(std::make_unique<ThreadNotingElement>(destroyedOn));
    const ComPtr<IContentDirectorySink> answer = first->Client()->LastCall().sink;
    std::thread([&] { answer->OnResultObject(first->Client(), std::move(object)); }).join();
    // Waits until the object is a row of the list, so that the release below has a result to
    // dispose of.
    ASSERT_TRUE(PumpUntil([&] { return searchFace->GetCount() == 1; }));

    search = nullptr;
    // The future may be fetched after the object is gone, since the promise keeps the value. This
    // thread pumps nothing while it waits, so the destruction cannot depend on its message loop.
    std::future<std::thread::id> destroyed = destroyedOn.get_future();
    ASSERT_EQ(std::future_status::ready, destroyed.wait_for(std::chrono::seconds(20)));
    EXPECT_NE(std::this_thread::get_id(), destroyed.get());
}

TEST_F(MergingRequestTest, UpdateBurstsRefreshTwoSecondsAfterTheLastEventAndAtMostThirtyAfterTheFirst)
{
    // Installed before the request starts, so that the refresh delays run on manual time while the
    // short drains run on real time.
    InstalledManualClock clock;
    StartBrowse(ByTitle());
    first->Client()->Answer({{L"1", L"a"}}, 1);
    Settle(browseFace, 1);
    auto pumpBriefly = [] { PumpUntil([] { return false; }, std::chrono::milliseconds(20)); };
    auto event = [&](const wchar_t* container) {
        first->Client()->RaiseContainerUpdate(container);
        pumpBriefly();
    };
    // Moves the clock first and pumps afterwards, so that a timer which has become due is handled
    // before the caller counts the calls.
    auto advance = [&](ULONGLONG milliseconds) {
        clock.Advance(milliseconds);
        pumpBriefly();
    };

    // Another container of the same server asks for nothing.
    event(L"99");
    advance(3000);
    EXPECT_EQ(1u, first->Client()->CallCount());

    // Two events 1.5 s apart: one refresh, 2 s after the second.
    event(L"7");
    advance(1500);
    event(L"7");
    // This stands 1.9 s after the second event but 3.4 s after the first. A delay counted from the
    // first event would already have refreshed; the next 200 ms bring it to 2.1 s after the
    // second.
    advance(1900);
    EXPECT_EQ(1u, first->Client()->CallCount());
    advance(200);
    EXPECT_EQ(2u, first->Client()->CallCount());

    // An event every second: the refresh comes once 30 s have passed since the first.
    std::size_t refreshedAt = 0;
    // Each event restarts the two-second wait, so with one every second only the thirty-second
    // limit can trigger the refresh. The first event is raised at 0 s and pass n ends at n + 1 s,
    // so refreshedAt is the time since that event. It stays 0 if nothing happens within 60 s, and
    // the check for at least 30 fails.
    for (std::size_t second = 0; second < 60 && refreshedAt == 0; ++second) {
        event(L"7");
        advance(1000);
        if (first->Client()->CallCount() == 3)
            refreshedAt = second + 1;
    }
    EXPECT_GE(refreshedAt, 30u);
    EXPECT_LE(refreshedAt, 32u);
    // The next burst has a window of its own.
    event(L"7");
    // Two seconds after a single event are enough again; nothing of the previous burst's time
    // carries over.
    advance(2000);
    EXPECT_EQ(4u, first->Client()->CallCount());
    // The clock is a local and would go before the fixture's members, so the request that uses it
    // is released first.
    browse = nullptr;
}

namespace {

// A request whose answers take its lock, as a merging request's do.
struct LockingRequest : ComObject<ContentDirectorySinkDefaults> {
    HRESULT OnSearch(IUnknown*, ULONG, ULONG, ULONG) override
    {
        // Set before the lock is taken, so another thread can see that an answer has got this far
        // while the lock is still held elsewhere.
        waiting = true;
        std::lock_guard hold(lock);
        ++answers;
        return S_OK;
    }

    // Recursive, because an answer given at once comes back on the thread that already holds the
    // lock.
    std::recursive_mutex lock;
    std::atomic<bool> waiting{false};
    std::atomic<int> answers{0};
};

} // namespace

// The request holds its lock while it starts an action on a server that answers at once
// on the same thread; meanwhile another server's answer, on its own thread, waits inside
// the forwarder for that lock. A deadlock leaves both threads and the objects they hold
// to the process.
TEST(ResultSinkForwarderTest, AnAnswerAtOnceUnderTheRequestsLockPassesBesideAnotherThreadsWaitingAnswer)
{
    ComPtr<LockingRequest> request = MakeComObject<LockingRequest>();
    ComPtr<ResultSinkForwarder> forwarder = MakeComObject<ResultSinkForwarder>(request.Get());
    // Shared and captured by value, since a detached thread may still use the promise after the
    // test has returned.
    auto passed = std::make_shared<std::promise<void>>();
    std::future<void> answered = passed->get_future();
    std::thread starter([request, forwarder, passed] {
        std::unique_lock hold(request->lock);
        std::thread chain([forwarder] { forwarder->OnSearch(nullptr, 1, 1, 0); });
        // Once the flag is set, the other thread's answer has passed through the forwarder and
        // cannot complete, because this thread owns the request's lock.
        while (!request->waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The call under test. If the forwarder kept a lock of its own around the waiting answer,
        // this thread would wait for that lock while the other waits for the request's.
        forwarder->OnSearch(nullptr, 0, 0, 0);
        passed->set_value();
        // Must come before the join: the other thread needs this lock to finish.
        hold.unlock();
        chain.join();
    });
    const bool passedAtOnce = answered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(passedAtOnce) << "the answer given at once waited for the other thread's";
    if (!passedAtOnce) {
        // Destroying a std::thread that is still joinable ends the process, and joining a
        // deadlocked one would hang.
        starter.detach();
        return;
    }
    starter.join();
    EXPECT_EQ(2, request->answers.load());
}

// Detach returns only once the answer under way has reached the request; the answers
// after it are dropped.
TEST(ResultSinkForwarderTest, DetachWaitsForTheAnswerUnderWayAndDropsTheLaterOnes)
{
    ComPtr<LockingRequest> request = MakeComObject<LockingRequest>();
    ComPtr<ResultSinkForwarder> forwarder = MakeComObject<ResultSinkForwarder>(request.Get());
    // Held by the test so that the answer stops inside the request, which keeps it under way for
    // as long as the check needs.
    std::unique_lock hold(request->lock);
    std::thread answer([forwarder] { forwarder->OnSearch(nullptr, 1, 1, 0); });
    while (!request->waiting)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::future<void> detached = std::async(std::launch::async, [forwarder] { forwarder->Detach(); });
    // Running into the timeout is the expected result: after 200 ms Detach must still be waiting
    // for the answer.
    EXPECT_EQ(detached.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "Detach returned while an answer was passed on";
    hold.unlock();
    answer.join();
    EXPECT_EQ(detached.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The same call as before, now after Detach. The count stays at 1, from the answer that was
    // under way.
    forwarder->OnSearch(nullptr, 1, 1, 0);
    EXPECT_EQ(1, request->answers.load());
}

TEST_F(MergingRequestTest, ABrowseAsksPageByPageFromWhereTheLastEndedUntilTheServerHasNoMore)
{
    constexpr ULONG page = MergingRequest::kPageSize;
    struct Case {
        ULONG totalMatches;
        ULONG lastPage;
    };
    // A server that gives its total, and one that gives none (0): a short page ends both.
    for (const Case& folder : {Case{2 * page + 30, 30}, Case{0, 0}}) {
        SCOPED_TRACE(folder.totalMatches);
        // A new server starts with no recorded calls, so the call numbers below begin at 1 in each
        // round.
        first = MakeComObject<ScriptedEntry>(L"first");
        sink = MakeComObject<CountingSink>();
        StartBrowse({});
        // Answers two full pages. With start at 0 and then at page, start / page + 1 gives the
        // calls 1 and 2, and the pump waits for the call that follows each.
        for (ULONG start = 0; start < 2 * page; start += page) {
            ASSERT_EQ(start / page + 1, first->Client()->CallCount());
            EXPECT_EQ(start, first->Client()->LastCall().startingIndex);
            EXPECT_EQ(page, first->Client()->LastCall().requestedCount);
            first->Client()->Answer(PageOf(start, page), folder.totalMatches);
            ASSERT_TRUE(PumpUntil([&] { return first->Client()->CallCount() > start / page + 1; }));
        }
        EXPECT_EQ(2 * page, first->Client()->LastCall().startingIndex);
        // The third page holds 30 objects in one case and none in the other. Without a total, an
        // empty page is what tells the request that two full pages were everything.
        first->Client()->Answer(PageOf(2 * page, folder.lastPage), folder.totalMatches);
        const Titles titles = Settle(browseFace, 1);
        EXPECT_EQ(3u, first->Client()->CallCount());
        ASSERT_EQ(2 * page + folder.lastPage, titles.size());
        // The first object of the second page sits directly behind the last of the first page, so
        // no object is skipped or repeated where pages meet.
        EXPECT_EQ(L"t" + std::to_wstring(page), titles[page]);
        EXPECT_EQ(1, sink->started);
    }
}

TEST_F(MergingRequestTest, ObjectsBeyondThePageOrTheCapAreDroppedAndEndTheServersPart)
{
    constexpr ULONG page = MergingRequest::kPageSize;
    // A server that ignores the count it was asked for: the page keeps what it asked for
    // and the action reads no further.
    StartSearch(false, {});
    EXPECT_EQ(page, first->Client()->LastCall().requestedCount);
    EXPECT_EQ(page, second->Client()->LastCall().requestedCount);
    // Fifty objects more than requested. The surplus is dropped and the action's token is set,
    // although the server has already sent its whole answer.
    first->Client()->Answer(PageOf(0, page + 50), 0);
    BOOL cancelled = FALSE;
    first->Client()->LastCall().cancel->IsCancelled(&cancelled);
    EXPECT_TRUE(cancelled);
    // The search covers two servers, so the other one has to answer as well, with nothing, before
    // Finished can come.
    second->Client()->Answer({}, 0);
    EXPECT_EQ(page, Settle(searchFace, 1).size());
    EXPECT_EQ(1u, first->Client()->CallCount());

    // Full pages without end: the server's part ends at the cap.
    first = MakeComObject<ScriptedEntry>(L"first");
    sink = MakeComObject<CountingSink>();
    StartBrowse({});
    for (ULONG start = 0; start < MergingRequest::kMaxKeptPerServer; start += page) {
        ASSERT_EQ(start / page + 1, first->Client()->CallCount());
        first->Client()->Answer(PageOf(start, page), 0);
        // After the page that reaches the cap no further call follows, so the wait must also end
        // on Finished.
        ASSERT_TRUE(PumpUntil([&] { return first->Client()->CallCount() > start / page + 1 || sink->finished == 1; }));
    }
    EXPECT_EQ(1, sink->finished);
    // The division gives the exact number of calls as long as the cap is a multiple of the page
    // size.
    EXPECT_EQ(MergingRequest::kMaxKeptPerServer / page, first->Client()->CallCount());
    EXPECT_EQ(static_cast<LONG>(MergingRequest::kMaxKeptPerServer), browseFace->GetCount());
}
