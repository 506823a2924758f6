// The request base over stand-in servers: taking servers on and dropping them, the
// count of finished servers, cancel, the pending list, and its end while an event runs.
#include "upnp/manager/ManagerTestHelpers.h"
#include "upnp/manager/ProgressWindow.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

using namespace manager_test;

namespace {

class RemoteRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A window can be created only from a registered class, so this comes before the request.
        ProgressWindow::RegisterClass();
        ASSERT_EQ(S_OK, CreateRequest(request));
        request->Attach(core, usiContentDirectory, sink.Get(), nullptr);
        // The list holds no owning reference: dropping the fixture's reference is enough to
        // destroy the request and empty the list.
        core->AddPending(request.Get());
    }

    void Add(FakeEntry* entry)
    {
        CriticalSectionLock hold(core->Lock());
        request->AddServer(entry);
    }

    // Removal takes two steps: under the core's lock RemoveServer gives back the target and the
    // record's index, then ServerRemoved is called with the lock released. An entry without a
    // record gives -1.
    LONG Remove(FakeEntry* entry)
    {
        ComPtr<IServerRemovalTarget> target;
        LONG index = -1;
        {
            CriticalSectionLock hold(core->Lock());
            request->RemoveServer(entry, target.GetAddressOf(), &index);
        }
        if (target)
            target->ServerRemoved(index);
        return index;
    }

    // The completion of the record's action, as a SOAP worker gives it.
    void Complete(FakeEntry* entry)
    {
        // Success also arrives through OnError, with S_OK. The join lets a test check the counts
        // right after the call, without pumping.
        std::thread([&] { request->OnError(entry->Directory(), S_OK); }).join();
    }

    // Members are destroyed in reverse order, so the core and the sink outlive the fixture's
    // reference to the request.
    std::shared_ptr<ManagerCore> core = std::make_shared<ManagerCore>();
    ComPtr<CountingSink> sink = MakeComObject<CountingSink>();
    ComPtr<TestRequest> request;
    // The flag says whether the entry offers the service; with false it gets no record.
    ComPtr<FakeEntry> first = MakeComObject<FakeEntry>(L"first", true);
    ComPtr<FakeEntry> second = MakeComObject<FakeEntry>(L"second", true);
};

}

TEST_F(RemoteRequestTest, AServerLeavingBeforeItAnswersIsFinishedAndTheOtherEndsTheRequest)
{
    Add(first.Get());
    Add(second.Get());
    ASSERT_EQ(2u, request->Starts().size());
    EXPECT_EQ(1, sink->started);
    EXPECT_EQ(1u, first->Directory()->Receivers());

    // The first server had record 0. Its leaving counts as its answer, which still leaves one of
    // two outstanding.
    EXPECT_EQ(0, Remove(first.Get()));
    EXPECT_EQ(0, sink->finished);
    EXPECT_EQ(0u, first->Directory()->Receivers());
    // A late answer from the server that left counts nothing.
    Complete(first.Get());
    EXPECT_EQ(0, sink->finished);

    Complete(second.Get());
    EXPECT_EQ(1, sink->finished);
    EXPECT_EQ(-1, Remove(first.Get()));
}

TEST_F(RemoteRequestTest, TwoCompletionsForOneServerCountOnce)
{
    Add(first.Get());
    Add(second.Get());
    Complete(first.Get());
    // Were the repeat counted, two completions for two servers would end the request with the
    // second still unanswered.
    Complete(first.Get());
    EXPECT_EQ(0, sink->finished);
    // 9 is no index in use here, so the 1 expected below must have been written by FindPending.
    std::size_t pending = 9;
    ASSERT_TRUE(request->FindPending(&pending));
    EXPECT_EQ(1u, pending);
    Complete(second.Get());
    EXPECT_EQ(1, sink->finished);
    EXPECT_FALSE(request->FindPending(&pending));
}

TEST_F(RemoteRequestTest, CancelStopsTheActionsOutsideTheLockAndTakesNoFurtherServer)
{
    Add(first.Get());
    Add(second.Get());
    // Another thread must get the request lock while the actions are cancelled.
    std::atomic<int> lockFree{0};
    request->onCancel = [&] {
        // The call needs a thread of its own, because a critical section lets the thread that
        // holds it enter again and would hide a held lock.
        auto other = std::async(std::launch::async, [&] { return request->FindPending(nullptr); });
        if (other.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            ++lockFree;
    };
    EXPECT_EQ(S_OK, request->Cancel());
    EXPECT_EQ(2, lockFree);
    EXPECT_EQ(1, request->ActionOf(0)->cancels);
    EXPECT_EQ(1, request->ActionOf(1)->cancels);
    // Cancel itself ends the request, once, though neither server has answered.
    EXPECT_EQ(1, sink->finished);
    EXPECT_EQ(0u, first->Directory()->Receivers());

    ComPtr<FakeEntry> late = MakeComObject<FakeEntry>(L"late", true);
    Add(late.Get());
    EXPECT_EQ(2u, request->Starts().size());
    EXPECT_EQ(0u, late->Directory()->Receivers());
}

TEST_F(RemoteRequestTest, AnEntryWithoutTheServiceGetsNoRecordAndNoStart)
{
    ComPtr<FakeEntry> bare = MakeComObject<FakeEntry>(L"bare", false);
    Add(bare.Get());
    EXPECT_TRUE(request->Starts().empty());
    EXPECT_EQ(0, sink->started);
    EXPECT_EQ(-1, Remove(bare.Get()));
}

TEST_F(RemoteRequestTest, DestroyingAPendingRequestTakesItOffTheListAndOutOfTheClients)
{
    Add(first.Get());
    ASSERT_EQ(1u, core->Pending().size());
    // This is the last reference, so the destructor has run by the next line.
    request = nullptr;
    EXPECT_TRUE(core->Pending().empty());
    EXPECT_EQ(0u, first->Directory()->Receivers());
}

TEST_F(RemoteRequestTest, TheLastReleaseWaitsForAnEventBeingPassedOnBeforeAnyPartGoes)
{
    Add(first.Get());
    std::mutex lock;
    std::condition_variable changed;
    bool inEvent = false;
    bool destroyed = false;
    bool destroyedDuringEvent = false;
    request->onDestroyed = [&] {
        std::lock_guard hold(lock);
        destroyed = true;
        changed.notify_all();
    };
    request->onUpdate = [&] {
        std::unique_lock hold(lock);
        inEvent = true;
        // The wait gives up the mutex, so onDestroyed can get in and set its flag. It returns true
        // only if that happens within the 300 ms; a release that waits for the handler lets the
        // time run out and gives false.
        changed.notify_all();
        // The release must not take the object apart while its handler runs.
        destroyedDuringEvent = changed.wait_for(hold, std::chrono::milliseconds(300), [&] { return destroyed; });
    };
    auto event = std::async(std::launch::async, [&] {
        first->Directory()->ForEachReceiver(
            [](IContentDirectoryEvents* receiver) { receiver->ContainerUpdateIDs(nullptr, nullptr, 0); });
    });
    {
        std::unique_lock hold(lock);
        // The release must come while the handler is running; without this wait it could come
        // before the event and the test would show nothing.
        changed.wait(hold, [&] { return inEvent; });
    }
    request = nullptr;
    // Once the event's thread is done, the flags can be read without the mutex.
    event.get();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(destroyedDuringEvent);
}
