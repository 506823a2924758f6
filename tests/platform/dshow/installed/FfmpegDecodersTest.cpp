// The FFmpeg decoders behind the file source and the demultiplexer, over ffmpeg-made
// files: the sound comes out as PCM of the stream's length with the tone at its pitch,
// continuously timed; the pictures come out as YV12 (or NV12, IYUV or RGB32, bottom-up, as the renderer takes them) at
// their times, on the 40 ms grid of the frame rate, the colour change at 5 s on the frame that starts there; the sound
// reaches the disk driver through the DirectSound renderer; the registration lists the decoders by merit; a late
// renderer makes the video decoder skip to the next key frame; key pictures played fast or backwards keep their times
// over the rate; a seek resets both decoders; MPEG audio offers its dual-mono mode; damaged streams decode without a
// sound on standard error.
#include "platform/dshow/installed/FfmpegAudioDecoder.h"
#include "platform/dshow/installed/FfmpegVideoDecoder.h"

#include "AudioTestHelpers.h"
#include "DecodeTestHelpers.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/DeviceEnumerator.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaTypeRows.h"
#include "platform/dshow/installed/CodecMediaTypes.h"
#include "platform/dshow/installed/DirectSoundRenderer.h"
#include "platform/dshow/installed/FfmpegDemultiplexer.h"
#include "platform/dshow/installed/GraphLayer.h"
#include "platform/dshow/installed/PcmFormat.h"
#include "platform/dshow/installed/PlanarPicture.h"
#include "platform/dshow/installed/VideoRenderer.h"
#include "platform/dshow/installed/Vmr9Renderer.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace decoders_suite {
namespace {

using decode_test::Branch;
using decode_test::DecodeGraph;
using demux_test::RecordedSample;
using test_support::RunFfmpeg;

constexpr REFERENCE_TIME kSecond = 10000000;

// Red pictures that turn blue at 5 s, and a 1 kHz tone, both 6 s long.
const std::string kFilm = "-f lavfi -i color=c=red:size=320x240:rate=25:duration=6 "
                          "-f lavfi -i sine=frequency=1000:duration=6 ";
const std::string kTurnsBlue = "drawbox=c=blue:t=fill:enable='gte(t,5)'";
const std::string kTone = "-f lavfi -i sine=frequency=1000:duration=2 ";

const std::map<std::string, std::string> kRecipes = {
    {"sound.mp3", kTone + "-c:a libmp3lame -b:a 128k "},
    {"vbr.mp3", kTone + "-c:a libmp3lame -q:a 4 "},
    {"sound.m4a", kTone + "-c:a aac "},
    {"sound.flac", kTone + "-c:a flac "},
    {"sound.ogg", kTone + "-c:a libvorbis "},
    {"sound.wma", kTone + "-c:a wmav2 "},
    {"sound.wav", kTone + "-c:a pcm_s16le "},
    {"sound.ac3", kTone + "-c:a ac3 "},
    {"sound.dts", kTone + "-ar 48000 -c:a dca -strict -2 "},
    {"adpcm.wav", kTone + "-c:a adpcm_ms "},
    {"film.mp4", kFilm + "-vf \"" + kTurnsBlue + "\" -c:v libx264 -g 50 -pix_fmt yuv420p -c:a aac "},
    // 2 s with a key frame every 0.2 s and B-frames between.
    {"keyed.mp4",
     "-f lavfi -i testsrc=size=64x48:rate=25:duration=2 -c:v libx264 -g 5 -keyint_min 5 -sc_threshold 0 "
     "-pix_fmt yuv420p "},
    {"film.mkv", kFilm + "-vf \"" + kTurnsBlue + ",setsar=12/11\" -c:v mpeg4 -c:a libmp3lame "},
    {"film.avi", kFilm + "-vf \"" + kTurnsBlue + "\" -c:v mpeg4 -c:a libmp3lame "},
    {"program.mpg", kFilm + "-vf \"" + kTurnsBlue + "\" -c:v mpeg2video -c:a mp2 -f vob "},
    {"system.mpg", kFilm + "-vf \"" + kTurnsBlue + "\" -c:v mpeg1video -c:a mp2 -f mpeg "},
    {"film.flv", kFilm + "-vf \"" + kTurnsBlue + "\" -c:v flv -c:a libmp3lame -ar 44100 "},
    {"film.wmv", kFilm + "-vf \"" + kTurnsBlue + "\" -c:v wmv2 -c:a wmav2 "},
    {"mjpeg.avi", kFilm + "-vf \"" + kTurnsBlue + "\" -c:v mjpeg -c:a pcm_s16le "},
    // Blue above, red below.
    {"halves.avi",
     "-f lavfi -i color=c=red:size=320x240:rate=25:duration=1 "
     "-vf drawbox=c=blue:t=fill:h=120 -c:v mpeg4 "},
    // MPEG audio, 1 kHz on the left and silence on the right (marked dual channel below).
    {"dual.mp2",
     "-f lavfi -i sine=frequency=1000:duration=2 -f lavfi -i anullsrc=r=44100:cl=mono -t 2 "
     "-filter_complex \"[0:a][1:a]join=inputs=2:channel_layout=stereo\" -c:a mp2 "},
};

// The frequency of a tone on the first channel: its periods between the first and the
// last rising crossing, each crossing counted when the wave climbs from well below zero
// to well above it (a lossy codec's noise around zero counts once).
double ToneFrequency(const std::vector<std::int16_t>& samples, WORD channels, DWORD rate)
{
    constexpr int kMargin = 1000;
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t crossings = 0;
    bool low = false;
    for (std::size_t frame = 0; frame < samples.size() / channels; ++frame) {
        const int value = samples[frame * channels];
        if (value < -kMargin) {
            low = true;
        } else if (low && value > kMargin) {
            low = false;
            if (crossings++ == 0)
                first = frame;
            last = frame;
        }
    }
    return crossings < 2 ? 0 : static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

std::vector<BYTE> AllBytes(const std::vector<RecordedSample>& samples)
{
    std::vector<BYTE> bytes;
    for (const RecordedSample& sample : samples)
        bytes.insert(bytes.end(), sample.bytes.begin(), sample.bytes.end());
    return bytes;
}

// Whether the YV12 picture's middle is more red than blue (V above U).
bool MiddleIsRed(const std::string& picture, int width, int height)
{
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    const std::size_t chroma = luma / 4;
    const std::size_t at = static_cast<std::size_t>(height / 4) * (width / 2) + width / 4;
    const auto v = static_cast<unsigned char>(picture[luma + at]);
    const auto u = static_cast<unsigned char>(picture[luma + chroma + at]);
    return v > u;
}

const RecordedSample* FrameAt(const std::vector<RecordedSample>& frames, REFERENCE_TIME time)
{
    for (const RecordedSample& frame : frames) {
        if (frame.timed && frame.start <= time && time < frame.stop)
            return &frame;
    }
    return nullptr;
}

class FfmpegDecodersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(WriteMediaTypeRows(), ERROR_SUCCESS); }
    void TearDown() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }

    std::wstring Fixture(const std::string& name)
    {
        const std::string path = fixtures_.File(name);
        if (!std::filesystem::exists(path)) {
            EXPECT_TRUE(RunFfmpeg(kRecipes.at(name) + "'" + path + "'")) << name;
            if (name == "dual.mp2")
                MarkDualChannel(path);
        }
        return Utf8ToWide(path);
    }

    // The pictures of halves.avi as the video decoder delivers them in its output type at
    // the position (the type in *type), to a recorder.
    std::vector<RecordedSample> DecodeHalvesAs(int position, CMediaType* type)
    {
        DecodeGraph graph;
        EXPECT_EQ(graph.Build(Fixture("halves.avi")), S_OK);
        Branch* picture = graph.Find(MEDIATYPE_Video);
        if (picture == nullptr) {
            ADD_FAILURE() << "halves.avi has no video";
            return {};
        }
        ComPtr<IPin> decoderOut = decode_test::PinOf(picture->decoder.Get(), PINDIR_OUTPUT);
        ComPtr<IPin> recorderIn = decode_test::PinOf(picture->recorder.Get(), PINDIR_INPUT);
        EXPECT_EQ(graph.graph->Disconnect(decoderOut.Get()), S_OK);
        EXPECT_EQ(graph.graph->Disconnect(recorderIn.Get()), S_OK);
        EXPECT_EQ(static_cast<FfmpegVideoDecoder*>(picture->decoder.Get())->GetMediaType(position, type), S_OK);
        EXPECT_EQ(graph.graph->ConnectDirect(decoderOut.Get(), recorderIn.Get(), type), S_OK);
        EXPECT_TRUE(graph.RunToEnd());
        return picture->recorder->Samples();
    }

    // Rewrites the channel mode of every MPEG-1 layer II frame from stereo to dual
    // channel: the two modes code the samples alike.
    static void MarkDualChannel(const std::string& path)
    {
        static constexpr int kKilobits[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
        static constexpr int kRates[] = {44100, 48000, 32000, 0};
        std::vector<unsigned char> bytes = test_support::ReadBytes(path);
        std::size_t at = 0;
        std::size_t frames = 0;
        while (at + 4 <= bytes.size() && bytes[at] == 0xFF && (bytes[at + 1] & 0xFE) == 0xFC) {
            const int bitrate = kKilobits[bytes[at + 2] >> 4] * 1000;
            const int rate = kRates[(bytes[at + 2] >> 2) & 3];
            const int padding = (bytes[at + 2] >> 1) & 1;
            ASSERT_TRUE(bitrate > 0 && rate > 0);
            bytes[at + 3] = static_cast<unsigned char>((bytes[at + 3] & 0x3F) | 0x80);
            at += static_cast<std::size_t>(144 * bitrate / rate + padding);
            ++frames;
        }
        ASSERT_GT(frames, 50u);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    test_support::TemporaryFolder fixtures_{"lumaro-decode"};
    test_support::TemporaryFolder output_;
    folder_test::IsolatedFolders folders_;
};

TEST_F(FfmpegDecodersTest, EveryFixtureDecodesToTimedSoundAndPictures)
{
    struct Case {
        const char* file;
        double seconds;
        bool video;
    };
    const Case cases[] = {
        {"sound.mp3", 2, false}, {"vbr.mp3", 2, false},   {"sound.m4a", 2, false}, {"sound.flac", 2, false},
        {"sound.ogg", 2, false}, {"sound.wma", 2, false}, {"sound.wav", 2, false}, {"sound.ac3", 2, false},
        {"film.mp4", 6, true},   {"film.mkv", 6, true},   {"film.avi", 6, true},   {"program.mpg", 6, true},
        {"film.flv", 6, true},   {"film.wmv", 6, true},   {"system.mpg", 6, true}, {"sound.dts", 2, false},
        {"adpcm.wav", 2, false}, {"mjpeg.avi", 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DecodeGraph graph;
        ASSERT_EQ(graph.Build(Fixture(c.file)), S_OK);
        ASSERT_TRUE(graph.RunToEnd());

        const Branch* sound = graph.Find(MEDIATYPE_Audio);
        ASSERT_NE(sound, nullptr);
        const std::optional<PcmLayout> layout = PcmLayoutOf(sound->recorder->Type());
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->bitsPerSample, 16);
        const std::vector<RecordedSample> samples = sound->recorder->Samples();
        ASSERT_FALSE(samples.empty());
        const auto pcm = audio_test::Samples16(AllBytes(samples));
        const double played = static_cast<double>(pcm.size() / layout->channels) / layout->samplesPerSec;
        EXPECT_NEAR(played, c.seconds, 0.1);
        EXPECT_NEAR(ToneFrequency(pcm, layout->channels, layout->samplesPerSec), 1000, 10);
        EXPECT_NEAR(static_cast<double>(samples.front().start), 0, 0.1 * kSecond);
        for (std::size_t i = 1; i < samples.size(); ++i)
            ASSERT_NEAR(static_cast<double>(samples[i].start), static_cast<double>(samples[i - 1].stop), 10000) << i;

        const Branch* picture = graph.Find(MEDIATYPE_Video);
        ASSERT_EQ(picture != nullptr, c.video);
        if (!picture)
            continue;
        const CMediaType type = picture->recorder->Type();
        EXPECT_EQ(type.subtype, MEDIASUBTYPE_YV12);
        const BITMAPINFOHEADER* header = BitmapHeaderOf(type);
        ASSERT_NE(header, nullptr);
        ASSERT_EQ(header->biWidth, 320);
        ASSERT_EQ(header->biHeight, 240);
        const std::vector<RecordedSample> frames = picture->recorder->Samples();
        EXPECT_NEAR(static_cast<double>(frames.size()), 150, 3);
        for (std::size_t i = 1; i < frames.size(); ++i) {
            // On the 40 ms grid, in order (an AVI may skip a repeated picture).
            const REFERENCE_TIME offset = frames[i].start - frames[0].start;
            ASSERT_GT(frames[i].start, frames[i - 1].start) << i;
            ASSERT_NEAR(static_cast<double>(offset - (offset + kSecond / 50) / (kSecond / 25) * (kSecond / 25)), 0,
                        10000)
                << i;
        }
        const RecordedSample* before = FrameAt(frames, 4 * kSecond + 8 * kSecond / 10);
        const RecordedSample* after = FrameAt(frames, 5 * kSecond + 2 * kSecond / 10);
        ASSERT_TRUE(before && after);
        ASSERT_EQ(before->bytes.size(), header->biSizeImage);
        EXPECT_TRUE(MiddleIsRed(before->bytes, 320, 240));
        EXPECT_FALSE(MiddleIsRed(after->bytes, 320, 240));
    }
}

// Sound asked for at another rate than the stream's keeps its whole length: what the
// resampler holds back comes out at the end of the stream, timed on.
TEST_F(FfmpegDecodersTest, ResampledSoundKeepsItsWholeLength)
{
    for (const DWORD rate : {22050u, 48000u}) {
        SCOPED_TRACE(rate);
        DecodeGraph graph;
        ASSERT_EQ(graph.Build(Fixture("sound.flac")), S_OK);
        const Branch* sound = graph.Find(MEDIATYPE_Audio);
        ASSERT_NE(sound, nullptr);
        ComPtr<IPin> out = decode_test::PinOf(sound->decoder.Get(), PINDIR_OUTPUT);
        ComPtr<IPin> in = decode_test::PinOf(sound->recorder.Get(), PINDIR_INPUT);
        ASSERT_EQ(graph.graph->Disconnect(out.Get()), S_OK);
        ASSERT_EQ(graph.graph->Disconnect(in.Get()), S_OK);
        const CMediaType resampled = audio_test::PcmType(false, 16, 1, rate);
        ASSERT_EQ(graph.graph->ConnectDirect(out.Get(), in.Get(), &resampled), S_OK);
        ASSERT_TRUE(graph.RunToEnd());

        const std::vector<RecordedSample> samples = sound->recorder->Samples();
        ASSERT_FALSE(samples.empty());
        EXPECT_NEAR(static_cast<double>(AllBytes(samples).size() / 2), 2.0 * rate, 1.0);
        for (std::size_t i = 1; i < samples.size(); ++i)
            ASSERT_NEAR(static_cast<double>(samples[i].start), static_cast<double>(samples[i - 1].stop), 10000) << i;
        EXPECT_NEAR(static_cast<double>(samples.back().stop), 2.0 * kSecond, 10000);
    }
}

TEST_F(FfmpegDecodersTest, TheOutputKeepsThePictureAspectOfTheInput)
{
    DecodeGraph graph;
    ASSERT_EQ(graph.Build(Fixture("film.mkv")), S_OK);
    const Branch* picture = graph.Find(MEDIATYPE_Video);
    ASSERT_NE(picture, nullptr);
    const CMediaType type = picture->recorder->Type();
    const VIDEOINFOHEADER2* header = VideoInfo2Of(type);
    ASSERT_NE(header, nullptr);
    // 320 x 12/11 : 240 reduced.
    EXPECT_EQ(header->dwPictAspectRatioX, 16u);
    EXPECT_EQ(header->dwPictAspectRatioY, 11u);
    EXPECT_EQ(header->bmiHeader.biWidth, 320);
}

// The planar pictures are offered first and RGB32 last: the VMR-9 takes the first,
// display method 0's Video Renderer, which takes nothing but RGB32, still connects.
TEST_F(FfmpegDecodersTest, PlanarPicturesComeFirstAndRgb32StillConnects)
{
    DecodeGraph graph;
    ASSERT_EQ(graph.Build(Fixture("halves.avi")), S_OK);
    Branch* picture = graph.Find(MEDIATYPE_Video);
    ASSERT_NE(picture, nullptr);
    auto* decoder = static_cast<FfmpegVideoDecoder*>(picture->decoder.Get());
    const GUID order[] = {MEDIASUBTYPE_YV12, MEDIASUBTYPE_NV12, MEDIASUBTYPE_IYUV, MEDIASUBTYPE_RGB32};
    for (int i = 0; i < 4; ++i) {
        CMediaType offered;
        ASSERT_EQ(decoder->GetMediaType(i, &offered), S_OK);
        EXPECT_EQ(offered.subtype, order[i]) << i;
    }
    CMediaType none;
    EXPECT_EQ(decoder->GetMediaType(4, &none), VFW_S_NO_MORE_ITEMS);

    ComPtr<IPin> decoderOut = decode_test::PinOf(picture->decoder.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> recorderIn = decode_test::PinOf(picture->recorder.Get(), PINDIR_INPUT);
    ASSERT_EQ(graph.graph->Disconnect(decoderOut.Get()), S_OK);
    ASSERT_EQ(graph.graph->Disconnect(recorderIn.Get()), S_OK);
    const std::pair<ComPtr<IBaseFilter>, GUID> renderers[] = {{MakeComObject<Vmr9Renderer>(), MEDIASUBTYPE_YV12},
                                                              {MakeComObject<VideoRenderer>(), MEDIASUBTYPE_RGB32}};
    for (const auto& [renderer, subtype] : renderers) {
        ASSERT_EQ(graph.graph->AddFilter(renderer.Get(), L"Renderer"), S_OK);
        ComPtr<IPin> rendererIn = decode_test::PinOf(renderer.Get(), PINDIR_INPUT);
        ASSERT_EQ(graph.graph->ConnectDirect(decoderOut.Get(), rendererIn.Get(), nullptr), S_OK);
        AM_MEDIA_TYPE connected{};
        ASSERT_EQ(rendererIn->ConnectionMediaType(&connected), S_OK);
        EXPECT_EQ(connected.subtype, subtype);
        FreeMediaType(connected);
        ASSERT_EQ(graph.graph->Disconnect(decoderOut.Get()), S_OK);
        ASSERT_EQ(graph.graph->Disconnect(rendererIn.Get()), S_OK);
        ASSERT_EQ(graph.graph->RemoveFilter(renderer.Get()), S_OK);
    }
}

// NV12 and IYUV carry the picture in their own layouts: blue above (U over V), red
// below (V over U).
TEST_F(FfmpegDecodersTest, EveryPlanarLayoutCarriesThePicture)
{
    for (const int position : {1, 2}) {
        CMediaType planar;
        const std::vector<RecordedSample> frames = DecodeHalvesAs(position, &planar);
        PlanarFormat format{};
        ASSERT_TRUE(PlanarFormatOf(planar.subtype, &format));
        const PlanarLayout layout = PlanarPictureLayoutOf(format, 320, 240);
        ASSERT_FALSE(frames.empty());
        const std::string& first = frames.front().bytes;
        ASSERT_EQ(first.size(), layout.bytes);
        const auto chroma = [&](size_t offset, size_t row) {
            const size_t column = format == PlanarFormat::Nv12 ? 80 * 2 : 80;
            return static_cast<unsigned char>(first[offset + row * layout.chromaPitch + column]);
        };
        const size_t v = format == PlanarFormat::Nv12 ? layout.uOffset + 1 : layout.vOffset;
        EXPECT_GT(chroma(layout.uOffset, 10), chroma(v, 10) + 100) << position;
        EXPECT_GT(chroma(v, 110), chroma(layout.uOffset, 110) + 100) << position;
    }
}

TEST_F(FfmpegDecodersTest, Rgb32ComesOutBottomUp)
{
    CMediaType rgb;
    const std::vector<RecordedSample> frames = DecodeHalvesAs(3, &rgb);
    EXPECT_EQ(rgb.subtype, MEDIASUBTYPE_RGB32);
    ASSERT_FALSE(frames.empty());
    const std::string& first = frames.front().bytes;
    ASSERT_EQ(first.size(), 320u * 240u * 4u);
    // B, G, R, X: the first row in memory is the bottom of the picture.
    const auto pixel = [&](int row) {
        return reinterpret_cast<const unsigned char*>(first.data()) + row * 320 * 4 + 160 * 4;
    };
    EXPECT_GT(pixel(10)[2], 200);
    EXPECT_LT(pixel(10)[0], 50);
    EXPECT_GT(pixel(230)[0], 200);
    EXPECT_LT(pixel(230)[2], 50);
}

TEST_F(FfmpegDecodersTest, SoundReachesTheDiskDriverAtItsLengthAndPitch)
{
    constexpr DWORD kDeviceRate = 48000;
    for (const char* file : {"sound.mp3", "sound.m4a", "sound.flac", "sound.ogg", "sound.ac3", "sound.wav"}) {
        SCOPED_TRACE(file);
        const std::string disk = output_.File(std::string(file) + ".raw");
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
        {
            DecodeGraph graph;
            ASSERT_EQ(graph.Build(Fixture(file), true), S_OK);
            ASSERT_EQ(graph.graph->Run(), S_OK);
            LONG code = 0;
            EXPECT_EQ(graph.graph->WaitForCompletion(30000, &code), S_OK);
            EXPECT_EQ(code, EC_COMPLETE);
            EXPECT_EQ(graph.graph->Stop(), S_OK);
        }
        const audio_test::PlayedSound played =
            audio_test::MeasureDiskSound(audio_test::DiskFloats(test_support::ReadBytes(disk)), kDeviceRate);
        // Within one of the device's 1024-frame buffers, give or take a codec frame.
        EXPECT_NEAR(static_cast<double>(played.frames), 2.0 * kDeviceRate, 2048);
        EXPECT_NEAR(played.frequency, 1000, 10);
    }
}

// Lists the classes that EnumMatchingFilters finds for an input pin of the type.
std::vector<CLSID> MatchingFilters(IFilterMapper2* mapper, const GUID& major, const GUID& subtype)
{
    const GUID pinType[] = {major, subtype};
    ComPtr<IEnumMoniker> monikers;
    std::vector<CLSID> found;
    EXPECT_EQ(mapper->EnumMatchingFilters(monikers.GetAddressOf(), 0, TRUE, MERIT_DO_NOT_USE + 1, TRUE, 1, pinType,
                                          nullptr, nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr),
              S_OK);
    ComPtr<IMoniker> moniker;
    while (monikers && monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(
            moniker->BindToObject(nullptr, nullptr, IBaseFilter::Iid, reinterpret_cast<void**>(filter.GetAddressOf())),
            S_OK);
        CLSID clsid{};
        if (filter)
            filter->GetClassID(&clsid);
        found.push_back(clsid);
    }
    return found;
}

TEST_F(FfmpegDecodersTest, TheMapperListsDecodersDemultiplexerAndRendererByMerit)
{
    ASSERT_EQ(RegisterGraphLayer(), S_OK);
    ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    ComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(graph.As(&mapper), S_OK);
    const CLSID acmWrapper = MakeGuid("6A08CF80-0E18-11CF-A24D-0020AFD79767");
    EXPECT_EQ(MatchingFilters(mapper.Get(), MEDIATYPE_Audio, SubtypeFromCode(WAVE_FORMAT_MPEGLAYER3)),
              std::vector<CLSID>{FfmpegAudioDecoder::Clsid});
    EXPECT_EQ(MatchingFilters(mapper.Get(), MEDIATYPE_Video, MEDIASUBTYPE_AVC1),
              std::vector<CLSID>{FfmpegVideoDecoder::Clsid});
    EXPECT_EQ(MatchingFilters(mapper.Get(), MEDIATYPE_Video, MEDIASUBTYPE_H264),
              std::vector<CLSID>{FfmpegVideoDecoder::Clsid});
    EXPECT_EQ(MatchingFilters(mapper.Get(), MEDIATYPE_Audio, MEDIASUBTYPE_PCM),
              (std::vector<CLSID>{DirectSoundRenderer::Clsid, acmWrapper}));
    EXPECT_EQ(MatchingFilters(mapper.Get(), MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM),
              std::vector<CLSID>{FfmpegDemultiplexer::Clsid});
}

TEST_F(FfmpegDecodersTest, ALateRendererMakesTheDecoderSkipToTheNextKeyFrame)
{
    DecodeGraph graph;
    ASSERT_EQ(graph.Build(Fixture("film.mp4")), S_OK);
    Branch* picture = graph.Find(MEDIATYPE_Video);
    ASSERT_NE(picture, nullptr);
    ComPtr<IQualityControl> quality;
    ASSERT_EQ(decode_test::PinOf(picture->decoder.Get(), PINDIR_OUTPUT).As(&quality), S_OK);
    // Told by the renderer, on the streaming thread, when the picture at 1 s arrives (as a
    // real renderer reports lateness): the decoder drops what it has not decoded yet.
    bool told = false;
    picture->recorder->SetReceiveHook([&](REFERENCE_TIME start) {
        if (!told && start >= kSecond) {
            Quality late{Famine, 1000, 2 * kSecond, start};
            EXPECT_EQ(quality->Notify(picture->decoder.Get(), late), S_OK);
            told = true;
        }
    });
    ASSERT_EQ(graph.graph->Run(), S_OK);
    ASSERT_TRUE(picture->recorder->WaitFor([](const auto&, bool ended) { return ended; }));
    graph.graph->Stop();
    EXPECT_TRUE(told);
    const std::vector<RecordedSample> frames = picture->recorder->Samples();
    // The pictures run on to a gap, and after it start again at the key frame at 2 s
    // (one every 50 pictures) and run to the end.
    std::size_t gap = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].start - frames[i - 1].stop > kSecond / 100) {
            EXPECT_EQ(gap, 0u) << "a second gap at " << frames[i].start;
            gap = i;
        }
    }
    ASSERT_GT(gap, 0u);
    EXPECT_LT(frames[gap - 1].start, 2 * kSecond);
    EXPECT_EQ(frames[gap].start % (2 * kSecond), 0);
    EXPECT_TRUE(frames[gap].discontinuity);
    EXPECT_NEAR(static_cast<double>(frames.back().start), 6.0 * kSecond - kSecond / 25, kSecond / 100);
}

