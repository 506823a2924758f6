/*
 * Tests a pipe that one side fills with Append while the other side reads it as a stream, blocking
 * when too little has arrived. Reads that should return at once run on the test's own thread.
 * Reads that should block run in a BackgroundRead, which the test releases by appending, closing
 * or cancelling through the owner. The chunk capacities are checked as well, to show how the bytes
 * are stored and when a chunk is dropped.
 */
#include "upnp/soap/SoapPipeStream.h"

#include "platform/com/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class FlagOwner : public SoapPipeOwner {
public:
    BOOL IsCancelled() override { return cancelled.load(); }
    // Atomic because the test sets it while the reading thread may be asking.
    std::atomic<bool> cancelled{false};
};

struct ReadOutcome {
    // No test expects this value, so a read that stored no result would show.
    HRESULT hr = E_PENDING;
    ULONG read = 0;
};

// Reads on a thread of its own, so that a read that blocks can be released by the test.
class BackgroundRead {
public:
    // The thread uses this object and the pipe by reference, so the pipe must be declared first
    // and outlive the reader.
    BackgroundRead(SoapPipeStream& pipe, ULONG size) : buffer_(size)
    {
        thread_ = std::thread([this, &pipe, size] {
            ReadOutcome outcome;
            outcome.hr = pipe.Read(buffer_.data(), size, &outcome.read);
            outcome_ = outcome;
            // Set last, so whoever sees it true also sees the stored outcome.
            finished_ = true;
        });
    }
    // Blocks until the read returns, so the pipe must have been fed, closed or cancelled by then.
    ~BackgroundRead() { thread_.join(); }
    bool Finished() const { return finished_; }
    ReadOutcome Wait()
    {
        thread_.join();
        // Joining a thread twice throws; the empty thread gives the destructor something to join.
        thread_ = std::thread([] {});
        return outcome_;
    }
    // Call it only after Wait, as the reading thread writes the buffer without a lock.
    std::string Bytes(ULONG count) const { return std::string(buffer_.begin(), buffer_.begin() + count); }

private:
    std::vector<char> buffer_;
    ReadOutcome outcome_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}

TEST(SoapPipeStreamTest, ChunkLayoutFillsTheLastChunkFirst)
{
    SoapPipeStream pipe(nullptr);
    std::string bytes(3000, 'x');
    // The 10 bytes open a chunk of 1024 with 1014 free. The next 2000 fill those, and the
    // remaining 986 go into a second chunk of 1024.
    ASSERT_EQ(S_OK, pipe.Append(bytes.data(), 10, false));
    ASSERT_EQ(S_OK, pipe.Append(bytes.data(), 2000, false));
    EXPECT_EQ((std::deque<std::size_t>{1024, 1024}), pipe.ChunkCapacities());
    ASSERT_EQ(S_OK, pipe.Append(bytes.data(), 3000, true));
    // 986 + 38 fill the second chunk; the rest gets a chunk of its own size.
    EXPECT_EQ((std::deque<std::size_t>{1024, 1024, 2962}), pipe.ChunkCapacities());
}

