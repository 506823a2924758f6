/*
 * Checks the translation between FFmpeg stream parameters and DirectShow media types in both
 * directions. Parameters builds the FFmpeg side, MediaTypeOfStream turns it into a media type, and
 * the tests then read that type back through CodecOfMediaType, CodecPrivateDataOf and the format
 * block accessors. The first test walks the product's own codec table, the next two compare chosen
 * video and audio cases field by field, and the last feeds values outside the limits. No filter or
 * graph takes part, so a failure here points at the conversion itself.
 */
#include "platform/dshow/installed/CodecMediaTypes.h"

#include "platform/dshow/core/Codes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An avcC record: profile 100, level 30, 4-byte lengths, one SPS and one PPS.
const std::vector<std::uint8_t> kAvcC = {1,  100,  0,    30, 0xFF, 0xE1, 0,    6,    0x67, 100, 0,
                                         30, 0xAC, 0xD9, 1,  0,    4,    0x68, 0xEB, 0xE3, 0xCB};

// Owns the private data that codec.extradata points into, so the vector must outlive the use of
// codec and must not be resized once the pointer is set. A copy would keep pointing at the vector
// of the object it was copied from.
struct Parameters {
    AVCodecParameters codec{};
    std::vector<std::uint8_t> privateData;

    // Fills in just enough for a plausible stream: a 720x576 picture for video, two channels at 48
    // kHz for audio. Subtitles get neither. Tests change single fields afterwards to reach the
    // case they want.
    Parameters(AVMediaType kind, AVCodecID id, std::vector<std::uint8_t> data = {}) : privateData(std::move(data))
    {
        codec.codec_type = kind;
        codec.codec_id = id;
        codec.field_order = AV_FIELD_UNKNOWN;
        if (kind == AVMEDIA_TYPE_VIDEO) {
            codec.width = 720;
            codec.height = 576;
        } else if (kind == AVMEDIA_TYPE_AUDIO) {
            // Only the channel count is given, without speaker positions, so a test can change
            // nb_channels alone and the layout stays consistent.
            codec.ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
            codec.ch_layout.nb_channels = 2;
            codec.sample_rate = 48000;
            codec.bit_rate = 192000;
        }
        // Empty data is passed as a null pointer with size 0, the way FFmpeg describes a stream
        // without extradata.
        codec.extradata = privateData.empty() ? nullptr : privateData.data();
        codec.extradata_size = static_cast<int>(privateData.size());
    }
};

// Goes round the whole table: row to parameters, parameters to media type, media type back to a
// codec. A row added to the table is covered without a change here, unless its codec needs private
// data to reach its subtype.
TEST(CodecMediaTypesTest, EveryRowTypesItsCodecAndFindsItAgain)
{
    for (const CodecSubtypeRow& row : CodecSubtypeRows()) {
        const AVMediaType kind = row.majorType == MEDIATYPE_Video ? AVMEDIA_TYPE_VIDEO
            : row.majorType == MEDIATYPE_Audio                    ? AVMEDIA_TYPE_AUDIO
                                                                  : AVMEDIA_TYPE_SUBTITLE;
        // H.264 can yield two subtypes, and the private data decides between them: an avcC record
        // leads to the length-prefixed one, no record to MEDIASUBTYPE_H264. The row's subtype
        // therefore tells which data to supply.
        const bool annexB = row.subtype == MEDIASUBTYPE_H264;
        Parameters parameters(kind, row.codec,
                              row.codec == AV_CODEC_ID_H264 && !annexB ? kAvcC : std::vector<std::uint8_t>{});
        CMediaType type;
        ASSERT_EQ(MediaTypeOfStream(parameters.codec, {}, &type), S_OK) << row.codec;
        EXPECT_EQ(type.majortype, row.majorType) << row.codec;
        EXPECT_EQ(type.subtype, row.subtype) << row.codec;
        const AVCodecID found = CodecOfMediaType(type);
        // The way back is not one to one. Text rows and MPEG audio layer 1 come back as a
        // different codec than they went in, and the remaining rows must return their own.
        if (row.majorType == MEDIATYPE_Text)
            EXPECT_EQ(found, AV_CODEC_ID_TEXT) << "subtitles arrive as plain text";
        else if (row.codec == AV_CODEC_ID_MP1)
            EXPECT_EQ(found, AV_CODEC_ID_MP2) << "one tag for MPEG audio layers 1 and 2";
        else
            EXPECT_EQ(found, row.codec) << row.codec;
    }
}

