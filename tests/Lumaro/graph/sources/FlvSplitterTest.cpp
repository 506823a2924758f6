// The FLV splitter over ffmpeg-made files (H.263 with MP3 and with PCM) and over files
// the test writes (VP6 picture headers, a first video tag that is no key frame, damaged
// tags): the pins and their types, every stream's bytes against ffmpeg's copy, the
// duration from the tail, seeks to key frames, and the MPEG audio header table.
#include "SplitterTestHelpers.h"

#include "Lumaro/graph/sources/FlvSplitter.h"
#include "Lumaro/graph/sources/MpegAudioHeader.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
using namespace splitter_test;
using Bytes = std::vector<unsigned char>;

// One tag of a hand-written FLV file. The type is 8 for sound and 9 for pictures, the timestamp is
// in milliseconds, and data starts with the codec byte, so it holds everything the tag's size
// field counts.
struct FlvTag {
    BYTE type;
    std::uint32_t timestamp;
    Bytes data;
};

// Appends the low size bytes of value, highest first, as FLV stores its numbers. Higher bytes are
// dropped without notice: PutBig(bytes, 0x01020304, 3) writes 02 03 04.
void PutBig(Bytes& bytes, std::uint32_t value, int size)
{
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>(value >> shift));
}

// Builds a whole file in memory: a 9-byte header, the 4-byte zero that stands before the first
// tag, then each tag with its trailing size. The first tag therefore starts at offset 13, which
// the damage offsets in DamagedTagsEndDelivery count on.
Bytes FlvFile(const std::vector<FlvTag>& tags)
{
    // The flags byte 5 announces both sound and pictures whatever the tags hold. Cases with only
    // one kind of tag thus check that the pins come from the tags and not from this byte.
    Bytes bytes = {'F', 'L', 'V', 1, 5};
    PutBig(bytes, 9, 4);
    PutBig(bytes, 0, 4);
    for (const FlvTag& tag : tags) {
        bytes.push_back(tag.type);
        PutBig(bytes, static_cast<std::uint32_t>(tag.data.size()), 3);
        // Only the low 24 bits of the timestamp are written. The extension byte is part of the
        // four zeros that follow, together with the stream id, so times must stay below 0x1000000
        // ms.
        PutBig(bytes, tag.timestamp, 3);
        PutBig(bytes, 0, 4);
        bytes.insert(bytes.end(), tag.data.begin(), tag.data.end());
        // The trailing size counts the 11-byte tag header as well as the data, but not these four
        // bytes themselves. A 4-byte payload gives 15 here and takes 19 bytes in the file.
        PutBig(bytes, static_cast<std::uint32_t>(tag.data.size() + 11), 4);
    }
    return bytes;
}

// A VP6 key frame's tag data: FrameType 1, the codec, the alpha offset for VP6A, the
// adjustment byte and the picture header with its macroblock counts.
Bytes Vp6Key(BYTE codec, BYTE rows, BYTE columns, BYTE displayRows, BYTE displayColumns)
{
    Bytes data = {static_cast<BYTE>(0x10 | codec)};
    if (codec == 5)
        data.insert(data.end(), {0, 0, 0});
    // Sizes are in macroblocks of 16 pixels, rows before columns: 15 and 20 mean 240 lines of 320
    // pixels. The display counts follow in the same order and may be smaller than the coded ones.
    data.insert(data.end(), {0, 0x00, 0x46, rows, columns, displayRows, displayColumns, 0, 0});
    return data;
}

class FlvSplitterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }

    // The arguments follow both inputs, so ffmpeg takes them as output options. They must hold a
    // -t, because the test picture and the sine tone have no end of their own.
    std::string MakeFlv(const std::string& name, const std::string& arguments)
    {
        const std::string path = folder_.File(name + ".flv");
        EXPECT_TRUE(test_support::RunFfmpeg(
            "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=22050 " + arguments
            + " -f flv '" + path + "'"));
        return path;
    }

    // Copies one stream's packets out without decoding and without a container, giving the plain
    // concatenation that a sink's Bytes() can be compared with. The first letter of the stream
    // goes into the output name, so "v:0" and "a:0" of one file don't overwrite each other.
    std::string Extract(const std::string& path, const std::string& stream)
    {
        const std::string out = path + "." + stream.substr(0, 1) + ".bin";
        EXPECT_TRUE(test_support::RunFfmpeg("-i '" + path + "' -map 0:" + stream + " -c copy -f data '" + out + "'"));
        const Bytes bytes = test_support::ReadBytes(out);
        return std::string(bytes.begin(), bytes.end());
    }

    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = folder_.File(name + ".flv");
        test_support::WriteBytes(path, bytes);
        return path;
    }

    // Gives the first type the pin offers. Without such a pin the result is a default-constructed
    // type, so a caller's comparison fails instead of going through a null pointer.
    static CMediaType TypeOf(SplitterBase& splitter, DWORD stream)
    {
        CMediaType type;
        if (SplitterOutputPin* pin = splitter.FindOutputPin(stream))
            pin->GetMediaType(0, &type);
        return type;
    }

    test_support::TemporaryFolder folder_;
};

TEST_F(FlvSplitterTest, H263WithMp3PlaysWhatFfmpegCopiesOut)
{
    const std::string path = MakeFlv("h263-mp3", "-t 3 -c:v flv1 -g 25 -c:a libmp3lame -ar 22050 -b:a 64k");
    SplitterChain chain;
    ASSERT_EQ(S_OK, chain.Build(path, CreateFlvSplitter(nullptr, nullptr)));
    ASSERT_EQ(2u, chain.outputs.size());
    // Streams are numbered by their FLV tag type, so 9 is the picture pin and 8 the sound pin
    // throughout these tests.
    const CMediaType video = TypeOf(*chain.splitter, 9);
    EXPECT_EQ(SubtypeFromCode(MakeFourcc("FLV1")), video.subtype);
    const VIDEOINFOHEADER* info = VideoInfoOf(video);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(320, info->bmiHeader.biWidth);
    EXPECT_EQ(240, info->bmiHeader.biHeight);
    // The MP3 type comes from the first frame header.
    const CMediaType audio = TypeOf(*chain.splitter, 8);
    const WAVEFORMATEX* wave = WaveFormatOf(audio);
    ASSERT_NE(nullptr, wave);
    EXPECT_EQ(WAVE_FORMAT_MPEGLAYER3, wave->wFormatTag);
    EXPECT_EQ(22050u, wave->nSamplesPerSec);
    // 64 kbit/s divided by 8 gives 8000 bytes per second.
    EXPECT_EQ(8000u, wave->nAvgBytesPerSec);
    EXPECT_EQ(1, wave->nChannels);
    EXPECT_NE(0, wave->nBlockAlign);
    LONGLONG duration = 0;
    ASSERT_EQ(S_OK, chain.splitter->GetDuration(&duration));
    // Encoder delay and whole frames keep the length from being exactly 3 s, hence the tolerance
    // of a fifth of a second.
    EXPECT_NEAR(3 * kSecond, duration, kSecond / 5);

    ASSERT_TRUE(chain.RunToEnd());
    const std::string videoBytes = Extract(path, "v:0");
    const std::string audioBytes = Extract(path, "a:0");
    ASSERT_FALSE(videoBytes.empty());
    EXPECT_TRUE(SinkOf(chain, 9).Bytes() == videoBytes);
    EXPECT_TRUE(SinkOf(chain, 8).Bytes() == audioBytes);
    const auto samples = SinkOf(chain, 9).Samples();
    // 3 s at 25 pictures a second make 75 samples. With -g 25 the key frames are samples 0, 25 and
    // 50, which the sync point checks below rely on.
    ASSERT_EQ(75u, samples.size());
    // A picture carries no length of its own in the file, so its stop time is only one unit after
    // its start. The spacing shows in the start times: 40 ms, a whole number of FLV's millisecond
    // ticks.
    EXPECT_EQ(samples[0].start + 1, samples[0].stop);
    EXPECT_EQ(samples[0].start + kSecond / 25, samples[1].start);
    EXPECT_TRUE(samples[0].syncPoint);
    EXPECT_FALSE(samples[1].syncPoint);
    EXPECT_TRUE(samples[25].syncPoint);
}