TEST_F(FfmpegDecodersTest, ASeekResetsTheDecoders)
{
    DecodeGraph graph;
    ASSERT_EQ(graph.Build(Fixture("film.mp4")), S_OK);
    ASSERT_TRUE(graph.RunToEnd());
    ASSERT_EQ(graph.graph->Run(), S_OK);
    for (const Branch& branch : graph.branches) {
        ComPtr<IMediaSeeking> seeking;
        ASSERT_EQ(branch.demuxPin.As(&seeking), S_OK);
        LONGLONG position = 3 * kSecond;
        ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
                  S_OK);
    }
    for (const Branch& branch : graph.branches) {
        const auto afterSeek = [](const RecordedSample& sample) { return sample.segmentStart == 3 * kSecond; };
        ASSERT_TRUE(branch.recorder->WaitFor([&](const auto& samples, bool ended) {
            return ended && std::any_of(samples.begin(), samples.end(), afterSeek);
        }));
        const std::vector<RecordedSample> samples = branch.recorder->Samples();
        const auto first = std::find_if(samples.begin(), samples.end(), afterSeek);
        EXPECT_TRUE(first->discontinuity);
        // Nothing from before the seek survives the flush in the decoder, and the pictures
        // decoded from the key frame before the position are not shown.
        EXPECT_NEAR(static_cast<double>(first->segmentStart + first->start), 3.0 * kSecond, 0.1 * kSecond);
        const std::vector<RecordedSample> after(first, samples.end());
        for (std::size_t i = 1; i < after.size(); ++i)
            ASSERT_GE(after[i].start, after[i - 1].start);
    }
    graph.graph->Stop();
}

