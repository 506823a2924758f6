// A memory stream's own block: clones share it and start at the data's start, reads
// and seeks stay inside the block, and a copy from another stream reads it whole.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/MemoryStream.h"

namespace {

ComPtr<IStream> MakeShared(const std::string& text)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(MemoryStream::Create(std::vector<BYTE>(text.begin(), text.end()), &stream), S_OK);
    return stream;
}

std::string ReadBlockText(IStream* stream, ULONG count, HRESULT* result = nullptr)
{
    std::string text(count, '\0');
    ULONG read = 0;
    const HRESULT hr = stream->Read(text.data(), count, &read);
    if (result)
        *result = hr;
    text.resize(read);
    return text;
}

} // namespace

TEST(MemoryStreamSharingTest, ClonesShareTheBlockAndStartAtTheDataStart)
{
    ComPtr<IStream> stream = MakeShared("0123456789");
    EXPECT_EQ(ReadBlockText(stream.Get(), 4), "0123");

    ComPtr<IStream> clone;
    ASSERT_EQ(stream->Clone(&clone), S_OK);
    EXPECT_EQ(static_cast<MemoryStream*>(clone.Get())->SharedBlock().get(),
              static_cast<MemoryStream*>(stream.Get())->SharedBlock().get());
    // The clone starts at the start, and each keeps its own position.
    EXPECT_EQ(ReadBlockText(clone.Get(), 3), "012");
    EXPECT_EQ(ReadBlockText(stream.Get(), 3), "456");

    // The block outlives the stream it was made for.
    stream = nullptr;
    EXPECT_EQ(ReadBlockText(clone.Get(), 20), "3456789");
}

TEST(MemoryStreamSharingTest, ReadsAndSeeksStayInsideTheBlock)
{
    ComPtr<IStream> stream = MakeShared("abcdef");
    HRESULT hr = S_OK;
    ULARGE_INTEGER position{};
    struct Case {
        LONGLONG move;
        DWORD origin;
        ULONGLONG expected;
    };
    for (const Case& c : {Case{3, STREAM_SEEK_SET, 3}, Case{100, STREAM_SEEK_SET, 6}, Case{-2, STREAM_SEEK_END, 4},
                          Case{-50, STREAM_SEEK_CUR, 0}, Case{10, STREAM_SEEK_END, 6}}) {
        ASSERT_EQ(stream->Seek(LARGE_INTEGER{c.move}, c.origin, &position), S_OK);
        EXPECT_EQ(position.QuadPart, c.expected) << c.move << " from " << c.origin;
    }
    EXPECT_EQ(ReadBlockText(stream.Get(), 4, &hr), "");
    EXPECT_EQ(hr, S_FALSE);

    STATSTG statistics{};
    ASSERT_EQ(stream->Stat(&statistics, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(statistics.cbSize.QuadPart, 6u);
    EXPECT_EQ(stream->Write("x", 1, nullptr), E_NOTIMPL);
}

TEST(MemoryStreamSharingTest, CopiesAnotherStreamWholeFromItsStart)
{
    ComPtr<IStream> source;
    const std::string text = "picture bytes";
    ASSERT_EQ(MemoryStream::Create(std::span(reinterpret_cast<const BYTE*>(text.data()), text.size()), &source), S_OK);
    ASSERT_EQ(ReadBlockText(source.Get(), 5), "pictu");

    ComPtr<IStream> copy;
    ASSERT_EQ(MemoryStream::CreateFromStream(source.Get(), &copy), S_OK);
    EXPECT_EQ(ReadBlockText(copy.Get(), 100), text);

    // The whole-stream reader reads from where the stream stands.
    std::vector<BYTE> bytes;
    ASSERT_EQ(source->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(ReadWholeStream(source.Get(), &bytes), S_OK);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
    ASSERT_EQ(source->Seek(LARGE_INTEGER{3}, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(ReadWholeStream(source.Get(), &bytes), E_FAIL);
}
