// The queue shared by several processes. Children open their queues after the fork,
// run no assertions and report through their exit codes.
#include "common/FileQueue.h"

#include "FileQueueTestHelpers.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace queue_test;

namespace {

// The name carries its producer and its place in that producer's sequence, so the consumer can
// check the order without any shared state.
std::wstring ProducerName(int producer, int sequence)
{
    return L"/producer" + std::to_wstring(producer) + L"/" + std::to_wstring(sequence);
}

}

TEST(FileQueueProcessTest, ConcurrentAddersNeitherRepeatNorLoseEntries)
{
    constexpr int Producers = 3;
    constexpr int PerProducer = 100;
    constexpr int Total = Producers * PerProducer;
    TemporaryFolder folder;
    const GUID session = Session(7);
    SignalPipe go;

    std::vector<pid_t> producers;
    for (int producer = 0; producer < Producers; ++producer) {
        producers.push_back(StartChild([&, producer] {
            FileQueuePtr queue;
            if (FAILED(OpenFileQueue(folder.Base(), &queue)))
                return 10;
            // Waiting after the open makes the producers add at about the same time, and not
            // before the parent has set the session.
            if (!go.Await())
                return 11;
            for (int sequence = 0; sequence < PerProducer; ++sequence) {
                // An exit code of its own for each failure tells the parent which step went wrong.
                if (queue->Add(ProducerName(producer, sequence), L"", fctNew, FileQueueMonitorChange) != S_OK)
                    return 12;
            }
            return 0;
        }));
    }

    const pid_t consumer = StartChild([&] {
        FileQueuePtr queue;
        if (FAILED(OpenFileQueue(folder.Base(), &queue)))
            return 20;
        if (!go.Await())
            return 21;
        std::array<int, Producers> expected{};
        // A lost entry would leave the loop waiting for ever; the deadline turns that into exit
        // code 22.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (LONGLONG taken = 0; taken < Total;) {
            if (std::chrono::steady_clock::now() > deadline)
                return 22;
            FileQueueEntry entry;
            const HRESULT hr = queue->GetFirst(session, &entry);
            // S_FALSE only means that the queue is empty now; producers may still be adding, so
            // the consumer tries again.
            if (hr == S_FALSE) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (hr != S_OK)
                return 23;
            // Numbers are handed out once each, in the order of the adds, and the
            // lowest always comes first: the n-th entry taken has Id n.
            if (entry.id != taken)
                return 24;
            int producer = -1;
            int sequence = -1;
            if (std::swscanf(entry.filename.c_str(), L"/producer%d/%d", &producer, &sequence) != 2 || producer < 0
                || producer >= Producers)
                return 25;
            // Producers may interleave freely, but each one's entries must come in its own order:
            // after "/producer1/4" the next from producer 1 is "/producer1/5".
            if (sequence != expected[producer]++)
                return 26;
            // GetFirst leaves the entry in the queue; without the removal the same entry would
            // come back.
            if (queue->RemoveForSession(session, entry.id) != S_OK)
                return 27;
            ++taken;
        }
        // After 300 entries the queue must be empty; a further one would be a repeat.
        FileQueueEntry entry;
        return queue->GetFirst(session, &entry) == S_FALSE ? 0 : 28;
    });

    FileQueuePtr queue;
    ASSERT_EQ(OpenFileQueue(folder.Base(), &queue), S_OK);
    // The session has to be set before the signal, because the consumer treats any result but S_OK
    // and S_FALSE as a failure.
    ASSERT_EQ(queue->SetSession(session), S_OK);
    // One signal for each waiting child: three producers and the consumer.
    go.Signal(Producers + 1);

    for (pid_t producer : producers)
        EXPECT_EQ(WaitChild(producer), 0);
    EXPECT_EQ(WaitChild(consumer), 0);

    // Ids run from 0 to 299, so the next one is 300, and the shared block and the database must
    // agree on it.
    EXPECT_EQ(Int64At(ReadBytes(folder.File("ImportQueue.dat")), NextIdOffset), Total);
    QueueDatabase database(folder.File("ImportQueue.db"));
    EXPECT_EQ(database.Integer("select Value from FileProp where Id = 1"), Total);
    EXPECT_EQ(database.Integer("select count(*) from Queue"), 0);
}

