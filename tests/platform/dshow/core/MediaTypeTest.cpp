/*
 * Checks how CMediaType holds a format block and how the view functions read it. The builders cut
 * or pad a zeroed record to a chosen length, so the sizes a block claims and the bytes it really
 * has can disagree. A view must be null whenever the claim does not fit. The remaining tests cover
 * copying, comparison, matching against a partial type, and the GUIDs derived from codes.
 */
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/core/Guids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// A media type over a copy of the block, as another filter would hand it over.
CMediaType TypeWithBlock(const GUID& formatType, const std::vector<BYTE>& block)
{
    // The major type stays video even for wave blocks. The wave cases still expect a view, so the
    // views go by the format type and the block, not by the major type.
    CMediaType type(MEDIATYPE_Video);
    type.SetFormatType(formatType);
    EXPECT_TRUE(type.SetFormat(block.data(), static_cast<ULONG>(block.size())));
    return type;
}

template <class T>
std::vector<BYTE> BlockOf(const T& record, size_t size)
{
    std::vector<BYTE> block(size);
    // The smaller size bounds the copy on both sides: a 60-byte block gets only the first 60 bytes
    // of an 88-byte record, and a 92-byte block gets the whole record followed by four zero bytes.
    std::memcpy(block.data(), &record, std::min(size, sizeof(T)));
    return block;
}

// The bitmap header starts at byte 48, so biSize fits when 48 + biSize is within the block: 40
// needs 88 bytes and 44 needs 92.
std::vector<BYTE> VideoInfoBlock(DWORD biSize, size_t size)
{
    VIDEOINFOHEADER info{};
    info.bmiHeader.biSize = biSize;
    return BlockOf(info, size);
}

// The longer record puts its bitmap header at byte 72, so a 40-byte header needs 112 bytes.
std::vector<BYTE> VideoInfo2Block(DWORD biSize, size_t size)
{
    VIDEOINFOHEADER2 info{};
    info.bmiHeader.biSize = biSize;
    return BlockOf(info, size);
}

// The sequence header starts at byte 132: 12 bytes end exactly at 144, and 13 run one past it. A
// claim of 0xFFFFFFFF added to 132 in 32 bits would wrap to 131 and seem to fit, so the check must
// not overflow.
std::vector<BYTE> Mpeg2Block(DWORD sequenceHeader, size_t size)
{
    MPEG2VIDEOINFO info{};
    info.hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.cbSequenceHeader = sequenceHeader;
    return BlockOf(info, size);
}

// The sequence header starts at byte 96, although sizeof(MPEG1VIDEOINFO) is larger because of
// padding. A block of 96 bytes with no sequence header is therefore whole, 12 bytes need 108, and
// 92 bytes end before the length field. A biSize of 44 is refused even with bytes to spare,
// because the time code and length field sit right behind a 40-byte bitmap header.
std::vector<BYTE> Mpeg1Block(DWORD biSize, DWORD sequenceHeader, size_t size)
{
    MPEG1VIDEOINFO info{};
    info.hdr.bmiHeader.biSize = biSize;
    info.cbSequenceHeader = sequenceHeader;
    return BlockOf(info, size);
}

// The fixed part is 18 bytes with cbSize as its last field, so a 16-byte block ends before it. The
// extra bytes follow: cbSize 22 needs 40 bytes, and cbSize 10 needs 28. The latter is a valid wave
// format but too short for the extensible view.
std::vector<BYTE> WaveBlock(WORD tag, WORD cbSize, size_t size)
{
    WAVEFORMATEX format{};
    format.wFormatTag = tag;
    format.cbSize = cbSize;
    return BlockOf(format, size);
}