TEST_F(FfmpegDecodersTest, KeyPicturesComeOutAtTheirScaledTimesFastAndBackwards)
{
    DecodeGraph graph;
    ASSERT_EQ(graph.Build(Fixture("keyed.mp4")), S_OK);
    Branch* picture = graph.Find(MEDIATYPE_Video);
    ASSERT_NE(picture, nullptr);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(picture->demuxPin.As(&seeking), S_OK);
    const struct {
        double rate;
        REFERENCE_TIME from;
        // The first picture's start and the distance between two; each lasts a frame over the rate.
        REFERENCE_TIME first;
        REFERENCE_TIME step;
        std::size_t count;
    } cases[] = {{8, 0, 0, 250000, 10}, {-4, 19 * kSecond / 10, 250000, 500000, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_EQ(seeking->SetRate(c.rate), S_OK);
        LONGLONG from = c.from;
        ASSERT_EQ(seeking->SetPositions(&from, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
                  S_OK);
        picture->recorder->Clear();
        ASSERT_TRUE(graph.RunToEnd());
        const std::vector<RecordedSample> frames = picture->recorder->Samples();
        ASSERT_EQ(frames.size(), c.count);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].start, c.first + static_cast<REFERENCE_TIME>(i) * c.step) << i;
            EXPECT_EQ(frames[i].stop - frames[i].start, static_cast<REFERENCE_TIME>(kSecond / 25 / std::abs(c.rate)))
                << i;
        }
    }
}

