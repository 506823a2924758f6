/*
 * Tests IStream over two kinds of storage, a growing memory block and a file on disk. Most checks
 * follow one pattern: write, move the position, then drain the stream with ReadAll and compare the
 * text. Since every read and write moves the position, each expected string depends on the seek
 * before it. The file tests get a fresh path from their fixture, which removes the file
 * afterwards.
 */
#include "platform/com/Stream.h"
#include "platform/com/ComPtr.h"
#include "platform/com/TaskMem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {
LARGE_INTEGER Offset(LONGLONG value)
{
    return LARGE_INTEGER{value};
}

ULARGE_INTEGER Size(ULONGLONG value)
{
    return ULARGE_INTEGER{value};
}

// Reads from the current position to the end and leaves the position there, so callers seek first.
// The four-byte buffer forces several reads for longer text. A failed read ends the loop just as
// the end of data does.
std::string ReadAll(IStream* stream)
{
    std::string text;
    char buffer[4];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        text.append(buffer, read);
    return text;
}

TEST(HGlobalStream, WriteSeekReadSetSizeStat)
{
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));

    ULONG written = 0;
    ASSERT_EQ(S_OK, stream->Write("hello world", 11, &written));
    EXPECT_EQ(11u, written);

    ULARGE_INTEGER position{};
    // Five back from the end of 11 bytes is position 6, the start of "world".
    ASSERT_EQ(S_OK, stream->Seek(Offset(-5), STREAM_SEEK_END, &position));
    EXPECT_EQ(6u, position.QuadPart);
    EXPECT_EQ("world", ReadAll(stream.Get()));

    // Writing past the end grows the stream and fills the gap with zeros.
    ASSERT_EQ(S_OK, stream->Seek(Offset(2), STREAM_SEEK_CUR, &position));
    // The position was 11 after ReadAll and moved on by 2 to 13, so this byte lands at offset 13
    // and the size becomes 14.
    ASSERT_EQ(S_OK, stream->Write("!", 1, nullptr));
    STATSTG stat{};
    ASSERT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(STGTY_STREAM, stat.type);
    EXPECT_EQ(14u, stat.cbSize.QuadPart);
    EXPECT_EQ(nullptr, stat.pwcsName);
    ASSERT_EQ(S_OK, stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr));
    // The length is given because the literal contains zero bytes, at which the one-argument
    // string constructor would stop.
    EXPECT_EQ(std::string("hello world\0\0!", 14), ReadAll(stream.Get()));

    ASSERT_EQ(S_OK, stream->SetSize(Size(5)));
    ASSERT_EQ(S_OK, stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ("hello", ReadAll(stream.Get()));

    // The stream now has 5 bytes, so 6 back from the end would be position -1.
    EXPECT_EQ(STG_E_INVALIDFUNCTION, stream->Seek(Offset(-6), STREAM_SEEK_END, &position));
    // The origins are 0, 1 and 2, so 3 is the first value that names none.
    EXPECT_EQ(STG_E_INVALIDFUNCTION, stream->Seek(Offset(0), 3, &position));
    EXPECT_EQ(STG_E_INVALIDFUNCTION, stream->SetSize(Size(1ull << 40)));
}