TEST(MediaTypeBlockTest, ViewsHoldEverySizeAgainstTheBlock)
{
    // The three flags say which views must be non-null. An extensible block sets two of them, as
    // it is a plain wave format too.
    struct Case {
        const char* what;
        GUID formatType;
        std::vector<BYTE> block;
        bool bitmap;
        bool wave;
        bool extensible;
    };
    const Case cases[] = {
        {"whole VIDEOINFOHEADER", FORMAT_VideoInfo, VideoInfoBlock(40, 88), true, false, false},
        {"40-byte bitmap header claimed in a 60-byte block", FORMAT_VideoInfo, VideoInfoBlock(40, 60), false, false,
         false},
        {"bitmap header longer than the block", FORMAT_VideoInfo, VideoInfoBlock(44, 88), false, false, false},
        {"bitmap header with extra bytes present", FORMAT_VideoInfo, VideoInfoBlock(44, 92), true, false, false},
        {"bitmap header shorter than its record", FORMAT_VideoInfo, VideoInfoBlock(12, 88), false, false, false},
        {"whole VIDEOINFOHEADER2", FORMAT_VideoInfo2, VideoInfo2Block(40, 112), true, false, false},
        {"VIDEOINFOHEADER2 cut short", FORMAT_VideoInfo2, VideoInfo2Block(40, 100), false, false, false},
        {"VIDEOINFOHEADER under the VIDEOINFOHEADER2 format", FORMAT_VideoInfo2, VideoInfoBlock(40, 88), false, false,
         false},
        {"MPEG-2 sequence header present", FORMAT_MPEG2Video, Mpeg2Block(12, 144), true, false, false},
        {"MPEG-2 sequence header past the block", FORMAT_MPEG2Video, Mpeg2Block(13, 144), false, false, false},
        {"MPEG-2 sequence header of 4 GB", FORMAT_MPEG2Video, Mpeg2Block(0xFFFFFFFF, 144), false, false, false},
        {"MPEG-1 sequence header present", FORMAT_MPEGVideo, Mpeg1Block(40, 12, 108), true, false, false},
        {"MPEG-1 sequence header ending before the record's padding", FORMAT_MPEGVideo, Mpeg1Block(40, 0, 96), true,
         false, false},
        {"MPEG-1 sequence header past the block", FORMAT_MPEGVideo, Mpeg1Block(40, 13, 108), false, false, false},
        {"MPEG-1 sequence header of 4 GB", FORMAT_MPEGVideo, Mpeg1Block(40, 0xFFFFFFFF, 108), false, false, false},
        {"MPEG-1 block cut inside its counts", FORMAT_MPEGVideo, Mpeg1Block(40, 0, 92), false, false, false},
        {"MPEG-1 bitmap header claiming extra bytes", FORMAT_MPEGVideo, Mpeg1Block(44, 0, 108), false, false, false},
        {"18-byte WAVEFORMATEX", FORMAT_WaveFormatEx, WaveBlock(WAVE_FORMAT_PCM, 0, 18), false, true, false},
        {"18-byte WAVEFORMATEX with cbSize 22", FORMAT_WaveFormatEx, WaveBlock(WAVE_FORMAT_EXTENSIBLE, 22, 18), false,
         false, false},
        {"16-byte wave block", FORMAT_WaveFormatEx, WaveBlock(WAVE_FORMAT_PCM, 0, 16), false, false, false},
        {"whole WAVEFORMATEXTENSIBLE", FORMAT_WaveFormatEx, WaveBlock(WAVE_FORMAT_EXTENSIBLE, 22, 40), false, true,
         true},
        {"extensible tag with too few extra bytes", FORMAT_WaveFormatEx, WaveBlock(WAVE_FORMAT_EXTENSIBLE, 10, 28),
         false, true, false},
        {"wave block under the video format type", FORMAT_VideoInfo, WaveBlock(WAVE_FORMAT_PCM, 0, 88), false, false,
         false},
    };
    for (const Case& c : cases) {
        CMediaType type = TypeWithBlock(c.formatType, c.block);
        EXPECT_EQ(BitmapHeaderOf(type) != nullptr, c.bitmap) << c.what;
        EXPECT_EQ(WaveFormatOf(type) != nullptr, c.wave) << c.what;
        EXPECT_EQ(WaveFormatExtensibleOf(type) != nullptr, c.extensible) << c.what;
    }
}

