// The read-only memory stream: reading, seeking from every origin, statistics,
// clones, borrowed blocks and the operations it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>

#include "platform/com/MemoryStream.h"

namespace {

// The byte at offset n is the digit n, so any text read back shows the position it was read from.
constexpr BYTE kBytes[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

// EXPECT is used because ASSERT returns without a value and only compiles in void functions. A
// failed Create is reported, but the test goes on with whatever the pointer then holds.
ComPtr<IStream> MakeStream(std::span<const BYTE> bytes = kBytes)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(MemoryStream::Create(bytes, &stream), S_OK);
    return stream;
}

ULONGLONG SeekTo(IStream* stream, LONGLONG offset, DWORD origin)
{
    // Starts at a value no seek here can produce, so a Seek that leaves the position unwritten is
    // noticed.
    ULARGE_INTEGER position{~0ull};
    EXPECT_EQ(stream->Seek(LARGE_INTEGER{offset}, origin, &position), S_OK);
    return position.QuadPart;
}

// Returns only the bytes really read, so a short read gives a shorter string. The HRESULT goes out
// separately, because a partial read and a full one both return S_OK.
std::string ReadText(IStream* stream, ULONG count, HRESULT* result = nullptr)
{
    std::string text(count, '\0');
    ULONG read = 0;
    const HRESULT hr = stream->Read(text.data(), count, &read);
    if (result)
        *result = hr;
    text.resize(read);
    return text;
}

TEST(MemoryStreamTest, CreateChecksItsOutPointerAndStartsWithOneReference)
{
    EXPECT_EQ(MemoryStream::Create(nullptr), E_POINTER);
    EXPECT_EQ(MemoryStream::Create(std::span<const BYTE>(kBytes), nullptr), E_POINTER);
    // A raw pointer keeps the counts exact. AddRef and Release return the new count, so the stream
    // is destroyed at 0 and must not be used afterwards.
    IStream* stream = nullptr;
    ASSERT_EQ(MemoryStream::Create(&stream), S_OK);
    EXPECT_EQ(stream->AddRef(), 2u);
    EXPECT_EQ(stream->Release(), 1u);
    EXPECT_EQ(stream->Release(), 0u);
}

// The stream is first placed at start, then moved by offset from origin. The expected position is
// limited to 0 to 10, the size of the block.
struct SeekCase {
    LONGLONG start;
    LONGLONG offset;
    DWORD origin;
    ULONGLONG expected;
};

TEST(MemoryStreamTest, SeeksFromEveryOriginStayInsideTheBlock)
{
    // Adding the extreme offsets to the position 5 or the size 10 can leave the range of a signed
    // 64-bit number. The seek must still end at 10 or 0 and not wrap round to the other side.
    constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();
    constexpr LONGLONG kMin = std::numeric_limits<LONGLONG>::min();
    const SeekCase cases[] = {
        {0, 4, STREAM_SEEK_SET, 4},   {0, 10, STREAM_SEEK_SET, 10},   {0, 25, STREAM_SEEK_SET, 10},
        {5, -3, STREAM_SEEK_SET, 0},  {5, kMax, STREAM_SEEK_SET, 10}, {5, kMin, STREAM_SEEK_SET, 0},
        {5, 2, STREAM_SEEK_CUR, 7},   {5, -2, STREAM_SEEK_CUR, 3},    {5, 9, STREAM_SEEK_CUR, 10},
        {5, -9, STREAM_SEEK_CUR, 0},  {5, kMax, STREAM_SEEK_CUR, 10}, {5, kMin, STREAM_SEEK_CUR, 0},
        {5, 0, STREAM_SEEK_END, 10},  {5, -4, STREAM_SEEK_END, 6},    {5, 10, STREAM_SEEK_END, 10},
        {5, -11, STREAM_SEEK_END, 0}, {5, kMax, STREAM_SEEK_END, 10}, {5, kMin, STREAM_SEEK_END, 0},
    };
    for (const SeekCase& c : cases) {
        const ComPtr<IStream> stream = MakeStream();
        SeekTo(stream.Get(), c.start, STREAM_SEEK_SET);
        EXPECT_EQ(SeekTo(stream.Get(), c.offset, c.origin), c.expected)
            << "start " << c.start << " offset " << c.offset << " origin " << c.origin;
        // Asks for more than the whole block, so the rest of the text proves where the stream
        // really stands and not just what Seek reported.
        const std::string rest = ReadText(stream.Get(), 20);
        EXPECT_EQ(rest, std::string(reinterpret_cast<const char*>(kBytes) + c.expected, 10 - c.expected));
    }
}

TEST(MemoryStreamTest, ReadAcrossTheEndIsPartialThenFalse)
{
    const ComPtr<IStream> stream = MakeStream();
    SeekTo(stream.Get(), 7, STREAM_SEEK_SET);
    HRESULT result = E_FAIL;
    // Only three bytes remain from position 7, and a partial read still counts as success. S_FALSE
    // comes only when nothing is left, while a request for zero bytes succeeds even at the end.
    EXPECT_EQ(ReadText(stream.Get(), 5, &result), "789");
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(ReadText(stream.Get(), 5, &result), "");
    EXPECT_EQ(result, S_FALSE);
    EXPECT_EQ(ReadText(stream.Get(), 0, &result), "");
    EXPECT_EQ(result, S_OK);
}

TEST(MemoryStreamTest, StatGivesOnlyTheSize)
{
    const ComPtr<IStream> stream = MakeStream();
    STATSTG statistics;
    // Fills the structure with a pattern so that a field Stat does not set cannot pass for zero.
    // Once the size is checked and cleared, everything else must compare equal to zero.
    std::memset(&statistics, 0xAB, sizeof statistics);
    ASSERT_EQ(stream->Stat(&statistics, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(statistics.cbSize.QuadPart, 10u);
    statistics.cbSize.QuadPart = 0;
    STATSTG zero{};
    EXPECT_EQ(std::memcmp(&statistics, &zero, sizeof zero), 0);
}

TEST(MemoryStreamTest, CloneReadsFromTheStartAndOutlivesItsSource)
{
    ComPtr<IStream> stream = MakeStream();
    EXPECT_EQ(ReadText(stream.Get(), 5), "01234");
    ComPtr<IStream> clone;
    ASSERT_EQ(stream->Clone(&clone), S_OK);
    // The clone begins at 0 although its source stands at 5, and afterwards the two positions move
    // independently.
    EXPECT_EQ(ReadText(clone.Get(), 2), "01");
    EXPECT_EQ(ReadText(stream.Get(), 2), "56");
    stream.Reset();
    // The source is released by now, yet the clone continues from its own position, 2.
    EXPECT_EQ(ReadText(clone.Get(), 20), "23456789");
}

TEST(MemoryStreamTest, BorrowedBlockIsReadInPlaceAndNeverFreed)
{
    std::vector<BYTE> block(kBytes, kBytes + 10);
    {
        ComPtr<IStream> stream;
        ASSERT_EQ(MemoryStream::CreateBorrowed(block, &stream), S_OK);
        // Changing the vector after the stream was made shows up in the read, so a borrowed stream
        // works on the caller's memory. That memory must outlive the stream.
        block[0] = 'x';
        EXPECT_EQ(ReadText(stream.Get(), 3), "x12");
        ComPtr<IStream> clone;
        ASSERT_EQ(stream->Clone(&clone), S_OK);
        block[1] = 'y';
        // The clone has the earlier 'x' but not the 'y' written after Clone, so it took its own
        // copy of the block and no longer depends on the caller's memory.
        EXPECT_EQ(ReadText(clone.Get(), 3), "x12");
    }
    // The stream and its clone are gone here, and the vector must still own intact bytes.
    EXPECT_EQ(block[2], '2');
}

TEST(MemoryStreamTest, OwnedBlockCanBeTakenOver)
{
    ComPtr<IStream> stream;
    // The vector is a temporary that is gone when Create returns, so the read below works only if
    // the stream holds the bytes itself.
    ASSERT_EQ(MemoryStream::Create(std::vector<BYTE>{'a', 'b'}, &stream), S_OK);
    EXPECT_EQ(ReadText(stream.Get(), 5), "ab");
}

TEST(MemoryStreamTest, WritingOperationsAreNotImplemented)
{
    const ComPtr<IStream> stream = MakeStream();
    ULONG written = 0;
    ULARGE_INTEGER size{1};
    EXPECT_EQ(stream->Write(kBytes, 1, &written), E_NOTIMPL);
    EXPECT_EQ(stream->SetSize(size), E_NOTIMPL);
    EXPECT_EQ(stream->CopyTo(stream.Get(), size, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(stream->Commit(STGC_DEFAULT), E_NOTIMPL);
    EXPECT_EQ(stream->Revert(), E_NOTIMPL);
    EXPECT_EQ(stream->LockRegion(size, size, 0), E_NOTIMPL);
    EXPECT_EQ(stream->UnlockRegion(size, size, 0), E_NOTIMPL);
}

TEST(MemoryStreamTest, QueryInterfaceAnswersUnknownAndStreamOnly)
{
    const ComPtr<IStream> stream = MakeStream();
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(stream.As(&unknown), S_OK);
    ComPtr<IStream> again;
    EXPECT_EQ(unknown.As(&again), S_OK);
    EXPECT_EQ(again.Get(), stream.Get());
    // ISequentialStream is the base interface of IStream, yet asking for it by its own id is
    // refused, just like an unrelated id.
    for (const IID& iid : {ISequentialStream::Iid, MakeGuid("8ee1bc3d-3ec3-4b72-9fd0-0d5d2a6b6e1f")}) {
        // Starts non-null because a failed QueryInterface must set the output to null.
        void* other = reinterpret_cast<void*>(1);
        EXPECT_EQ(stream->QueryInterface(iid, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
    }
}

// Four threads read seven bytes at a time until the end. If two reads used the same position, or
// one advance were lost, bytes would be counted twice or skipped and the sum would differ from
// 65536. Only the counts are compared, not the contents.
TEST(MemoryStreamTest, ThreadsSharingOneStreamNeverTearThePosition)
{
    std::vector<BYTE> block(1 << 16);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<BYTE>(i);
    ComPtr<IStream> stream;
    ASSERT_EQ(MemoryStream::CreateBorrowed(block, &stream), S_OK);
    std::vector<size_t> totals(4, 0);
    std::vector<std::thread> readers;
    for (size_t t = 0; t < totals.size(); ++t) {
        // The index t is captured by value because the loop goes on changing it. Each thread adds
        // only to its own element of totals, which is never resized, so the counters need no lock.
        readers.emplace_back([&, t] {
            BYTE chunk[7];
            ULONG read = 0;
            while (stream->Read(chunk, sizeof chunk, &read) == S_OK)
                totals[t] += read;
        });
    }
    // The totals may be read only after every thread has been joined.
    for (std::thread& reader : readers)
        reader.join();
    size_t total = 0;
    for (size_t count : totals)
        total += count;
    EXPECT_EQ(total, block.size());
}

} // namespace