TEST_F(FfmpegDecodersTest, MpegAudioOffersTheDualMonoMode)
{
    DecodeGraph graph;
    ASSERT_EQ(graph.Build(Fixture("dual.mp2")), S_OK);
    Branch* sound = graph.Find(MEDIATYPE_Audio);
    ASSERT_NE(sound, nullptr);
    ComPtr<IMpegAudioDecoder> control;
    ASSERT_EQ(sound->decoder.As(&control), S_OK);
    ULONG mode = 99;
    EXPECT_EQ(control->get_DualMode(&mode), S_OK);
    EXPECT_EQ(mode, static_cast<ULONG>(AM_MPEG_AUDIO_DUAL_MERGE));
    EXPECT_EQ(control->put_DualMode(3), E_INVALIDARG);
    ASSERT_EQ(control->put_DualMode(AM_MPEG_AUDIO_DUAL_RIGHT), S_OK);
    ASSERT_TRUE(graph.RunToEnd());
    const auto right = audio_test::Samples16(AllBytes(sound->recorder->Samples()));
    ASSERT_FALSE(right.empty());
    const auto loudest = [](const std::vector<std::int16_t>& pcm, std::size_t channel) {
        int peak = 0;
        for (std::size_t i = channel; i < pcm.size(); i += 2)
            peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
        return peak;
    };
    // The right channel is silent, and now both are.
    EXPECT_LT(loudest(right, 0), 100);
    EXPECT_LT(loudest(right, 1), 100);

    DecodeGraph left;
    ASSERT_EQ(left.Build(Fixture("dual.mp2")), S_OK);
    ASSERT_EQ(left.Find(MEDIATYPE_Audio)->decoder.As(&control), S_OK);
    ASSERT_EQ(control->put_DualMode(AM_MPEG_AUDIO_DUAL_LEFT), S_OK);
    ASSERT_TRUE(left.RunToEnd());
    const auto both = audio_test::Samples16(AllBytes(left.Find(MEDIATYPE_Audio)->recorder->Samples()));
    EXPECT_GT(loudest(both, 0), 1000);
    EXPECT_GT(loudest(both, 1), 1000);

    // Other audio answers no MPEG controls.
    DecodeGraph aac;
    ASSERT_EQ(aac.Build(Fixture("sound.m4a")), S_OK);
    EXPECT_EQ(aac.Find(MEDIATYPE_Audio)->decoder.As(&control), E_NOINTERFACE);
}

TEST_F(FfmpegDecodersTest, DamagedStreamsDecodeCleanlyAndQuietly)
{
    std::mt19937 random(79);
    for (const char* file : {"film.mp4", "program.mpg", "film.avi", "sound.mp3", "sound.m4a"}) {
        SCOPED_TRACE(file);
        // Random bytes over most of the middle: the headers stay, the coded data is noise.
        const std::string path = WideToUtf8(Fixture(file));
        std::vector<unsigned char> bytes = test_support::ReadBytes(path);
        for (std::size_t at = bytes.size() / 8; at < bytes.size() / 2; at += 7)
            bytes[at] = static_cast<unsigned char>(random());
        const std::string damaged = output_.File(std::string("damaged-") + file);
        std::ofstream(damaged, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        test_support::StderrCapture stderrCapture;
        DecodeGraph graph;
        if (graph.Build(Utf8ToWide(damaged)) == S_OK) {
            EXPECT_TRUE(graph.RunToEnd(std::chrono::seconds(30)));
        }
        EXPECT_EQ(stderrCapture.Take(), "");
    }
}

} // namespace
} // namespace decoders_suite
