/*
 * Runs named mutexes through creation, opening by name, waiting, ownership, abandonment and
 * removal, with child processes as the other party. Object names are built on the fixture's name_,
 * and the fixture checks at the end that this name is gone. StartHolder plays an owner that keeps
 * the mutex until told to leave, and TryFromChild makes one attempt without waiting; both report
 * through the child's exit code. SignalPipe puts the steps of parent and child in order, so a test
 * must await the child's signal before it relies on what the child holds. The last test covers the
 * unnamed mutex between threads of one process.
 */
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/TestProcesses.h"
#include "platform/kernel/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class NamedMutexTest : public ::testing::Test {
protected:
    const std::wstring name_ = L"Global\\" + UniqueObjectName(L"Mutex");

    // The handles are locals of the test bodies, so they are closed before this runs. A handle
    // that outlives its test makes this check fail.
    void TearDown() override { EXPECT_FALSE(SharedObjectExists(name_)); }
};

// A child that takes the named mutex, signals `holding`, and on `finish` leaves
// through exit, released or not.
pid_t StartHolder(const std::wstring& name, const SignalPipe& holding, const SignalPipe& finish, bool release)
{
    return StartChild([&] {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
        // Only a clean WAIT_OBJECT_0 will do: a mutex that comes as abandoned also counts as
        // failure here.
        if (mutex == nullptr || WaitForSingleObject(mutex, 5000) != WAIT_OBJECT_0)
            return ChildFailed;
        // Signalled only once the mutex is owned, so a parent whose Await succeeded knows that its
        // own wait must fail.
        holding.Signal();
        if (!finish.Await())
            return ChildTimedOut;
        // Without `release` the child ends with ChildOk while it still owns the mutex, which is
        // how a test gets an owner that died.
        if (release && !ReleaseMutex(mutex))
            return ChildFailed;
        return ChildOk;
    });
}

// A child that opens the mutex and tries it once without waiting.
int TryFromChild(const std::wstring& name)
{
    return WaitChild(StartChild([&] {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
        if (mutex == nullptr)
            return ChildFailed;
        // The exit code tells three cases apart: ChildTimedOut means somebody else owns the mutex,
        // ChildOk that it was free and has been given back, and ChildFailed anything else, an
        // abandoned mutex included.
        const DWORD result = WaitForSingleObject(mutex, 0);
        if (result == WAIT_TIMEOUT)
            return ChildTimedOut;
        return result == WAIT_OBJECT_0 && ReleaseMutex(mutex) ? ChildOk : ChildFailed;
    }));
}

TEST_F(NamedMutexTest, CreatingAnExistingNameOpensItAndTheLastCloserRemovesIt)
{
    UniqueHandle first(CreateMutexW(nullptr, FALSE, name_.c_str()));
    ASSERT_TRUE(first);
    // A create call succeeds for a new and for an existing name alike; only the last error tells
    // which it was, so it must be read before another call can change it.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(SharedObjectExists(name_));

    UniqueHandle second(CreateMutexW(nullptr, FALSE, name_.c_str()));
    ASSERT_TRUE(second);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(first.Get(), second.Get());

    // The child never closes its handle. Its hold has to end with the process, or the name would
    // outlive second.Reset() below.
    const int child = WaitChild(StartChild([&] {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name_.c_str());
        return mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS ? ChildOk : ChildFailed;
    }));
    EXPECT_EQ(child, ChildOk);

    first.Reset();
    EXPECT_TRUE(SharedObjectExists(name_));
    second.Reset();
    EXPECT_FALSE(SharedObjectExists(name_));

    UniqueHandle fresh(CreateMutexW(nullptr, FALSE, name_.c_str()));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

TEST_F(NamedMutexTest, TwoProcessesClosingAtOnceStillRemoveTheName)
{
    // Each leaver sees the other's hold until the other has closed: one of them must
    // still find itself the last.
    int leftOver = 0;
    // The fault looked for depends on how the two closes overlap, so one round would prove little.
    for (int round = 0; round < 200; ++round) {
        SignalPipe opened;
        SignalPipe close;
        auto user = [&] {
            return StartChild([&] {
                HANDLE mutex = CreateMutexW(nullptr, FALSE, name_.c_str());
                if (mutex == nullptr)
                    return ChildFailed;
                opened.Signal();
                if (!close.Await())
                    return ChildTimedOut;
                return CloseHandle(mutex) ? ChildOk : ChildFailed;
            });
        };
        const pid_t first = user();
        const pid_t second = user();
        // Both children signal on the same pipe, so one Await is needed for each before either may
        // be told to close.
        ASSERT_TRUE(opened.Await());
        ASSERT_TRUE(opened.Await());
        // Both children are let go in one step, so that their closes fall as close together as
        // possible.
        close.Signal(2);
        ASSERT_EQ(WaitChild(first), ChildOk);
        ASSERT_EQ(WaitChild(second), ChildOk);
        if (SharedObjectExists(name_)) {
            ++leftOver;
            // Opening and closing what was left behind gives the name another last closer, so that
            // one miss is not counted again in the next rounds.
            UniqueHandle last(CreateMutexW(nullptr, FALSE, name_.c_str()));
        }
    }
    EXPECT_EQ(0, leftOver);
}