TEST_F(FlvSplitterTest, PcmTakesItsTypeFromTheTagHeader)
{
    // 22050 Hz is one of the few rates the FLV sound header can express, so the type can be
    // checked exactly. The tone is mono, hence the single channel expected below.
    const std::string path = MakeFlv("h263-pcm", "-t 1 -c:v flv1 -c:a pcm_u8 -ar 22050");
    SplitterChain chain;
    ASSERT_EQ(S_OK, chain.Build(path, CreateFlvSplitter(nullptr, nullptr)));
    const CMediaType audio = TypeOf(*chain.splitter, 8);
    EXPECT_EQ(MEDIASUBTYPE_PCM, audio.subtype);
    const WAVEFORMATEX* wave = WaveFormatOf(audio);
    ASSERT_NE(nullptr, wave);
    EXPECT_EQ(1, wave->wFormatTag);
    EXPECT_EQ(22050u, wave->nSamplesPerSec);
    EXPECT_EQ(8, wave->wBitsPerSample);
    EXPECT_EQ(1, wave->nChannels);
    ASSERT_TRUE(chain.RunToEnd());
    EXPECT_TRUE(SinkOf(chain, 8).Bytes() == Extract(path, "a:0"));
}

TEST_F(FlvSplitterTest, PinsFollowTheFirstTags)
{
    // The high four bits of 0x2E are sound format 2, MP3, but the bytes after it are no MPEG frame
    // header. The cases still expect a sound pin, so a missing frame header must not cost the pin.
    const Bytes mp3Like = {0x2E, 1, 2, 3};
    // aspectX is nonzero only where the display size differs from the coded one. For 19 display
    // columns it is 19 * 16 = 304, while the bitmap keeps the coded width of 320 and the type
    // moves to FORMAT_VideoInfo2 to carry the ratio.
    const struct {
        const char* name;
        std::vector<FlvTag> tags;
        bool audio;
        bool video;
        const GUID* format;
        LONG width;
        LONG height;
        DWORD aspectX;
    } cases[] = {
        {"vp6", {{9, 0, Vp6Key(4, 15, 20, 15, 20)}, {8, 0, mp3Like}}, true, true, &FORMAT_VideoInfo, 320, 240, 0},
        {"vp6 smaller display", {{9, 0, Vp6Key(4, 15, 20, 15, 19)}}, false, true, &FORMAT_VideoInfo2, 320, 240, 304},
        {"vp6 alpha", {{9, 0, Vp6Key(5, 9, 11, 9, 11)}}, false, true, &FORMAT_VideoInfo, 176, 144, 0},
        {"vp6 bad marker",
         {{9, 0, {0x14, 0, 0x00, 0x48, 15, 20, 15, 20}}, {8, 0, mp3Like}},
         true,
         false,
         nullptr,
         0,
         0,
         0},
        // An inter frame first: no video pin, the audio plays.
        {"inter first",
         {{9, 0, {0x24, 0, 0x00, 0x46, 15, 20, 15, 20}}, {8, 0, mp3Like}},
         true,
         false,
         nullptr,
         0,
         0,
         0},
        {"other sound", {{8, 0, {0xA2, 1}}}, false, false, nullptr, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SplitterChain chain;
        const HRESULT hr = chain.Build(Write(c.name, FlvFile(c.tags)), CreateFlvSplitter(nullptr, nullptr));
        // A file that yields neither pin must fail to build. With either pin present the build
        // must succeed, even if the other stream was rejected.
        EXPECT_EQ(c.audio || c.video, SUCCEEDED(hr)) << c.name;
        if (FAILED(hr))
            continue;
        EXPECT_EQ(c.audio, chain.splitter->FindOutputPin(8) != nullptr) << c.name;
        EXPECT_EQ(c.video, chain.splitter->FindOutputPin(9) != nullptr) << c.name;
        if (!c.video)
            continue;
        const CMediaType video = TypeOf(*chain.splitter, 9);
        EXPECT_EQ(*c.format, video.formattype) << c.name;
        EXPECT_EQ(SubtypeFromCode(MakeFourcc("FLV4")), video.subtype) << c.name;
        const BITMAPINFOHEADER* bitmap = BitmapHeaderOf(video);
        ASSERT_NE(nullptr, bitmap) << c.name;
        EXPECT_EQ(c.width, bitmap->biWidth) << c.name;
        EXPECT_EQ(c.height, bitmap->biHeight) << c.name;
        if (c.aspectX) {
            const VIDEOINFOHEADER2* info = VideoInfo2Of(video);
            ASSERT_NE(nullptr, info);
            EXPECT_EQ(c.aspectX, info->dwPictAspectRatioX);
            EXPECT_EQ(240u, info->dwPictAspectRatioY);
        }
        ASSERT_TRUE(chain.RunToEnd()) << c.name;
        // VP6 packets lose the adjustment byte (and the alpha offset) too.
        const std::size_t header = c.tags[0].data[0] == 0x15 ? 5 : 2;
        EXPECT_EQ(c.tags[0].data.size() - header, SinkOf(chain, 9).Bytes().size()) << c.name;
    }
}

TEST_F(FlvSplitterTest, DamagedTagsEndDelivery)
{
    // Ten sound tags of equal size, 19 bytes each in the file, let a damaged byte be placed by
    // arithmetic: tag n starts at 13 + 19 * n, counting from 0.
    std::vector<FlvTag> tags;
    for (std::uint32_t n = 0; n < 10; ++n)
        tags.push_back({8, n * 100, {0x2E, static_cast<BYTE>(n), 7, 7}});
    const Bytes good = FlvFile(tags);
    // The oversized case changes offset 13 + 57 + 1 = 71, the top byte of the fourth tag's size,
    // so 4 becomes 0xFF0004. Cutting 10 bytes leaves 9 of the last tag, less than its 11-byte
    // header, so nine packets remain. Damage in the file header stops the opening itself.
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool opens;
        std::size_t packets;
    } cases[] = {
        {"good", [](Bytes&) {}, true, 10},
        {"not flv", [](Bytes& b) { b[0] = 'G'; }, false, 0},
        {"version", [](Bytes& b) { b[3] = 2; }, false, 0},
        {"data offset outside", [](Bytes& b) { b[5] = 0x7F; }, false, 0},
        // The fourth tag claims 16 MiB: delivery ends there.
        {"oversized tag", [](Bytes& b) { b[13 + 3 * 19 + 1] = 0xFF; }, true, 3},
        {"cut short", [](Bytes& b) { b.resize(b.size() - 10); }, true, 9},
    };
    for (const auto& c : cases) {
        Bytes bytes = good;
        c.damage(bytes);
        SplitterChain chain;
        const HRESULT hr = chain.Build(Write(c.name, bytes), CreateFlvSplitter(nullptr, nullptr));
        EXPECT_EQ(c.opens, SUCCEEDED(hr)) << c.name;
        if (FAILED(hr))
            continue;
        // Damage after the start must look like a normal end of stream: the run still completes,
        // and the packets before the damage are kept.
        ASSERT_TRUE(chain.RunToEnd()) << c.name;
        EXPECT_EQ(c.packets, SinkOf(chain, 8).Samples().size()) << c.name;
    }
}