// Each case fixes which format block is chosen and what it holds. The picture aspect is the frame
// size times the sample aspect, reduced: 720*64 to 576*45 is 46080 to 25920, or 16:9, and 720*16
// to 576*15 is 4:3. A sample aspect of 0/1 means unknown and counts as square, which gives 720 to
// 576, or 5:4.
TEST(CodecMediaTypesTest, VideoFormatsCarryTheAspectAndTheCodecsPrivateData)
{
    struct Case {
        const char* what;
        AVCodecID codec;
        std::vector<std::uint8_t> data;
        AVRational sampleAspect;
        AVFieldOrder fieldOrder;
        GUID subtype;
        GUID format;
        DWORD aspectX;
        DWORD aspectY;
    };
    // An aspect of 0 by 0 marks the cases whose format has no aspect fields. MPEG-4 moves from
    // VideoInfo to VideoInfo2 once its samples are not square, and the MJPEG case does so for its
    // interlacing alone.
    const Case cases[] = {
        {"square MPEG-4",
         AV_CODEC_ID_MPEG4,
         {0, 0, 1, 0xB0},
         {1, 1},
         AV_FIELD_PROGRESSIVE,
         SubtypeFromCode(MakeFourcc("MP4V")),
         FORMAT_VideoInfo,
         0,
         0},
        {"wide MPEG-4",
         AV_CODEC_ID_MPEG4,
         {0, 0, 1, 0xB0},
         {64, 45},
         AV_FIELD_PROGRESSIVE,
         SubtypeFromCode(MakeFourcc("MP4V")),
         FORMAT_VideoInfo2,
         16,
         9},
        {"interlaced MJPEG",
         AV_CODEC_ID_MJPEG,
         {},
         {0, 1},
         AV_FIELD_TT,
         SubtypeFromCode(MakeFourcc("MJPG")),
         FORMAT_VideoInfo2,
         5,
         4},
        {"H.264 in avcC",
         AV_CODEC_ID_H264,
         kAvcC,
         {16, 15},
         AV_FIELD_PROGRESSIVE,
         MEDIASUBTYPE_AVC1,
         FORMAT_MPEG2Video,
         4,
         3},
        {"H.264 Annex B",
         AV_CODEC_ID_H264,
         {0, 0, 0, 1, 0x67, 100},
         {1, 1},
         AV_FIELD_PROGRESSIVE,
         MEDIASUBTYPE_H264,
         FORMAT_MPEG2Video,
         5,
         4},
        {"MPEG-2",
         AV_CODEC_ID_MPEG2VIDEO,
         {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40},
         {0, 1},
         AV_FIELD_PROGRESSIVE,
         MEDIASUBTYPE_MPEG2_VIDEO,
         FORMAT_MPEG2Video,
         5,
         4},
        {"MPEG-1",
         AV_CODEC_ID_MPEG1VIDEO,
         {0, 0, 1, 0xB3},
         {0, 1},
         AV_FIELD_PROGRESSIVE,
         MEDIASUBTYPE_MPEG1Payload,
         FORMAT_MPEGVideo,
         0,
         0},
    };
    for (const Case& c : cases) {
        Parameters parameters(AVMEDIA_TYPE_VIDEO, c.codec, c.data);
        parameters.codec.field_order = c.fieldOrder;
        CMediaType type;
        // The sample aspect and the frame rate are handed over beside the codec parameters, here
        // 25 frames per second for each case.
        ASSERT_EQ(MediaTypeOfStream(parameters.codec, {c.sampleAspect, {25, 1}}, &type), S_OK) << c.what;
        EXPECT_EQ(type.subtype, c.subtype) << c.what;
        EXPECT_EQ(type.formattype, c.format) << c.what;
        // What went in must come out unchanged. This holds for the avcC case too, although its
        // format block stores the parameter sets in another layout, as the end of this test shows.
        EXPECT_EQ(CodecPrivateDataOf(type), c.data) << c.what;
        if (const BITMAPINFOHEADER* bitmap = BitmapHeaderOf(type)) {
            EXPECT_EQ(bitmap->biWidth, 720) << c.what;
            EXPECT_EQ(bitmap->biHeight, 576) << c.what;
        } else {
            EXPECT_EQ(c.format, FORMAT_MPEGVideo) << c.what;
        }
        // MPEG2VIDEOINFO begins with a complete VIDEOINFOHEADER2, so the aspect, frame time and
        // interlace checks below serve both formats.
        const VIDEOINFOHEADER2* second =
            c.format == FORMAT_MPEG2Video ? &Mpeg2VideoInfoOf(type)->hdr : VideoInfo2Of(type);
        if (c.aspectX == 0) {
            EXPECT_EQ(second, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(second, nullptr) << c.what;
        EXPECT_EQ(second->dwPictAspectRatioX, c.aspectX) << c.what;
        EXPECT_EQ(second->dwPictAspectRatioY, c.aspectY) << c.what;
        // Frame times are in units of 100 ns: 10,000,000 / 25 = 400,000.
        EXPECT_EQ(second->AvgTimePerFrame, 400000) << c.what;
        EXPECT_EQ((second->dwInterlaceFlags & AMINTERLACE_IsInterlaced) != 0, c.fieldOrder == AV_FIELD_TT) << c.what;
    }
    CMediaType avc;
    Parameters parameters(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, kAvcC);
    ASSERT_EQ(MediaTypeOfStream(parameters.codec, {}, &avc), S_OK);
    const MPEG2VIDEOINFO* info = Mpeg2VideoInfoOf(avc);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->dwFlags, 4u) << "the NAL length size";
    // The sequence header takes 2 + 6 bytes for the first set and 2 + 4 for the second, 14 in all,
    // out of a record of 21 bytes.
    EXPECT_EQ(info->cbSequenceHeader, 6u + 2 + 4 + 2) << "each parameter set behind its 16-bit length";
}

// The tag decides how many bytes follow the WAVEFORMATEX, and cbSize must say so. PCM keeps the
// plain tag for 16-bit stereo and needs WAVE_FORMAT_EXTENSIBLE, with 22 more bytes, for six
// channels or 24-bit samples.
TEST(CodecMediaTypesTest, AudioFormatsFollowTheWaveFormatTags)
{
    struct Case {
        const char* what;
        AVCodecID codec;
        std::vector<std::uint8_t> data;
        int channels;
        WORD tag;
        WORD extraBytes;
    };
    const Case cases[] = {
        {"MP3 with its layer-3 fields", AV_CODEC_ID_MP3, {}, 2, WAVE_FORMAT_MPEGLAYER3, 12},
        {"MPEG audio with its header fields", AV_CODEC_ID_MP2, {}, 2, WAVE_FORMAT_MPEG, 22},
        {"AAC with its configuration", AV_CODEC_ID_AAC, {0x11, 0x90}, 2, WAVE_FORMAT_AAC, 2},
        {"AC3", AV_CODEC_ID_AC3, {}, 6, WAVE_FORMAT_DOLBY_AC3, 0},
        {"stereo PCM", AV_CODEC_ID_PCM_S16LE, {}, 2, WAVE_FORMAT_PCM, 0},
        {"surround PCM", AV_CODEC_ID_PCM_S16LE, {}, 6, WAVE_FORMAT_EXTENSIBLE, 22},
        {"24-bit PCM", AV_CODEC_ID_PCM_S24LE, {}, 2, WAVE_FORMAT_EXTENSIBLE, 22},
    };
    for (const Case& c : cases) {
        Parameters parameters(AVMEDIA_TYPE_AUDIO, c.codec, c.data);
        parameters.codec.ch_layout.nb_channels = c.channels;
        CMediaType type;
        ASSERT_EQ(MediaTypeOfStream(parameters.codec, {}, &type), S_OK) << c.what;
        EXPECT_EQ(type.formattype, FORMAT_WaveFormatEx) << c.what;
        const WAVEFORMATEX* wave = WaveFormatOf(type);
        ASSERT_NE(wave, nullptr) << c.what;
        EXPECT_EQ(wave->wFormatTag, c.tag) << c.what;
        EXPECT_EQ(wave->cbSize, c.extraBytes) << c.what;
        EXPECT_EQ(wave->nChannels, c.channels) << c.what;
        EXPECT_EQ(wave->nSamplesPerSec, 48000u) << c.what;
        // The fixed fields of the MP3, MPEG and extensible formats are not private data: those
        // cases expect an empty result although cbSize is 12 or 22. For AAC the two extra bytes
        // are the configuration itself.
        EXPECT_EQ(CodecPrivateDataOf(type), c.data) << c.what;
        EXPECT_EQ(CodecOfMediaType(type), c.codec) << c.what;
    }
}

// Each case breaks one rule and must be refused with the same code, so a caller can skip the
// stream instead of connecting a pin with a broken type. The damaged avcC announces a parameter
// set of 60 bytes where a single byte follows.
TEST(CodecMediaTypesTest, ParametersOutOfBoundsAreRefused)
{
    struct Case {
        const char* what;
        Parameters parameters;
    };
    Case cases[] = {
        {"private data above 64 KiB",
         Parameters(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4, std::vector<std::uint8_t>(kMaxCodecPrivateBytes + 1))},
        {"no picture", Parameters(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4)},
        {"a huge picture", Parameters(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4)},
        {"no channels", Parameters(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP3)},
        {"a damaged avcC", Parameters(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, {1, 100, 0, 30, 0xFF, 0xE1, 0, 60, 0x67})},
        {"a codec without a row", Parameters(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_PRORES)},
    };
    // These lines address the cases by position, so a case inserted above them shifts the indices.
    cases[1].parameters.codec.width = 0;
    cases[2].parameters.codec.width = kMaxPictureSide + 1;
    cases[3].parameters.codec.ch_layout.nb_channels = 0;
    for (Case& c : cases) {
        // Points extradata at the vector this case holds now, whatever happened to the object
        // while the array was filled.
        c.parameters.codec.extradata = c.parameters.privateData.empty() ? nullptr : c.parameters.privateData.data();
        CMediaType type;
        EXPECT_EQ(MediaTypeOfStream(c.parameters.codec, {}, &type), VFW_E_UNSUPPORTED_STREAM) << c.what;
    }
}

} // namespace