TEST(HGlobalStream, CloneSharesTheBytesAndOutlivesTheOriginal)
{
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(S_OK, stream->Write("abc", 3, nullptr));
    ComPtr<IStream> clone;
    ASSERT_EQ(S_OK, stream->Clone(&clone));
    // The clone was made at position 3 and keeps its own position, while the bytes are shared.
    // This write moves only the original to 6, so the clone reads "def".
    ASSERT_EQ(S_OK, stream->Write("def", 3, nullptr));
    stream.Reset();
    EXPECT_EQ("def", ReadAll(clone.Get()));

    ComPtr<ISequentialStream> sequential;
    EXPECT_EQ(S_OK, clone.As(&sequential));

    ComPtr<IStream> target;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &target));
    // ReadAll left the clone at its end, so without this seek the copy would transfer nothing.
    ASSERT_EQ(S_OK, clone->Seek(Offset(1), STREAM_SEEK_SET, nullptr));
    ULARGE_INTEGER read{}, written{};
    ASSERT_EQ(S_OK, clone->CopyTo(target.Get(), Size(100), &read, &written));
    // Of the 100 bytes asked for only 5 exist from position 1 of the 6, and both counts report
    // what was really moved.
    EXPECT_EQ(5u, read.QuadPart);
    EXPECT_EQ(5u, written.QuadPart);
    ASSERT_EQ(S_OK, target->Seek(Offset(0), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ("bcdef", ReadAll(target.Get()));

    // This stream takes no memory block from the caller: a handle other than null is refused.
    EXPECT_EQ(E_INVALIDARG, CreateStreamOnHGlobal(reinterpret_cast<HGLOBAL>(1), TRUE, &target));
}

class FileStreamTest : public testing::Test {
protected:
    // A unique name with a non-ASCII letter, which must reach the file system as UTF-8.
    void SetUp() override
    {
        // The process id and a random number keep test runs that share the temporary folder apart.
        std::random_device random;
        std::string prefix = std::filesystem::temp_directory_path().string() + "/lumaro-filestream-"
            + std::to_string(::getpid()) + "-" + std::to_string(random()) + "-";
        // The bytes C3 A9 are the UTF-8 form of U+00E9, so the narrow and the wide path name the
        // same file. The tests open it by one and check or remove it by the other.
        path_ = prefix + "\xC3\xA9.bin";
        // Widens the prefix byte by byte, which is right only while it is plain ASCII.
        widePath_.assign(prefix.begin(), prefix.end());
        widePath_ += L"\u00E9.bin";
    }

    void TearDown() override { std::filesystem::remove(path_); }

    std::wstring WidePath() const { return widePath_; }

    std::filesystem::path path_;
    std::wstring widePath_;
};

TEST_F(FileStreamTest, CreatesWritesAndReadsAFile)
{
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK,
              SHCreateStreamOnFile(WidePath().c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_DENY_NONE, &stream));
    ASSERT_EQ(S_OK, stream->Write("0123456789", 10, nullptr));
    // Four back from position 10 is 6, so the last four digits remain to be read.
    ASSERT_EQ(S_OK, stream->Seek(Offset(-4), STREAM_SEEK_CUR, nullptr));
    EXPECT_EQ("6789", ReadAll(stream.Get()));

    STATSTG stat{};
    // The default flag asks for the name too, which the caller then owns and must free with
    // CoTaskMemFree.
    ASSERT_EQ(S_OK, stream->Stat(&stat, STATFLAG_DEFAULT));
    EXPECT_EQ(10u, stat.cbSize.QuadPart);
    ASSERT_NE(nullptr, stat.pwcsName);
    EXPECT_EQ(WidePath(), stat.pwcsName);
    CoTaskMemFree(stat.pwcsName);
    stream.Reset();

    ASSERT_EQ(S_OK, SHCreateStreamOnFileW(WidePath().c_str(), STGM_READ | STGM_SHARE_DENY_NONE, &stream));
    EXPECT_EQ("0123456789", ReadAll(stream.Get()));
    // The stream was opened for reading only, so the write must fail; reading the file by other
    // means afterwards shows that its bytes did not change.
    EXPECT_EQ(STG_E_ACCESSDENIED, stream->Write("x", 1, nullptr));
    std::ifstream file(path_, std::ios::binary);
    EXPECT_EQ("0123456789", std::string(std::istreambuf_iterator<char>(file), {}));
}

TEST_F(FileStreamTest, MissingFileAndExistingFile)
{
    ComPtr<IStream> stream;
    // Win32 error 2 is "file not found": without a create flag a missing file is not made.
    EXPECT_EQ(HRESULT_FROM_WIN32(2), SHCreateStreamOnFile(WidePath().c_str(), STGM_READ, &stream));
    EXPECT_FALSE(stream);

    // TRUE asks for creation without STGM_CREATE, which makes the file only if there is none. The
    // first call therefore succeeds, and the same call again fails with Win32 error 80, "file
    // exists".
    ASSERT_EQ(S_OK, SHCreateStreamOnFileEx(WidePath().c_str(), STGM_WRITE, 0, TRUE, nullptr, &stream));
    stream.Reset();
    EXPECT_EQ(HRESULT_FROM_WIN32(80),
              SHCreateStreamOnFileEx(WidePath().c_str(), STGM_WRITE, 0, TRUE, nullptr, &stream));
    // A directory cannot be opened as a stream, and the answer is an access error, not a missing
    // file.
    EXPECT_EQ(E_ACCESSDENIED, SHCreateStreamOnFile(L"/tmp", STGM_READ, &stream));
}
}