TEST_F(NamedMutexTest, MutexHeldByAnotherProcessTimesOutThenComesFree)
{
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, name_.c_str()));
    ASSERT_TRUE(mutex);
    SignalPipe holding, finish;
    const pid_t child = StartHolder(name_, holding, finish, true);
    ASSERT_TRUE(holding.Await());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 100), WAIT_TIMEOUT);
    // The bound is 5 ms below the timeout of 100 ms, which leaves room for rounding in the clocks.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_TIMEOUT);

    finish.Signal();
    // The child releases before it exits, so this must be WAIT_OBJECT_0 and not WAIT_ABANDONED,
    // even if the child is gone by the time the wait looks.
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitChild(child), ChildOk);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
}

TEST_F(NamedMutexTest, OwnerThatDiesLeavesItAbandonedThenUsable)
{
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, name_.c_str()));
    ASSERT_TRUE(mutex);
    SignalPipe holding, finish;
    const pid_t child = StartHolder(name_, holding, finish, false);
    ASSERT_TRUE(holding.Await());
    finish.Signal();
    // The child's exit is awaited first, so the owner is surely dead when the wait below begins.
    ASSERT_EQ(WaitChild(child), ChildOk);

    // WAIT_ABANDONED hands over ownership too, so a release has to follow. It is reported once:
    // the next wait gives a plain WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 5000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
    EXPECT_EQ(TryFromChild(name_), ChildOk);
}

TEST_F(NamedMutexTest, OwnerThreadThatEndsLeavesItAbandoned)
{
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, name_.c_str()));
    ASSERT_TRUE(mutex);
    // The thread takes the mutex and ends without a release while the process and the handle live
    // on, so abandonment must follow the owning thread, not just the process.
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0); }).join();
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 1000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
}

TEST_F(NamedMutexTest, OwnerNestsAndOthersGetItOnlyAfterTheLastRelease)
{
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, name_.c_str()));
    ASSERT_TRUE(mutex);
    // Two waits by one thread make a count of 2. The first release leaves 1 and the child still
    // times out, the second leaves 0 and the child gets it, and a third has nothing left to
    // release.
    ASSERT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(TryFromChild(name_), ChildTimedOut);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
    EXPECT_EQ(TryFromChild(name_), ChildTimedOut);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
    EXPECT_EQ(TryFromChild(name_), ChildOk);

    EXPECT_FALSE(ReleaseMutex(mutex.Get()));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST_F(NamedMutexTest, InitialOwnerOwnsOnlyWhenItCreated)
{
    UniqueHandle created(CreateMutexW(nullptr, TRUE, name_.c_str()));
    ASSERT_TRUE(created);
    EXPECT_EQ(TryFromChild(name_), ChildTimedOut);
    const int child = WaitChild(StartChild([&] {
        HANDLE mutex = CreateMutexW(nullptr, TRUE, name_.c_str());
        if (mutex == nullptr || GetLastError() != ERROR_ALREADY_EXISTS)
            return ChildFailed;
        // Asking for initial ownership of an existing mutex opens it without owning it. The
        // release must therefore fail, and one that succeeds is the error.
        return ReleaseMutex(mutex) ? ChildFailed : ChildOk;
    }));
    EXPECT_EQ(child, ChildOk);
    EXPECT_TRUE(ReleaseMutex(created.Get()));
    EXPECT_EQ(TryFromChild(name_), ChildOk);
}