TEST(FileQueueProcessTest, ReplacedSessionStopsTheScannerAtItsNextCall)
{
    TemporaryFolder folder;
    const GUID session = Session(1);
    // The pipes fix the order: the parent adds an entry, the scanner gets it, the parent replaces
    // the session, and only then does the scanner call again.
    SignalPipe ready;
    SignalPipe called;
    SignalPipe replaced;

    const pid_t scanner = StartChild([&] {
        FileQueuePtr queue;
        if (FAILED(OpenFileQueue(folder.Base(), &queue)) || !ready.Await())
            return 10;
        FileQueueEntry entry;
        if (queue->GetFirst(session, &entry) != S_OK)
            return 11;
        called.Signal();
        if (!replaced.Await())
            return 12;
        BOOL exists = FALSE;
        if (queue->GetFirst(session, &entry) != E_INVALIDARG)
            return 13;
        // The entry's id comes from the time when the session was valid; holding it gives the
        // scanner no right to change or remove the entry.
        if (queue->UpdateEntry(session, entry.id, L"/media/x", 1) != E_INVALIDARG
            || queue->Exists(session, entry.id, &exists) != E_INVALIDARG
            || queue->RemoveForSession(session, entry.id) != E_INVALIDARG
            || queue->CheckSession(session) != E_INVALIDARG)
            return 14;
        return 0;
    });

    FileQueuePtr queue;
    ASSERT_EQ(OpenFileQueue(folder.Base(), &queue), S_OK);
    ASSERT_EQ(queue->SetSession(session), S_OK);
    ASSERT_EQ(queue->Add(L"/media/folder", L"", fctImport, FileQueueRequest), S_OK);
    ready.Signal();
    ASSERT_TRUE(called.Await());
    EXPECT_EQ(queue->ReplaceSession(session, Session(2)), S_OK);
    replaced.Signal();
    EXPECT_EQ(WaitChild(scanner), 0);

    // The scanner's first GetFirst did not remove the entry, and its later RemoveForSession was
    // refused, so the row is still there.
    QueueDatabase database(folder.File("ImportQueue.db"));
    EXPECT_EQ(database.Integer("select count(*) from Queue"), 1) << "the stale scanner removed nothing";
}