TEST(SoapPipeStreamTest, ReadReturnsWhenEnoughOrEndedAndWaitsOtherwise)
{
    struct Case {
        const char* name;
        std::string available;
        bool end;
        bool returnsAtOnce;
        HRESULT hr;
        ULONG read;
    } cases[] = {
        {"three bytes", "abc", false, true, S_OK, 3},     {"two bytes with end", "ab", true, true, S_OK, 2},
        {"end with nothing", "", true, true, S_FALSE, 0}, {"two bytes", "ab", false, false, S_OK, 0},
        {"nothing", "", false, false, S_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoapPipeStream pipe(nullptr);
        if (!c.available.empty() || c.end) {
            ASSERT_EQ(S_OK, pipe.Append(c.available.data(), c.available.size(), c.end));
        }
        if (c.returnsAtOnce) {
            char buffer[4096];
            // A value no row expects, so Read must set the count itself, even to 0.
            ULONG read = 99;
            EXPECT_EQ(c.hr, pipe.Read(buffer, sizeof buffer, &read));
            EXPECT_EQ(c.read, read);
            EXPECT_EQ(c.available, std::string(buffer, read));
            continue;
        }
        BackgroundRead reader(pipe, 4096);
        // Gives the reader time to reach its wait, so that returning too early would be noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        EXPECT_FALSE(reader.Finished());
        // The bytes copied before the wait stay counted.
        ASSERT_EQ(S_OK, pipe.Append("xyz", 3, false));
        ReadOutcome outcome = reader.Wait();
        EXPECT_EQ(S_OK, outcome.hr);
        EXPECT_EQ(c.available + "xyz", reader.Bytes(outcome.read));
    }
}

TEST(SoapPipeStreamTest, ReadOutChunkStaysUntilFullAndReadsContinueAcrossChunks)
{
    SoapPipeStream pipe(nullptr);
    std::string first(1000, 'a');
    ASSERT_EQ(S_OK, pipe.Append(first.data(), first.size(), false));
    std::vector<char> buffer(4096);
    ULONG read = 0;
    ASSERT_EQ(S_OK, pipe.Read(buffer.data(), 4096, &read));
    EXPECT_EQ(1000u, read);
    // All 1000 bytes are read, but the chunk still has 24 free and is kept for the next append.
    EXPECT_EQ(1u, pipe.ChunkCapacities().size());
    std::string second(100, 'b');
    ASSERT_EQ(S_OK, pipe.Append(second.data(), second.size(), true));
    ASSERT_EQ(S_OK, pipe.Read(buffer.data(), 4096, &read));
    EXPECT_EQ(second, std::string(buffer.data(), read));
    // Of the 100 bytes, 24 filled the first chunk and 76 went into a second. One read took both
    // parts; the full first chunk is gone and the second remains.
    EXPECT_EQ(1u, pipe.ChunkCapacities().size());
    EXPECT_EQ(S_FALSE, pipe.Read(buffer.data(), 4096, &read));
    EXPECT_EQ(0u, read);
}

TEST(SoapPipeStreamTest, CloseAndOwnerCancelWakeAWaitingReader)
{
    for (bool byOwner : {false, true}) {
        SCOPED_TRACE(byOwner ? "owner cancelled" : "closed");
        FlagOwner owner;
        SoapPipeStream pipe(&owner);
        BackgroundRead reader(pipe, 16);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        // Setting the flag does not signal the pipe, so the waiting read has to notice it by
        // asking its owner.
        if (byOwner)
            owner.cancelled = true;
        else
            pipe.Close();
        ReadOutcome outcome = reader.Wait();
        EXPECT_EQ(E_ABORT, outcome.hr);
        EXPECT_EQ(0u, outcome.read);
    }
}

TEST(SoapPipeStreamTest, AfterCloseAppendsAreDroppedAndReadsAbort)
{
    SoapPipeStream pipe(nullptr);
    ASSERT_EQ(S_OK, pipe.Append("abcdef", 6, false));
    pipe.Close();
    pipe.Close();
    // An append after Close still reports S_OK, yet nothing is stored, and the six unread bytes
    // are gone too.
    ASSERT_EQ(S_OK, pipe.Append("ghi", 3, true));
    EXPECT_TRUE(pipe.ChunkCapacities().empty());
    char buffer[16];
    ULONG read = 9;
    EXPECT_EQ(E_ABORT, pipe.Read(buffer, sizeof buffer, &read));
    EXPECT_EQ(0u, read);
}

TEST(SoapPipeStreamTest, StreamFaceCountsWithoutDeletingAndRefusesTheRest)
{
    SoapPipeStream pipe(nullptr);
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, pipe.QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)));
    // The count returned is 0, but the pipe lives on the stack and is used further below, so
    // Release must not delete it.
    EXPECT_EQ(0u, stream->Release());
    ULONG written = 0;
    EXPECT_EQ(S_OK, pipe.Write("abcd", 4, &written));
    EXPECT_EQ(4u, written);
    LARGE_INTEGER move{};
    EXPECT_EQ(E_NOTIMPL, pipe.Seek(move, STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(E_NOTIMPL, pipe.Stat(nullptr, 0));
    IStream* clone = nullptr;
    EXPECT_EQ(E_NOTIMPL, pipe.Clone(&clone));
    void* other = nullptr;
    EXPECT_EQ(E_NOINTERFACE, pipe.QueryInterface(IID_IDispatch, &other));
}
