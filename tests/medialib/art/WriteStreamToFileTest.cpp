// A stream written to a file arrives whole, whatever its length against the sizes it
// is copied in (a buffer of the stream's own length, at least 4 KB, at most 64 KB).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "medialib/art/WriteStreamToFile.h"
#include "platform/com/ComPtr.h"
#include "platform/com/MemoryStream.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

namespace {

TEST(WriteStreamToFileTest, EveryLengthArrivesWhole)
{
    test_support::TemporaryFolder folder("lumaro-write-stream");
    for (const size_t length : {0, 1, 4095, 4096, 65535, 65536, 65537, 200000}) {
        SCOPED_TRACE(length);
        std::vector<BYTE> bytes(length);
        for (size_t at = 0; at < length; ++at)
            bytes[at] = static_cast<BYTE>(at * 13 + at / 509);
        ComPtr<IStream> stream;
        ASSERT_EQ(MemoryStream::Create(bytes, stream.GetAddressOf()), S_OK);
        // The copy starts at the stream's start wherever the stream stands.
        ASSERT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_END, nullptr), S_OK);
        const std::string target = folder.File("copy-" + std::to_string(length) + ".jpg");
        ASSERT_TRUE(WriteStreamToFile(stream.Get(), Utf8ToWide(target), false));
        std::ifstream file(target, std::ios::binary);
        const std::vector<BYTE> written{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        EXPECT_EQ(written, bytes);
    }
}

} // namespace