TEST_F(NamedMutexTest, WaiterKilledWhileWaitingDoesNotBlockOthers)
{
    UniqueHandle mutex(CreateMutexW(nullptr, TRUE, name_.c_str()));
    ASSERT_TRUE(mutex);
    SignalPipe waiting;
    const pid_t victim = StartChild([&] {
        HANDLE own = CreateMutexW(nullptr, FALSE, name_.c_str());
        // A process blocked in the wait can't signal any more, so the signal comes just before it,
        // and the parent's sleep of 100 ms gives the child time to get into the wait.
        waiting.Signal();
        return own != nullptr && WaitForSingleObject(own, INFINITE) == WAIT_OBJECT_0 ? ChildOk : ChildFailed;
    });
    ASSERT_TRUE(waiting.Await());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // SIGKILL can't be caught, so the victim has no chance to take itself off the mutex.
    kill(victim, SIGKILL);
    EXPECT_EQ(WaitChild(victim), 128 + SIGKILL);

    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
    // The victim waited but never owned, so the next taker must find the mutex free and not
    // abandoned.
    EXPECT_EQ(TryFromChild(name_), ChildOk);
}

TEST_F(NamedMutexTest, NameOfAnotherKindFailsWithInvalidHandle)
{
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, name_.c_str()));
    ASSERT_TRUE(mutex);
    // Mutexes, events and file mappings share one set of names, so a name in use by one kind can't
    // be created as another.
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, name_.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name_.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    const int child = WaitChild(StartChild([&] {
        if (CreateEventW(nullptr, TRUE, FALSE, name_.c_str()) != nullptr || GetLastError() != ERROR_INVALID_HANDLE)
            return ChildFailed;
        if (OpenEventW(SYNCHRONIZE, FALSE, name_.c_str()) != nullptr || GetLastError() != ERROR_INVALID_HANDLE)
            return ChildFailed;
        return ChildOk;
    }));
    EXPECT_EQ(child, ChildOk);
}

TEST_F(NamedMutexTest, LongNamesThatDifferOnlyAtTheEndAreTwoObjects)
{
    // With 300 characters in the middle the name exceeds the 255 bytes Linux allows for a file
    // name, so the two can't be told apart by a plain cut.
    const std::wstring base = name_ + L"_" + std::wstring(300, L'x');
    const std::wstring first = base + L"1";
    const std::wstring second = base + L"2";
    UniqueHandle one(CreateMutexW(nullptr, FALSE, first.c_str()));
    ASSERT_TRUE(one);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    UniqueHandle two(CreateMutexW(nullptr, FALSE, second.c_str()));
    ASSERT_TRUE(two);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(SharedObjectExists(first));
    EXPECT_TRUE(SharedObjectExists(second));

    ASSERT_EQ(WaitForSingleObject(one.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(TryFromChild(first), ChildTimedOut);
    // If both names led to one object, this child would time out like the one before it.
    EXPECT_EQ(TryFromChild(second), ChildOk);
    EXPECT_TRUE(ReleaseMutex(one.Get()));

    one.Reset();
    two.Reset();
    // TearDown looks only at name_ itself, so names derived from it have to be checked here.
    EXPECT_FALSE(SharedObjectExists(first));
    EXPECT_FALSE(SharedObjectExists(second));
}

TEST_F(NamedMutexTest, NonAsciiNameIsSharedBetweenProcesses)
{
    // The added characters take two, three and four bytes in UTF-8.
    const std::wstring name = name_ + L"_Ärger_名前_\U0001F600";
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
    ASSERT_TRUE(mutex);
    EXPECT_TRUE(SharedObjectExists(name));
    ASSERT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(TryFromChild(name), ChildTimedOut);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
    EXPECT_EQ(TryFromChild(name), ChildOk);
    mutex.Reset();
    EXPECT_FALSE(SharedObjectExists(name));
}

TEST_F(NamedMutexTest, NameWithSlashIsRefused)
{
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, (name_ + L"/x").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST(LocalMutexTest, UnnamedMutexIsRecursiveAndExcludesOtherThreads)
{
    UniqueHandle mutex(CreateMutexW(nullptr, TRUE, nullptr));
    ASSERT_TRUE(mutex);
    // The mutex was created owned, so this wait makes the count 2 and two releases are needed
    // before another thread gets in.
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0);
    const auto tryFromThread = [&] {
        DWORD result = WAIT_FAILED;
        std::thread([&] {
            result = WaitForSingleObject(mutex.Get(), 10);
            // The thread gives the mutex back before it ends, as it would otherwise leave it
            // abandoned.
            if (result == WAIT_OBJECT_0)
                ReleaseMutex(mutex.Get());
        }).join();
        return result;
    };
    EXPECT_EQ(tryFromThread(), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
    EXPECT_EQ(tryFromThread(), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
    EXPECT_EQ(tryFromThread(), WAIT_OBJECT_0);
}

}
