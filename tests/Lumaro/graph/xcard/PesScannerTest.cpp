// The PES scanner and the file scans on bytes written here: time stamps with their
// 33rd bit, headers cut by the end of the buffer, the sequence header's size, the
// audio sampling rates, and how far the first-stamp scan reads.
#include "Lumaro/graph/xcard/PesFileScans.h"
#include "PesTestStreams.h"

#include <gtest/gtest.h>

namespace {
using xcard_test::Bytes;
using xcard_test::MemoryByteSource;
using xcard_test::PesPacket;

TEST(PesScannerTest, FindsWantedPacketsWithTheirTimeStamps)
{
    Bytes stream = xcard_test::PackHeader();
    const std::int64_t bit32 = (std::int64_t{1} << 32) + 12345;
    xcard_test::Append(stream, PesPacket(0xE0, bit32, Bytes(100, 0x11)));
    xcard_test::Append(stream, PesPacket(0xC0, 90000, Bytes(50, 0x22)));
    xcard_test::Append(stream, PesPacket(0xBD, 180000, Bytes(50, 0x33)));
    xcard_test::Append(stream, PesPacket(0xE1, std::nullopt, Bytes(40, 0x44)));
    stream.resize(stream.size() + 64, 0);

    std::vector<PesHeader> found;
    ScanPesHeaders(stream, PesScanOptions{}, [&](const PesHeader& header) {
        found.push_back(header);
        return true;
    });
    ASSERT_EQ(found.size(), 3U);
    EXPECT_EQ(found[0].kind, PesKind::Video);
    EXPECT_EQ(found[0].pts, bit32);
    EXPECT_TRUE(found[0].mpeg2);
    EXPECT_EQ(found[0].payload.size(), 100U);
    EXPECT_EQ(found[0].payload[0], 0x11);
    EXPECT_EQ(found[1].kind, PesKind::Audio);
    EXPECT_EQ(found[1].pts, 90000);
    EXPECT_EQ(found[2].streamId, 0xE1);
    EXPECT_FALSE(found[2].pts);

    // Private stream 1 counts as audio only for the duration scans.
    int audio = 0;
    ScanPesHeaders(stream, PesScanOptions{.video = false, .privateAsAudio = true}, [&](const PesHeader& header) {
        audio += header.kind == PesKind::Audio;
        return true;
    });
    EXPECT_EQ(audio, 2);
    EXPECT_EQ(PtsToReferenceTime(90000), 10000000);
}

TEST(PesScannerTest, HeadersThatLeaveTheBufferEndTheirPacket)
{
    // A header-data length running past the packet, and a packet length past the buffer.
    Bytes stream = PesPacket(0xE0, 90000, Bytes(20, 1));
    stream[8] = 200;
    Bytes cut = PesPacket(0xE0, 180000, Bytes(2000, 2));
    cut.resize(100);
    xcard_test::Append(stream, cut);
    stream.resize(stream.size() + 40, 0);
    int found = 0;
    ScanPesHeaders(stream, PesScanOptions{}, [&](const PesHeader& header) {
        ++found;
        EXPECT_LE(header.payload.data() + header.payload.size(), stream.data() + stream.size());
        return true;
    });
    EXPECT_EQ(found, 1);
}

TEST(PesScannerTest, SequenceHeaderAndAudioRates)
{
    const Bytes sequence{0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0, 0};
    const std::optional<SequenceHeader> header = FindSequenceHeader(sequence);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 720);
    EXPECT_EQ(header->height, 576);
    EXPECT_EQ(header->aspectRatioCode, 3);
    EXPECT_FALSE(FindSequenceHeader(Bytes(sequence.begin(), sequence.begin() + 7)));

    struct Case {
        BYTE second;
        BYTE third;
        int rate;
    } cases[] = {
        {0xFD, 0x04, 48000}, {0xFD, 0x00, 44100}, {0xFD, 0x08, 32000}, {0xF5, 0x00, 22050},
        {0xF5, 0x04, 24000}, {0xF5, 0x08, 16000}, {0xE5, 0x00, 11025}, {0xE5, 0x04, 12000},
        {0xE5, 0x08, 8000},  {0xED, 0x04, 0},     {0xFD, 0x0C, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const Bytes payload{0x12, 0xFF, c.second, c.third};
        EXPECT_EQ(FindMpegAudioSampleRate(payload), c.rate);
    }
    EXPECT_FALSE(FindMpegAudioSampleRate(Bytes{0xFF, 0xD0, 0x04, 0x00}));
}

TEST(PesScannerTest, FirstStampScanReadsNoFurtherThanHalfAMegabyte)
{
    // 5 MB of audio packets, the first video packet only after 600 KB.
    Bytes stream;
    std::int64_t pts = 90000;
    while (stream.size() < 5 * 1024 * 1024) {
        const bool video = stream.size() > 600 * 1024;
        xcard_test::Append(stream, PesPacket(video ? 0xE0 : 0xC0, pts, Bytes(2000, 0x55)));
        pts += 3600;
    }
    MemoryByteSource file(stream);
    const FirstPtsScan scan = ScanFirstPts(file, 0);
    EXPECT_LE(file.FurthestRead(), 512 * 1024);
    EXPECT_FALSE(scan.sawVideo);
    EXPECT_TRUE(scan.sawAudio);
    EXPECT_EQ(scan.pts, 90000);

    // Without video at the start the last stamp is the audio's; with it, the video's.
    EXPECT_EQ(FindLastPts(file, true), pts - 3600);
    const Bytes small(stream.begin(), stream.begin() + 100 * 1024);
    MemoryByteSource smallFile(small);
    ScanFirstPts(smallFile, 0);
    EXPECT_EQ(smallFile.FurthestRead(), 64 * 1024);
}
}