TEST_F(FlvSplitterTest, SeeksResumeAtKeyFrames)
{
    // Sample times count from the seek target, so a picture before it has a negative start. With a
    // key frame each second, a seek to 2.5 s resumes at 2 s, which is -0.5 s. With a distance of
    // 250 the 100 pictures hold only the first key frame, so a seek to 2 s starts at -2 s.
    const struct {
        int gop;
        REFERENCE_TIME target;
        REFERENCE_TIME firstVideo;
    } cases[] = {
        {25, 2 * kSecond + kSecond / 2, -kSecond / 2},
        // Before any later key frame: back to the data start.
        {250, 2 * kSecond, -2 * kSecond},
    };
    for (const auto& c : cases) {
        const std::string path = MakeFlv("gop" + std::to_string(c.gop),
                                         "-t 4 -c:v flv1 -g " + std::to_string(c.gop) + " -c:a libmp3lame -ar 22050");
        SplitterChain chain;
        ASSERT_EQ(S_OK, chain.Build(path, CreateFlvSplitter(nullptr, nullptr)));
        LONGLONG start = c.target;
        ASSERT_EQ(
            S_OK,
            chain.splitter->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
        ASSERT_TRUE(chain.RunToEnd());
        const auto video = SinkOf(chain, 9).Samples();
        ASSERT_FALSE(video.empty());
        // ffmpeg starts the pictures a little after 0.
        EXPECT_NEAR(c.firstVideo, video.front().start, kSecond / 10) << c.gop;
        EXPECT_TRUE(video.front().syncPoint) << c.gop;
        // The picture lies before the target: it is needed for decoding what follows but is not
        // meant to be shown.
        EXPECT_TRUE(video.front().preroll) << c.gop;
        const auto audio = SinkOf(chain, 8).Samples();
        ASSERT_FALSE(audio.empty());
        // Sound has to start no later than the first picture, or the resumed stretch would open
        // with a gap in it.
        EXPECT_LE(audio.front().start, video.front().start) << c.gop;
    }
}

TEST_F(FlvSplitterTest, MpegAudioHeaders)
{
    const struct {
        std::uint32_t header;
        bool allow25;
        bool valid;
        WORD tag;
        DWORD rate;
        DWORD frameLength;
        DWORD samples;
    } cases[] = {
        {0xFFFB9064, false, true, 0x55, 44100, 417, 1152}, // MPEG-1 layer III 128k, stereo
        {0xFFFB92C4, false, true, 0x55, 44100, 418, 1152}, // the same, padded, mono
        {0xFFF3A0C4, false, true, 0x55, 22050, 313, 576}, // MPEG-2 layer III 96k
        {0xFFE3A0C4, true, true, 0x55, 11025, 626, 576}, // MPEG-2.5
        {0xFFE3A0C4, false, false, 0, 0, 0, 0}, // MPEG-2.5 not allowed
        {0xFFFD9004, false, true, 0x50, 44100, 522, 1152}, // layer II 160k
        {0xFFFF9004, false, true, 0x50, 44100, 312, 384}, // layer I 288k
        {0xFFFBF064, false, false, 0, 0, 0, 0}, // bitrate index 15
        {0xFFFB9C64, false, false, 0, 0, 0, 0}, // sample-rate index 3
        {0xFFFB9066, false, false, 0, 0, 0, 0}, // emphasis 2
        {0xFFFB0064, false, false, 0, 0, 0, 0}, // free format
        {0xFFF99064, false, false, 0, 0, 0, 0}, // reserved layer
        {0xFFEB9064, true, false, 0, 0, 0, 0}, // reserved version
    };
    for (const auto& c : cases) {
        Bytes bytes;
        PutBig(bytes, c.header, 4);
        auto memory = MakeComObject<BytesAsyncReader>(bytes);
        HRESULT hr = E_FAIL;
        ByteReader reader(memory.Get(), &hr, 2048, true);
        ASSERT_EQ(S_OK, hr);
        CMediaType type;
        MpegAudioFrame frame;
        std::ostringstream name;
        name << std::hex << c.header;
        ASSERT_EQ(c.valid, ParseMpegAudioHeader(reader, 4, c.allow25, &type, &frame)) << name.str();
        if (!c.valid)
            continue;
        const WAVEFORMATEX* wave = WaveFormatOf(type);
        ASSERT_NE(nullptr, wave) << name.str();
        EXPECT_EQ(c.tag, wave->wFormatTag) << name.str();
        EXPECT_EQ(c.rate, wave->nSamplesPerSec) << name.str();
        EXPECT_EQ(c.frameLength, wave->nBlockAlign) << name.str();
        EXPECT_EQ(c.samples, frame.samplesPerFrame) << name.str();
        EXPECT_EQ(c.tag == 0x55 ? 18u : 40u, type.FormatLength()) << name.str();
    }
    // The sync is looked for only within the allowed bytes.
    auto shifted = MakeComObject<BytesAsyncReader>(Bytes{0, 0xFF, 0xFB, 0x90, 0x64});
    HRESULT hr = E_FAIL;
    ByteReader reader(shifted.Get(), &hr, 0, true);
    EXPECT_FALSE(ParseMpegAudioHeader(reader, 4, false, nullptr));
    // The failed search may have moved the position, so the second try has to start again from the
    // first byte.
    reader.Seek(0);
    EXPECT_TRUE(ParseMpegAudioHeader(reader, 5, false, nullptr));
}

} // namespace
