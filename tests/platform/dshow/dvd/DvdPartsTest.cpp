// The navigator's parts that read what a disc holds: packs taken apart (and damaged or
// scrambled ones), time codes both ways, the subpicture records and the contrast of a
// subpicture unit, and a saved place through a stream.
#include "platform/com/ClassFactory.h"
#include "platform/com/Stream.h"
#include "platform/dshow/core/PersistStreams.h"
#include "platform/dshow/dvd/DvdFilters.h"
#include "platform/dshow/dvd/DvdPacks.h"
#include "platform/dshow/dvd/DvdPlaceState.h"
#include "platform/dshow/dvd/DvdSubpictureSamples.h"
#include "platform/dshow/dvd/DvdTimeCodes.h"
#include "platform/dshow/dvd/SubpictureDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A pack header (14 bytes, no stuffing) and then the packets.
Bytes Pack(const std::vector<Bytes>& packets)
{
    // The low three bits of the last byte, 0xF8, are the stuffing length, here 0, so the first
    // packet starts at offset 14. The tests below that damage a block count their offsets from
    // there.
    Bytes block = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
    for (const Bytes& packet : packets)
        block.insert(block.end(), packet.begin(), packet.end());
    // Fills the block up to its fixed size. Bytes of 0xFF cannot form the 0, 0, 1 of a start code,
    // so the filling does not look like another packet.
    block.resize(dvd::kDvdBlockBytes, 0xFF);
    return block;
}

