/*
 * Demuxes an MPEG program stream through an IAsyncReader held in memory, once with the total
 * length known and once with it reported as 0, and expects the same number of packets both ways.
 * Data flows from the reader through AsyncReaderInput into the FFmpeg format context, and from
 * there into DemuxPackets, which gives packets out by stream. Each layer uses the one before it,
 * so they are declared in that order and destroyed in reverse.
 */
#include "platform/dshow/installed/AsyncReaderInput.h"

#include "platform/com/ComObject.h"
#include "platform/dshow/installed/DemuxPackets.h"
#include "support/MediaTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using test_support::RunFfmpeg;

// Bytes in memory behind IAsyncReader's positioned reads, with the length it reports
// chosen by the test; it notes whether a read ever went back before an earlier one.
class MemoryReader : public ComObject<IAsyncReader> {
public:
    MemoryReader(std::vector<BYTE> bytes, bool growing) : bytes_(std::move(bytes)), growing_(growing) {}

    // The queued and aligned reads are refused, so the input has to manage with SyncRead and
    // Length alone.
    HRESULT RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override { return E_NOTIMPL; }
    HRESULT Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
    HRESULT SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
    HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) override
    {
        // The signs are checked before the casts, which would turn a negative number into a huge
        // one. A read that runs over the end fails as a whole instead of coming back short, so the
        // caller has to stay within the available length.
        if (position < 0 || length < 0 || static_cast<size_t>(position) + static_cast<size_t>(length) > bytes_.size())
            return E_INVALIDARG;
        // Must come before furthest_ moves on. After a read of bytes 0 to 99 furthest_ is 100: a
        // read at 100 simply continues, one at 50 went back. Once set, the flag stays set.
        wentBack_ = wentBack_ || position < furthest_;
        furthest_ = std::max<LONGLONG>(furthest_, position + length);
        std::memcpy(buffer, bytes_.data() + position, static_cast<size_t>(length));
        return S_OK;
    }
    // A growing source reports a total of 0 but the true available length, which is then the only
    // sign of where the data ends.
    HRESULT Length(LONGLONG* total, LONGLONG* available) override
    {
        *available = static_cast<LONGLONG>(bytes_.size());
        *total = growing_ ? 0 : *available;
        return S_OK;
    }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }

    bool WentBack() const { return wentBack_; }

private:
    std::vector<BYTE> bytes_;
    const bool growing_;
    LONGLONG furthest_ = 0;
    bool wentBack_ = false;
};

TEST(AsyncReaderInputTest, ReadsEveryPacketWhetherTheTotalIsKnownOrNot)
{
    test_support::TemporaryFolder folder("lumaro-async-input");
    const std::string path = folder.File("program.mpg");
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                          "-c:v mpeg2video -c:a mp2 -f vob '"
                          + path + "'"));
    const std::vector<unsigned char> bytes = test_support::ReadBytes(path);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(LoadFfmpeg(), S_OK);

    std::vector<size_t> counts;
    for (const bool growing : {false, true}) {
        auto reader = MakeComObject<MemoryReader>(std::vector<BYTE>(bytes.begin(), bytes.end()), growing);
        AsyncReaderInput input(reader.Get(), std::chrono::seconds(10));
        AvIoContextPtr io;
        AvFormatContextPtr format;
        ASSERT_EQ(OpenMediaReader("program.mpg", input.Reader(), &io, &format), S_OK) << growing;
        ASSERT_GE(Ffmpeg().avformat_find_stream_info(format.get(), nullptr), 0) << growing;
        // Read now because format is moved into packets on the next line and is empty afterwards.
        const unsigned streams = format->nb_streams;
        DemuxPackets packets(std::move(io), std::move(format), [&input] { input.StartOperation(); });
        size_t count = 0;
        for (unsigned stream = 0; stream < streams; ++stream)
            packets.SetDelivered(static_cast<int>(stream), true);
        // Each stream is drained in turn. The streams are interleaved in one file, so running the
        // first to its end passes the packets of the others, which must still come out when their
        // turn comes.
        for (unsigned stream = 0; stream < streams; ++stream) {
            AvPacketPtr packet;
            while (packets.Next(static_cast<int>(stream), &packet) == S_OK)
                ++count;
        }
        counts.push_back(count);
        packets.Seek(0);
        AvPacketPtr again;
        EXPECT_EQ(packets.Next(0, &again), S_OK) << growing;
        EXPECT_TRUE(reader->WentBack()) << "after the end, the start is read again";
    }
    // Two seconds at 25 pictures each make 50 video packets, so the pictures alone are not enough
    // to pass.
    EXPECT_GT(counts[0], 50u);
    EXPECT_EQ(counts[1], counts[0]) << "a growing file reads as far as it has got";
}

} // namespace
