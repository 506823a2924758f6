/*
 * Tests how object names are made from paths and how NamedMutex and MutexGuard behave between
 * threads and processes. Names come from MakeObjectNameFromPath or the fixture, Wait takes the
 * mutex or reports a failure, and a guard gives one wait back. Rival holders run in a child
 * process or a second thread, because a thread that owns the mutex can simply take it again.
 */
#include "common/KernelObjects.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/TestProcesses.h"
#include "platform/kernel/Wait.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace {

// Nothing is put between prefix and path: the underscore after the prefix is the path's own
// leading slash, so a relative path runs straight on, as in "LumaroUsageMutexrelative_Usage.db".
TEST(ObjectNameFromPathTest, EverySlashOfThePathBecomesAnUnderscore)
{
    const struct {
        const wchar_t* prefix;
        const wchar_t* path;
        const wchar_t* name;
    } cases[] = {
        {L"LumaroSharedMutex", L"/var/lib/lumaro/ImportQueue.dat", L"LumaroSharedMutex_var_lib_lumaro_ImportQueue.dat"},
        {L"LumaroSqlSharedMemory", L"/home/ü/Médias/MediaLibrary.db",
         L"LumaroSqlSharedMemory_home_ü_Médias_MediaLibrary.db"},
        {L"LumaroUsageMutex", L"relative/Usage.db", L"LumaroUsageMutexrelative_Usage.db"},
        {L"LumaroThumbnailMutex", L"", L"LumaroThumbnailMutex"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeObjectNameFromPath(c.prefix, c.path), c.name);
}

class NamedMutexTest : public ::testing::Test {
protected:
    const std::wstring name_ = UniqueObjectName(L"NamedMutex");
    const std::wstring kernelName_ = L"Global\\" + name_;

    // Runs after the locals of the test body are destroyed, so an object that still exists here
    // means a handle was left open.
    void TearDown() override { EXPECT_FALSE(SharedObjectExists(kernelName_)); }
};

// The locked-operation pattern: a failed wait returns at once and touches nothing.
HRESULT IncrementUnderMutex(NamedMutex& mutex, DWORD milliseconds, std::uint32_t* counter)
{
    const HRESULT hr = mutex.Wait(milliseconds);
    if (FAILED(hr))
        return hr;
    // The guard takes over the wait that succeeded above, so it must not be created after a failed
    // one.
    MutexGuard guard(&mutex);
    ++*counter;
    return S_OK;
}

TEST_F(NamedMutexTest, WaitTimesOutWhileAnotherProcessHoldsItAndSucceedsWhenTheHolderDies)
{
    SecurityAttributes attributes;
    const std::wstring blockName = name_ + L"Block";
    UniqueHandle block(
        CreateGlobalFileMapping(INVALID_HANDLE_VALUE, attributes.Get(), PAGE_READWRITE, 0, 4096, blockName));
    ASSERT_TRUE(block);
    auto* counter = static_cast<std::uint32_t*>(MapViewOfFile(block.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(counter, nullptr);
    *counter = 7;

    NamedMutex mutex(name_);
    SignalPipe holding, finish;
    // The child makes its own NamedMutex and never calls Release, so the mutex comes free only
    // through the end of its holder.
    const pid_t child = StartChild([&] {
        NamedMutex own(name_);
        if (own.Wait(5000) != S_OK)
            return ChildFailed;
        holding.Signal();
        return finish.Await() ? ChildOk : ChildTimedOut;
    });
    ASSERT_TRUE(holding.Await());
    // This code is E_PENDING, the answer to a timeout; the counter must still be 7.
    EXPECT_EQ(IncrementUnderMutex(mutex, 100, counter), static_cast<HRESULT>(0x8000000A));
    EXPECT_EQ(*counter, 7u);

    finish.Signal();
    ASSERT_EQ(WaitChild(child), ChildOk);
    // Taking over from a dead holder counts as plain success, so the counter goes from 7 to 8.
    EXPECT_EQ(IncrementUnderMutex(mutex, 5000, counter), S_OK);
    EXPECT_EQ(*counter, 8u);
    EXPECT_EQ(IncrementUnderMutex(mutex, 0, counter), S_OK);
    EXPECT_EQ(*counter, 9u);
    UnmapViewOfFile(counter);
}

TEST_F(NamedMutexTest, FailedCreationIsTriedAgainAtTheNextWait)
{
    // An event already has the name, so no mutex can be created under it until this handle is
    // closed.
    UniqueHandle blocker(CreateGlobalEvent(nullptr, TRUE, FALSE, name_));
    ASSERT_TRUE(blocker);
    NamedMutex mutex(name_);
    EXPECT_EQ(mutex.Wait(0), E_FAIL);
    blocker.Reset();
    EXPECT_EQ(mutex.Wait(0), S_OK);
    EXPECT_TRUE(mutex.Release());
}

TEST_F(NamedMutexTest, GuardReleasesExactlyOnce)
{
    NamedMutex mutex(name_);
    // Two waits by one thread need two releases. The guard gives back one, although both its
    // Release and its destructor run.
    ASSERT_EQ(mutex.Wait(0), S_OK);
    ASSERT_EQ(mutex.Wait(0), S_OK);
    {
        MutexGuard guard(&mutex);
        guard.Release();
    }
    // Asks from a new thread, since the owning thread would get the mutex again whatever its
    // count.
    const auto otherThreadGets = [&] {
        HRESULT hr = E_FAIL;
        std::thread([&] {
            NamedMutex other(name_);
            hr = other.Wait(0);
            if (hr == S_OK)
                other.Release();
        }).join();
        return hr;
    };
    EXPECT_EQ(otherThreadGets(), E_PENDING) << "the guard released one of two waits";
    EXPECT_TRUE(mutex.Release());
    EXPECT_EQ(otherThreadGets(), S_OK);
    // Both waits have been given back, so a further release fails.
    EXPECT_FALSE(mutex.Release());
}

TEST_F(NamedMutexTest, LongPathsThatDifferOnlyAtTheEndNameTwoMutexes)
{
    // The 300 letters push the difference between a.db and b.db far to the end, where a shortened
    // name would lose it.
    const std::wstring folder = L"/" + name_ + L"/" + std::wstring(300, L'd') + L"/";
    NamedMutex first(MakeObjectNameFromPath(L"LumaroSqlMutex", folder + L"a.db"));
    NamedMutex second(MakeObjectNameFromPath(L"LumaroSqlMutex", folder + L"b.db"));
    ASSERT_EQ(first.Wait(0), S_OK);
    // The child takes the second name while this process holds the first; if both meant one mutex,
    // its wait would fail.
    const int child = WaitChild(StartChild([&] {
        NamedMutex own(MakeObjectNameFromPath(L"LumaroSqlMutex", folder + L"b.db"));
        return own.Wait(0) == S_OK ? ChildOk : ChildFailed;
    }));
    EXPECT_EQ(child, ChildOk);
    EXPECT_EQ(second.Wait(0), S_OK);
    EXPECT_TRUE(first.Release());
    EXPECT_TRUE(second.Release());
}
}