// A PES packet of the stream with a presentation time of 90000 and the payload.
Bytes Packet(std::uint8_t id, const Bytes& payload, std::uint8_t flags = 0x81)
{
    // The length field counts what follows it: three bytes of flags and header length, five of
    // time, then the payload. A payload of three bytes gives 11, in a packet of 17 bytes.
    const size_t length = 3 + 5 + payload.size();
    // In the default flags 0x81 the two scrambling bits (0x30) are clear; a caller sets one of
    // them to make a scrambled packet. 0x80 announces a presentation time alone and 5 is its size.
    Bytes packet = {0,     0,    1, id, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
                    flags, 0x80, 5};
    // 90000 = 0x15F90 in the five PTS bytes.
    packet.insert(packet.end(), {0x21, 0x00, 0x05, 0xBF, 0x21});
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

TEST(DvdPacksTest, PacketsGiveTheirStreamsTimesAndPayloads)
{
    // The payloads point into the block.
    const Bytes block = Pack({Packet(0xE0, {1, 2, 3}), Packet(0xBD, {0x81, 1, 0, 1, 7, 7}), Packet(0xBD, {0x21, 9, 9}),
                              Packet(0xBD, {0xA2, 1, 0, 1, 0x10, 0x20, 0x30, 5}), Packet(0xBD, {0x89, 1, 0, 1, 6}),
                              Packet(0xC3, {4, 4})});
    const dvd::DvdPack pack = dvd::ParseDvdPack(block);
    ASSERT_FALSE(pack.scrambled);
    // Must stop the test on a mismatch, because the loop below indexes the expected table by the
    // number of payloads found.
    ASSERT_EQ(pack.payloads.size(), 6u);
    // In a private stream (0xBD) the first payload byte tells kind and number: 0x81 is AC-3 stream
    // 1, 0x89 DTS stream 1, 0xA2 LPCM stream 2, 0x21 subpicture stream 1. Audio loses that byte
    // and the three after it, so {0x81, 1, 0, 1, 7, 7} leaves {7, 7}; a subpicture loses just the
    // one. LPCM keeps its own three header bytes, 0x10, 0x20, 0x30, in the payload.
    const struct {
        dvd::StreamKind kind;
        int stream;
        dvd::AudioCoding coding;
        Bytes bytes;
    } expected[] = {
        {dvd::StreamKind::kVideo, 0, dvd::AudioCoding::kAc3, {1, 2, 3}},
        {dvd::StreamKind::kAudio, 1, dvd::AudioCoding::kAc3, {7, 7}},
        {dvd::StreamKind::kSubpicture, 1, dvd::AudioCoding::kAc3, {9, 9}},
        {dvd::StreamKind::kAudio, 2, dvd::AudioCoding::kLpcm, {0x10, 0x20, 0x30, 5}},
        {dvd::StreamKind::kAudio, 1, dvd::AudioCoding::kDts, {6}},
        {dvd::StreamKind::kAudio, 3, dvd::AudioCoding::kMpeg, {4, 4}},
    };
    for (size_t index = 0; index < pack.payloads.size(); ++index) {
        SCOPED_TRACE(index);
        const dvd::PackPayload& payload = pack.payloads[index];
        EXPECT_EQ(payload.kind, expected[index].kind);
        EXPECT_TRUE(payload.hasPts);
        EXPECT_EQ(payload.pts, 90000);
        EXPECT_EQ(Bytes(payload.bytes.begin(), payload.bytes.end()), expected[index].bytes);
        // The stream number in the video row and the coding in the video and subpicture rows are
        // fillers that are not compared.
        if (payload.kind != dvd::StreamKind::kVideo) {
            EXPECT_EQ(payload.stream, expected[index].stream);
        }
        if (payload.kind == dvd::StreamKind::kAudio) {
            EXPECT_EQ(payload.coding, expected[index].coding);
        }
    }
}

TEST(DvdPacksTest, ScrambledDamagedAndForeignPacksGiveNoPayload)
{
    EXPECT_TRUE(dvd::ParseDvdPack(Pack({Packet(0xE0, {1, 2}, 0x91)})).scrambled);
    // One scrambled packet (0xA1 sets a scrambling bit) empties the whole pack, the clear video
    // packet before it included.
    EXPECT_TRUE(dvd::ParseDvdPack(Pack({Packet(0xE0, {1}), Packet(0xBD, {0x80, 1, 0, 1, 2}, 0xA1)})).payloads.empty());
    // A packet claiming more bytes than the pack has.
    Bytes overlong = Pack({Packet(0xE0, {1, 2, 3})});
    // Offsets 18 and 19 are the first packet's length, after 14 bytes of pack header and 4 of
    // start code. 0x0800 claims 2048 bytes where 2028 are left.
    overlong[18] = 0x08;
    overlong[19] = 0x00;
    EXPECT_TRUE(dvd::ParseDvdPack(overlong).payloads.empty());
    // A header length past the packet, a private stream of no known kind, no pack at all.
    Bytes header = Pack({Packet(0xE0, {1, 2, 3})});
    // Offset 22 is the packet's header length: 240 bytes, in a packet with 8 left after that
    // field.
    header[22] = 0xF0;
    EXPECT_TRUE(dvd::ParseDvdPack(header).payloads.empty());
    EXPECT_TRUE(dvd::ParseDvdPack(Pack({Packet(0xBD, {0xFF, 1})})).payloads.empty());
    EXPECT_TRUE(dvd::ParseDvdPack(Bytes(dvd::kDvdBlockBytes, 0)).payloads.empty());
    EXPECT_TRUE(dvd::ParseDvdPack(Bytes{0, 0, 1, 0xBA}).payloads.empty());
}

TEST(DvdTimeCodesTest, TicksAndHoursMinutesSecondsFramesConvertBothWays)
{
    // Every time here lies on a whole frame, so the way back is exact. 3723 s is 1:02:03, and 7
    // frames at 25 a second add 7 * 3600 ticks.
    const struct {
        std::int64_t ticks;
        int rate;
        DVD_HMSF_TIMECODE time;
    } cases[] = {
        {0, 25, {0, 0, 0, 0}},
        {90000 * 3723 + 90000 / 25 * 7, 25, {1, 2, 3, 7}},
        {90000 * 59 + 90000 / 30 * 29, 30, {0, 0, 59, 29}},
    };
    for (const auto& c : cases) {
        const DVD_HMSF_TIMECODE time = dvd::HmsfOfTicks(c.ticks, c.rate);
        EXPECT_EQ(time.bHours, c.time.bHours);
        EXPECT_EQ(time.bMinutes, c.time.bMinutes);
        EXPECT_EQ(time.bSeconds, c.time.bSeconds);
        EXPECT_EQ(time.bFrames, c.time.bFrames);
        EXPECT_EQ(dvd::TicksOfHmsf(c.time, c.rate), c.ticks);
    }
    // A time before zero is taken as zero.
    EXPECT_EQ(dvd::HmsfOfTicks(-5, 25).bSeconds, 0);
    // A frame number past the rate stops at the last frame of the second: 99 becomes 24 at 25
    // frames a second, which makes 176400 ticks.
    EXPECT_EQ(dvd::TicksOfHmsf({0, 0, 1, 99}, 25), 90000 + 90000 / 25 * 24);
}

TEST(DvdSubpictureRecordsTest, PaletteAndHighlightReadBackAndShortRecordsAreRefused)
{
    dvd::DvdPalette palette{};
    // Entries and their bytes differ (entry 2 is 0x020406), so a swapped entry or byte order shows
    // up.
    for (size_t index = 0; index < palette.size(); ++index)
        palette[index] = static_cast<std::uint32_t>(index * 0x010203);
    dvd::DvdPalette read{};
    ASSERT_TRUE(dvd::ReadPaletteRecord(dvd::PaletteRecord(palette), &read));
    EXPECT_EQ(read, palette);
    const dvd::ButtonHighlight highlight{2, 100, 300, 299, 399, 0x12345678};
    dvd::ButtonHighlight back;
    ASSERT_TRUE(dvd::ReadHighlightRecord(dvd::HighlightRecord(highlight), &back));
    EXPECT_EQ(back.button, 2u);
    EXPECT_EQ(back.left, 100);
    EXPECT_EQ(back.bottom, 399);
    EXPECT_EQ(back.colours, 0x12345678u);
    // One byte less than a whole record is enough for a refusal.
    Bytes cut = dvd::HighlightRecord(highlight);
    cut.pop_back();
    EXPECT_FALSE(dvd::ReadHighlightRecord(cut, &back));
    EXPECT_FALSE(dvd::ReadPaletteRecord(dvd::HighlightRecord(highlight), &read));
    // White and a pure green in studio-range YCrCb.
    EXPECT_EQ(dvd::RgbOfYCrCb(0xEB8080), 0xFFFFFFu);
    // The bytes are Y, Cr, Cb from the top. Green is about 1.164 * (145 - 16) + 0.813 * (128 - 34)
    // + 0.391 * (128 - 54), just over 255, so it reaches full; with Cr and Cb exchanged it would
    // be about 247.
    EXPECT_EQ(dvd::RgbOfYCrCb(0x912236) >> 8 & 0xFF, 0xFFu);
}

TEST(SubpictureContrastTest, TheUnitsContrastIsFoundAndDamagedUnitsAreSafe)
{
    // Size 22, control sequence at 4: start, colours, contrast 0xF0A1, end; the next
    // sequence is itself.
    const Bytes unit = {0, 22, 0, 4, 0, 0, 0, 4, 0x01, 0x03, 0x32, 0x10, 0x04, 0xF0, 0xA1, 0xFF, 0, 0, 0, 0, 0, 0};
    const dvd::SubpictureContrast contrast = dvd::FindSubpictureContrast(unit);
    // The offset is that of the first contrast byte, right after the command 0x04 at 12. The four
    // opacities are the digits of 0xF0A1 from the lowest up, each times 17: 1 gives 0x11, 0xA
    // gives 0xAA.
    EXPECT_EQ(contrast.offset, 13u);
    EXPECT_EQ(contrast.opacity[0], 0x11);
    EXPECT_EQ(contrast.opacity[1], 0xAA);
    EXPECT_EQ(contrast.opacity[2], 0x00);
    EXPECT_EQ(contrast.opacity[3], 0xFF);
    const Bytes damaged[] = {
        {0, 9},
        {0, 200, 0, 4, 0, 0, 0, 4, 0x04},
        {0, 12, 0, 250, 0, 0, 0, 4, 0x04, 0xF0, 0xA1, 0xFF},
        {0, 12, 0, 4, 0, 0, 0, 4, 0x7E, 0xF0, 0xA1, 0xFF},
    };
    // Offset 0 means no contrast was found; a real one cannot be there, as the unit starts with
    // its size. The units are cut after the size, claim 200 bytes of 9, point to controls at 250
    // of 12, and have an unknown command before the contrast bytes.
    for (const Bytes& bad : damaged)
        EXPECT_EQ(dvd::FindSubpictureContrast(bad).offset, 0u);
}

TEST(DvdPlaceStateTest, APlaceGoesThroughAStreamWithItsClass)
{
    // Loading creates the object from the class id in the stream, so the class has to be
    // registered first.
    ASSERT_EQ(RegisterDvdFilters(), S_OK);
    dvd::DvdPlace place;
    place.discId = 0x1122334455667788;
    place.title = 2;
    place.chapter = 3;
    place.time = 90000 * 61;
    place.audio = 1;
    place.subpicture = 0;
    place.subpictureShown = 1;
    ComPtr<dvd::DvdPlaceState> saved = MakeComObject<dvd::DvdPlaceState>(place);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf()), S_OK);
    ASSERT_EQ(OleSaveToStream(saved.Get(), stream.Get()), S_OK);
    LARGE_INTEGER start{0};
    // Saving leaves the position at the end of the stream; without going back the load would find
    // nothing to read.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ComPtr<IDvdState> loaded;
    ASSERT_EQ(OleLoadFromStream(stream.Get(), IDvdState::Iid, reinterpret_cast<void**>(loaded.GetAddressOf())), S_OK);
    // The cast holds because the class id written by the save is that of DvdPlaceState. The
    // reference lives as long as the loaded object does.
    const dvd::DvdPlace& back = static_cast<dvd::DvdPlaceState*>(loaded.Get())->Place();
    EXPECT_EQ(back.discId, place.discId);
    EXPECT_EQ(back.title, 2u);
    EXPECT_EQ(back.chapter, 3u);
    EXPECT_EQ(back.time, place.time);
    EXPECT_EQ(back.audio, 1);
    EXPECT_EQ(back.subpictureShown, 1);
    ULONGLONG disc = 0;
    EXPECT_EQ(loaded->GetDiscID(&disc), S_OK);
    EXPECT_EQ(disc, place.discId);

    // The class and then too few bytes: nothing loads.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER cut{};
    // The class id takes 16 bytes, so the object is found and created, but its own data ends after
    // 10 bytes.
    cut.QuadPart = 16 + 10;
    ASSERT_EQ(stream->SetSize(cut), S_OK);
    ComPtr<IDvdState> none;
    EXPECT_EQ(OleLoadFromStream(stream.Get(), IDvdState::Iid, reinterpret_cast<void**>(none.GetAddressOf())),
              STG_E_READFAULT);
    // A failed load must also hand out no half-read object.
    EXPECT_FALSE(none);
}

} // namespace