TEST(FileQueueProcessTest, HeldMutexMakesEveryOperationWaitAndTouchNothing)
{
    TemporaryFolder folder;
    const GUID session = Session(1);
    const std::string blockPath = folder.File("ImportQueue.dat");
    SignalPipe go;
    SignalPipe held;
    SignalPipe release;

    const pid_t holder = StartChild([&] {
        // The holder waits until the parent has opened and filled the queue; taking the mutex
        // earlier would make that setup time out.
        if (!go.Await())
            return 10;
        NamedMutex mutex(QueueMutexName(blockPath));
        if (mutex.Wait(5000) != S_OK)
            return 11;
        // The guard keeps the mutex until the lambda returns, which is after the wait for the
        // release signal.
        MutexGuard guard(&mutex);
        held.Signal();
        return release.Await() ? 0 : 12;
    });

    FileQueuePtr queue;
    // Short timeouts, since each call in the table below has to wait one out before it fails.
    ASSERT_EQ(OpenFileQueue(folder.Base(), &queue, FileQueueTimeouts{20, 20}), S_OK);
    ASSERT_EQ(queue->SetSession(session), S_OK);
    // With one entry of each kind and a session set, a call that got past the mutex would have
    // something to change or list.
    ASSERT_EQ(queue->Add(L"/media/monitored", L"", fctNew, FileQueueMonitorChange), S_OK);
    ASSERT_EQ(queue->Add(L"/media/requested", L"", fctImport, FileQueueRequest), S_OK);
    go.Signal();
    ASSERT_TRUE(held.Await());

    // Both states are taken while the holder has the mutex, through plain file and database reads
    // that do not wait for it.
    const std::vector<unsigned char> blockBefore = ReadBytes(blockPath);
    QueueDatabase database(folder.File("ImportQueue.db"));
    const std::string databaseBefore = database.Snapshot();

    MonitorMode mode = mmFolder;
    BOOL flag = FALSE;
    LONG count = 0;
    std::wstring name;
    std::vector<ImportRequest> list;
    FileQueueEntry entry;
    GUID current{};
    FileQueuePtr other;
    const struct {
        const char* name;
        std::function<HRESULT()> call;
    } calls[] = {
        {"SetMonitorMode", [&] { return queue->SetMonitorMode(mmNone); }},
        {"GetMonitorMode", [&] { return queue->GetMonitorMode(&mode); }},
        {"SetImportPaused", [&] { return queue->SetImportPaused(TRUE); }},
        {"IsImportPaused", [&] { return queue->IsImportPaused(&flag); }},
        {"Clear", [&] { return queue->Clear(); }},
        {"SetImportingFilename", [&] { return queue->SetImportingFilename(L"/media/x"); }},
        {"GetImportingFilename", [&] { return queue->GetImportingFilename(&name); }},
        {"SetImportedFilename", [&] { return queue->SetImportedFilename(L"/media/x"); }},
        {"GetImportedFilename", [&] { return queue->GetImportedFilename(&name); }},
        {"TestAndSetFlags", [&] { return queue->TestAndSetFlags(1, &flag); }},
        {"Add", [&] { return queue->Add(L"/media/x", L"", fctNew, FileQueueRequest); }},
        {"SetSession", [&] { return queue->SetSession(Session(2)); }},
        {"ReplaceSession", [&] { return queue->ReplaceSession(session, Session(2)); }},
        {"GetSession", [&] { return queue->GetSession(&current); }},
        {"GetCount", [&] { return queue->GetCount(session, &count); }},
        {"ListImportRequests", [&] { return queue->ListImportRequests(&list); }},
        {"Remove", [&] { return queue->Remove(0); }},
        {"GetFirst", [&] { return queue->GetFirst(session, &entry); }},
        {"UpdateEntry", [&] { return queue->UpdateEntry(session, 0, L"/media/x", 1); }},
        {"Exists", [&] { return queue->Exists(session, 0, &flag); }},
        {"RemoveForSession", [&] { return queue->RemoveForSession(session, 0); }},
        {"CheckSession", [&] { return queue->CheckSession(session); }},
        {"TrimMonitorEntries", [&] { return queue->TrimMonitorEntries(); }},
        {"OpenFileQueue",
         [&] {
             // Opening a queue needs the same mutex, so a second open must time out as well.
             return OpenFileQueue(folder.Base(), &other, FileQueueTimeouts{20, 20});
         }},
    };
    // E_PENDING tells a timed-out wait from a refusal: even calls with a valid session and entry
    // must give it.
    for (const auto& c : calls)
        EXPECT_EQ(c.call(), E_PENDING) << c.name;

    EXPECT_EQ(ReadBytes(blockPath), blockBefore);
    EXPECT_EQ(database.Snapshot(), databaseBefore);
    EXPECT_TRUE(list.empty());

    release.Signal();
    EXPECT_EQ(WaitChild(holder), 0);
    // The old session still being valid shows that the timed-out SetSession, ReplaceSession and
    // Clear were dropped, not carried out later.
    EXPECT_EQ(queue->CheckSession(session), S_OK);
}

TEST(FileQueueProcessTest, OwnerKilledHoldingTheMutexStopsNobody)
{
    TemporaryFolder folder;
    const GUID session = Session(1);
    SignalPipe go;
    SignalPipe held;

    const pid_t holder = StartChild([&] {
        if (!go.Await())
            return 10;
        NamedMutex mutex(QueueMutexName(folder.File("ImportQueue.dat")));
        if (mutex.Wait(5000) != S_OK)
            return 11;
        held.Signal();
        // There is no guard here, and SIGKILL runs no destructors, so the process dies with the
        // mutex still held.
        pause();
        return 12;
    });

    FileQueuePtr queue;
    // The longer timeouts leave room to take over the abandoned mutex.
    ASSERT_EQ(OpenFileQueue(folder.Base(), &queue, FileQueueTimeouts{5000, 5000}), S_OK);
    ASSERT_EQ(queue->SetSession(session), S_OK);
    go.Signal();
    ASSERT_TRUE(held.Await());
    kill(holder, SIGKILL);
    // WaitChild reports death by a signal as 128 plus its number, here 137. Waiting first makes
    // sure that the owner is gone before the next call needs the mutex.
    EXPECT_EQ(WaitChild(holder), 128 + SIGKILL);

    EXPECT_EQ(queue->Add(L"/media/after the crash", L"", fctNew, FileQueueRequest), S_OK);
    FileQueueEntry entry;
    EXPECT_EQ(queue->GetFirst(session, &entry), S_OK);
    EXPECT_EQ(entry.filename, L"/media/after the crash");

    // A queue opened after the crash must work too, and it sees the session that was set before
    // it.
    FileQueuePtr other;
    EXPECT_EQ(OpenFileQueue(folder.Base(), &other), S_OK);
    EXPECT_EQ(other->CheckSession(session), S_OK);
}