// The format type promises a wave format but no block was ever set, so the view has to check for
// the block before reading it.
TEST(MediaTypeBlockTest, AnEmptyBlockHasNoView)
{
    CMediaType type(MEDIATYPE_Audio);
    type.SetFormatType(FORMAT_WaveFormatEx);
    EXPECT_EQ(WaveFormatOf(type), nullptr);
    EXPECT_EQ(BitmapHeaderOf(type), nullptr);
}

TEST(MediaTypeCopyTest, CopiesOwnTheirBlocksAndCompareByContent)
{
    CMediaType original = TypeWithBlock(FORMAT_VideoInfo, VideoInfoBlock(40, 88));
    original.SetSubtype(MEDIASUBTYPE_YUY2);

    CMediaType copy(original);
    ASSERT_NE(copy.Format(), original.Format());
    EXPECT_EQ(copy, original);

    // The handed-out type is deleted before the comparison, so fromHandedOut can only pass if it
    // holds a block of its own.
    AM_MEDIA_TYPE* handedOut = CreateMediaType(&original);
    ASSERT_NE(handedOut, nullptr);
    CMediaType fromHandedOut(*handedOut);
    DeleteMediaType(handedOut);
    EXPECT_EQ(fromHandedOut, original);

    // One flipped bit in the copy has to make the two unequal; with a shared block both would
    // change and still compare equal. The assignment then replaces a block the copy already holds.
    copy.Format()[0] ^= 1;
    EXPECT_NE(copy, original);
    copy = original;
    EXPECT_EQ(copy, original);
}

TEST(MediaTypeCopyTest, NullFieldsOfAPartialTypeAreWildcards)
{
    CMediaType full = TypeWithBlock(FORMAT_WaveFormatEx, WaveBlock(WAVE_FORMAT_PCM, 0, 18));
    full.SetType(MEDIATYPE_Audio);
    full.SetSubtype(MEDIASUBTYPE_PCM);

    // Subtype and format type are left null here, so only the major type has to agree. The partial
    // type is the object the call is made on, and the full one is the argument.
    CMediaType audioOnly(MEDIATYPE_Audio);
    EXPECT_TRUE(audioOnly.IsPartiallySpecified());
    EXPECT_TRUE(audioOnly.MatchesPartial(&full));

    // A field that is set must match: the major types agree, but MP3 against PCM is enough to
    // refuse.
    CMediaType otherSubtype(MEDIATYPE_Audio);
    otherSubtype.SetSubtype(MEDIASUBTYPE_MP3);
    EXPECT_FALSE(otherSubtype.MatchesPartial(&full));

    CMediaType video(MEDIATYPE_Video);
    EXPECT_FALSE(video.MatchesPartial(&full));
    EXPECT_FALSE(full.IsPartiallySpecified());
    EXPECT_TRUE(full.MatchesPartial(&full));
}

TEST(MediaTypeGuidTest, CodeSubtypesCarryTheirCodeOverTheCommonBase)
{
    // The code fills the first GUID field as a little-endian number: 'Y', 'U', 'Y', '2' are the
    // bytes 59 55 59 32 and read as 0x32595559. PCM has the wave format tag 1 in the same place,
    // and "vids" gives 0x73646976.
    EXPECT_EQ(MEDIASUBTYPE_YUY2, MakeGuid("32595559-0000-0010-8000-00AA00389B71"));
    EXPECT_EQ(MEDIASUBTYPE_PCM, MakeGuid("00000001-0000-0010-8000-00AA00389B71"));
    EXPECT_EQ(MEDIATYPE_Video, MakeGuid("73646976-0000-0010-8000-00AA00389B71"));
}
}
