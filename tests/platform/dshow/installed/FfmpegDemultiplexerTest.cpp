/*
 * Makes small media files with ffmpeg, plays them through a filter graph with recorders behind the
 * demultiplexer's outputs, and compares what arrives with values worked out from the ffmpeg
 * recipes. The usual path is Fixture() for the file, DemuxGraph::Build to open and connect it,
 * then RunToEnd, after which the recorders hold the samples. Outputs, recorders and
 * IAMStreamSelect entries share one index, so a pin's type, samples and selection flags can be
 * checked against each other. A recorder keeps its samples between runs, so tests that play a
 * graph again call Clear() first. The expected counts and times follow from the recipes' lengths
 * and frame rates, so a change to a recipe usually changes the numbers in the tests.
 */
#include "platform/dshow/installed/FfmpegDemultiplexer.h"

#include "platform/com/Bstr.h"
#include "platform/com/TaskMem.h"
#include "platform/com/Variant.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/DeviceEnumerator.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaTypeRows.h"
#include "platform/dshow/installed/CodecMediaTypes.h"
#include "platform/dshow/installed/DemuxTestHelpers.h"
#include "platform/dshow/installed/GraphLayer.h"
#include "platform/dshow/installed/WaveParser.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/mediafile/MediaLog.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using demux_test::DemuxGraph;
using demux_test::RecordedSample;
using test_support::RunFfmpeg;

// Reference times count units of 100 ns, so one picture at 25 a second lasts 10000000 / 25 =
// 400000 units, the figure used in the tests below.
constexpr REFERENCE_TIME kSecond = 10000000;

// Two seconds at 25 pictures a second give the 50 pictures that the tests count. The trailing
// space matters, as the recipes are joined from these pieces without a separator.
const std::string kPicture = "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 ";
const std::string kSine = "-f lavfi -i sine=frequency=1000:duration=2 ";
const std::string kSmallPicture = "-f lavfi -i testsrc=size=64x48:rate=25:duration=2 ";

// The reference to an array of five characters accepts exactly four letters and the terminator, so
// a code of another length does not compile.
GUID Fourcc(const char (&code)[5])
{
    return SubtypeFromCode(MakeFourcc(code));
}

// Audio subtypes are formed like the FOURCC ones, with the wave format tag as the code: 0x55 gives
// the subtype expected for the MP3 streams.
GUID WaveTag(DWORD tag)
{
    return SubtypeFromCode(tag);
}

// How ffmpeg makes each fixture, after its inputs.
const std::map<std::string, std::string> kRecipes = {
    {"sound.mp3", kSine + "-c:a libmp3lame -b:a 128k "},
    {"sound.m4a", kSine + "-c:a aac "},
    {"sound.flac", kSine + "-c:a flac "},
    {"sound.ac3", kSine + "-c:a ac3 "},
    {"film.mp4", kPicture + kSine + "-c:v libx264 -bf 0 -pix_fmt yuv420p -c:a aac -shortest "},
    {"film.mkv",
     kPicture + kSine
         + "-f lavfi -i sine=frequency=500:duration=2 -i SUBTITLES "
           "-map 0:v -map 1:a -map 2:a -map 3:s -vf setsar=12/11 -c:v mpeg4 -c:a:0 libmp3lame -c:a:1 ac3 "
           "-c:s srt -metadata:s:a:0 language=eng -metadata:s:a:0 title=Commentary "
           "-metadata:s:a:1 language=ger "},
    {"film.avi", kPicture + kSine + "-c:v mpeg4 -c:a libmp3lame "},
    {"program.mpg", kPicture + kSine + "-c:v mpeg2video -c:a mp2 -f vob "},
    {"film.flv", kPicture + kSine + "-c:v flv -c:a libmp3lame -ar 44100 "},
    // A key frame every fifth picture, B-frames between (decoding order differs).
    {"keyed.mp4", kSmallPicture + kSine + "-c:v libx264 -g 5 -keyint_min 5 -sc_threshold 0 -pix_fmt yuv420p -c:a aac "},
    {"keyed.mkv",
     kSmallPicture + kSine + "-c:v libx264 -g 5 -keyint_min 5 -sc_threshold 0 -pix_fmt yuv420p -c:a libvorbis "},
    // Written as a live stream: no length.
    {"live.mkv", kSmallPicture + "-c:v libx264 -pix_fmt yuv420p -live 1 "},
    {"long.mp3", "-f lavfi -i sine=frequency=1000:duration=40 -c:a libmp3lame "},
    {"long.mp4",
     "-f lavfi -i testsrc=size=160x120:rate=25:duration=40 -f lavfi -i sine=duration=40 -c:v libx264 "
     "-g 250 -pix_fmt yuv420p -c:a aac "},
};

// GoogleTest makes a new object of this class for each test, so no test sees another's files or
// settings, and a fixture used by two tests is encoded twice.
class FfmpegDemultiplexerTest : public ::testing::Test {
protected:
    // A failed assertion here ends the test before its body runs, so no body starts without the
    // rows.
    void SetUp() override { ASSERT_EQ(WriteMediaTypeRows(), ERROR_SUCCESS); }

    // The fixture, made when a test first asks for it.
    std::wstring Fixture(const std::string& name)
    {
        // Within one test the file's existence serves as the cache: a second request for the same
        // name returns the path without running ffmpeg.
        const std::string path = fixtures_.File(name);
        if (!std::filesystem::exists(path)) {
            // The copy is needed because the placeholder is replaced below while the map is const.
            // at() throws for a name that has no recipe.
            std::string recipe = kRecipes.at(name);
            const std::string subtitles = fixtures_.File("subtitles.srt");
            // The single cue runs from 0.5 s to 1.5 s, and the stream selection test relies on
            // both times and on the text. The temporary stream closes at the end of the statement,
            // so the file is complete before ffmpeg reads it.
            std::ofstream(subtitles) << "1\n00:00:00,500 --> 00:00:01,500\nHello there\n";
            if (const size_t at = recipe.find("SUBTITLES"); at != std::string::npos)
                recipe.replace(at, 9, "'" + subtitles + "'");
            // The output path goes last, as ffmpeg applies the options before it to that output.
            // EXPECT is used because ASSERT macros can't return from a function that has a value
            // to return.
            EXPECT_TRUE(RunFfmpeg(recipe + "'" + path + "'")) << name;
        }
        return Utf8ToWide(path);
    }

    // The folder belongs to the fixture object, so the paths returned by Fixture() are good only
    // until the test ends.
    test_support::TemporaryFolder fixtures_{"lumaro-demux"};
    folder_test::IsolatedFolders folders_;
};

// Checks each file twice: first the types on the connected pins, before anything plays, then,
// after a full run, which pins delivered samples.
TEST_F(FfmpegDemultiplexerTest, OffersTheMediaTypesWindowsParsersWould)
{
    struct PinType {
        GUID major;
        GUID subtype;
        GUID format;
    };
    // The pins stand in the order in which the demultiplexer exposes them, which is not always
    // video first: film.flv has its audio on pin 0.
    struct Case {
        const char* file;
        std::vector<PinType> pins;
    };
    const Case cases[] = {
        {"sound.mp3", {{MEDIATYPE_Audio, WaveTag(0x55), FORMAT_WaveFormatEx}}},
        {"sound.m4a", {{MEDIATYPE_Audio, WaveTag(0xFF), FORMAT_WaveFormatEx}}},
        {"sound.flac", {{MEDIATYPE_Audio, WaveTag(0xF1AC), FORMAT_WaveFormatEx}}},
        {"sound.ac3", {{MEDIATYPE_Audio, WaveTag(0x2000), FORMAT_WaveFormatEx}}},
        {"film.mp4",
         {{MEDIATYPE_Video, MEDIASUBTYPE_AVC1, FORMAT_MPEG2Video},
          {MEDIATYPE_Audio, WaveTag(0xFF), FORMAT_WaveFormatEx}}},
        {"film.mkv",
         {{MEDIATYPE_Video, Fourcc("MP4V"), FORMAT_VideoInfo2},
          {MEDIATYPE_Audio, WaveTag(0x55), FORMAT_WaveFormatEx},
          {MEDIATYPE_Audio, WaveTag(0x2000), FORMAT_WaveFormatEx},
          {MEDIATYPE_Text, GUID_NULL, FORMAT_None}}},
        {"film.avi",
         {{MEDIATYPE_Video, Fourcc("MP4V"), FORMAT_VideoInfo}, {MEDIATYPE_Audio, WaveTag(0x55), FORMAT_WaveFormatEx}}},
        {"program.mpg",
         {{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video},
          {MEDIATYPE_Audio, WaveTag(0x50), FORMAT_WaveFormatEx}}},
        {"film.flv",
         {{MEDIATYPE_Audio, WaveTag(0x55), FORMAT_WaveFormatEx}, {MEDIATYPE_Video, Fourcc("FLV1"), FORMAT_VideoInfo}}},
    };
    for (const Case& c : cases) {
        DemuxGraph graph;
        ASSERT_EQ(graph.Build(Fixture(c.file)), S_OK) << c.file;
        // This must be fatal, because the loops below index the recorders by the expected pins and
        // would run past the end if there were fewer.
        ASSERT_EQ(graph.recorders.size(), c.pins.size()) << c.file;
        for (size_t index = 0; index < c.pins.size(); ++index) {
            const CMediaType type = graph.recorders[index]->Type();
            EXPECT_EQ(type.majortype, c.pins[index].major) << c.file << " pin " << index;
            EXPECT_EQ(type.subtype, c.pins[index].subtype) << c.file << " pin " << index;
            EXPECT_EQ(type.formattype, c.pins[index].format) << c.file << " pin " << index;
            if (const WAVEFORMATEX* wave = WaveFormatOf(type)) {
                EXPECT_GT(wave->nSamplesPerSec, 0u) << c.file;
                EXPECT_GT(wave->nChannels, 0) << c.file;
            }
            // Both helpers give null when the type holds another kind of format, so an audio pin
            // skips this block and a video pin skips the one above. The size is that of the large
            // test picture, which all video files in this table use.
            if (const BITMAPINFOHEADER* bitmap = BitmapHeaderOf(type)) {
                EXPECT_EQ(bitmap->biWidth, 320) << c.file;
                EXPECT_EQ(bitmap->biHeight, 240) << c.file;
            }
        }
        EXPECT_TRUE(graph.RunToEnd()) << c.file;
        ComPtr<IAMStreamSelect> select;
        ASSERT_EQ(graph.demux.As(&select), S_OK);
        for (size_t index = 0; index < c.pins.size(); ++index) {
            DWORD flags = 0;
            // The call asks for the flags alone; null is passed for each output that isn't wanted.
            ASSERT_EQ(
                select->Info(static_cast<LONG>(index), nullptr, &flags, nullptr, nullptr, nullptr, nullptr, nullptr),
                S_OK);
            // Of two audio streams only the enabled one is delivered.
            EXPECT_EQ(graph.recorders[index]->Samples().empty(), !(flags & AMSTREAMSELECTINFO_ENABLED))
                << c.file << " pin " << index;
        }
    }
}

// Uses one file for each way of describing video: VIDEOINFOHEADER2 from Matroska, MPEG2VIDEOINFO
// with H.264 parameter sets from MP4, and MPEG2VIDEOINFO with a real MPEG-2 sequence header from a
// program stream.
TEST_F(FfmpegDemultiplexerTest, PictureAspectAndSequenceHeadersAreThoseOfTheStream)
{
    DemuxGraph mkv;
    ASSERT_EQ(mkv.Build(Fixture("film.mkv")), S_OK);
    const CMediaType wide = mkv.recorders[0]->Type();
    const VIDEOINFOHEADER2* info = VideoInfo2Of(wide);
    ASSERT_NE(info, nullptr);
    // 320 x 240 with pixels of 12:11.
    EXPECT_EQ(info->dwPictAspectRatioX, 16u);
    // 320 x 12 to 240 x 11 is 3840:2640, and dividing both by 240 gives 16:11. The picture size
    // itself stays 320 x 240, since only the displayed shape is stretched.
    EXPECT_EQ(info->dwPictAspectRatioY, 11u);
    EXPECT_EQ(info->bmiHeader.biWidth, 320);
    EXPECT_EQ(info->AvgTimePerFrame, 400000);

    DemuxGraph mp4;
    ASSERT_EQ(mp4.Build(Fixture("film.mp4")), S_OK);
    const CMediaType avc = mp4.recorders[0]->Type();
    const MPEG2VIDEOINFO* mpeg2 = Mpeg2VideoInfoOf(avc);
    ASSERT_NE(mpeg2, nullptr);
    // This recipe sets no pixel shape, so 320:240 reduces to 4:3.
    EXPECT_EQ(mpeg2->hdr.dwPictAspectRatioX, 4u);
    EXPECT_EQ(mpeg2->hdr.dwPictAspectRatioY, 3u);
    EXPECT_GT(mpeg2->cbSequenceHeader, 4u);
    // For AVC1 video this field tells how many bytes of length stand before each NAL unit.
    EXPECT_EQ(mpeg2->dwFlags, 4u);
    // Goes the opposite way: from the finished media type back to the codec's private data, so the
    // test covers the conversion in both directions.
    const std::vector<std::uint8_t> avcC = CodecPrivateDataOf(avc);
    ASSERT_FALSE(avcC.empty());
    EXPECT_EQ(avcC[0], 1) << "an avcC record again for the decoder";

    DemuxGraph program;
    ASSERT_EQ(program.Build(Fixture("program.mpg")), S_OK);
    const CMediaType programVideo = program.recorders[0]->Type();
    const MPEG2VIDEOINFO* sequence = Mpeg2VideoInfoOf(programVideo);
    ASSERT_NE(sequence, nullptr);
    ASSERT_GE(sequence->cbSequenceHeader, 4u);
    // The sequence header is declared as an array of DWORDs, so it is viewed as bytes to make the
    // comparison independent of byte order. 00 00 01 B3 is the start code of an MPEG video
    // sequence header, and the check above makes sure that four bytes are there to read.
    const auto* header = reinterpret_cast<const BYTE*>(sequence->dwSequenceHeader);
    EXPECT_EQ(std::vector<BYTE>(header, header + 4), (std::vector<BYTE>{0, 0, 1, 0xB3}));
}

// Checks times on two streams whose frames have a fixed length: MP3 frames, which need a small
// rounding allowance, and pictures at 25 a second, which must be exact.
TEST_F(FfmpegDemultiplexerTest, SamplesCarryTheStreamsTimes)
{
    DemuxGraph sound;
    ASSERT_EQ(sound.Build(Fixture("sound.mp3")), S_OK);
    ASSERT_TRUE(sound.RunToEnd());
    const std::vector<RecordedSample> frames = sound.recorders[0]->Samples();
    // Two seconds hold about 77 frames of 1152 samples at 44.1 kHz, so 50 is a loose lower bound
    // that mainly keeps the loop below from passing on a nearly empty list.
    ASSERT_GT(frames.size(), 50u);
    EXPECT_TRUE(frames.front().discontinuity);
    // The first frame may lie up to 50 ms to either side of zero, which leaves room for the delay
    // an MP3 encoder adds.
    EXPECT_LT(std::llabs(frames.front().start), kSecond / 20);
    for (size_t index = 1; index < frames.size(); ++index) {
        ASSERT_TRUE(frames[index].timed);
        EXPECT_TRUE(frames[index].syncPoint);
        // 1152 samples a frame at 44.1 kHz.
        EXPECT_NEAR(frames[index].start - frames[index - 1].start, 261224, 2) << index;
        // No gap or overlap is allowed: each frame ends exactly where the next begins. 1152 /
        // 44100 s is 261224.49 units, so neighbouring distances differ by a unit after rounding,
        // but the shared boundary must not.
        EXPECT_EQ(frames[index - 1].stop, frames[index].start) << index;
    }
    EXPECT_NEAR(static_cast<double>(frames.back().stop), 2.0 * kSecond, 0.1 * kSecond);
    // Without this the second run's frames would be added to the first's and the counts below
    // could not agree.
    sound.recorders[0]->Clear();
    ASSERT_TRUE(sound.RunToEnd()) << "a second run starts again from the start";
    EXPECT_EQ(sound.recorders[0]->Samples().size(), frames.size());

    DemuxGraph film;
    ASSERT_EQ(film.Build(Fixture("film.mp4")), S_OK);
    ASSERT_TRUE(film.RunToEnd());
    const std::vector<RecordedSample> pictures = film.recorders[0]->Samples();
    // 2 s at 25 pictures a second. The recipe turns B-frames off, so decoding order equals display
    // order and the loop can derive each time from the index: picture 3 runs from 1200000 to
    // 1600000.
    ASSERT_EQ(pictures.size(), 50u);
    EXPECT_TRUE(pictures.front().syncPoint);
    for (size_t index = 0; index < pictures.size(); ++index) {
        EXPECT_EQ(pictures[index].start, static_cast<REFERENCE_TIME>(index) * 400000) << index;
        EXPECT_EQ(pictures[index].stop, static_cast<REFERENCE_TIME>(index + 1) * 400000) << index;
    }
}

// Seeks while the graph is streaming, in a file with sound only and in one with video and sound,
// and follows the audio from the new position to the end.
TEST_F(FfmpegDemultiplexerTest, ASeekDeliversAudioFromThePosition)
{
    for (const char* file : {"long.mp3", "long.mp4"}) {
        DemuxGraph graph;
        ASSERT_EQ(graph.Build(Fixture(file)), S_OK) << file;
        // The audio is the last output in both files: the only one in long.mp3, the one after the
        // video in long.mp4.
        demux_test::SampleRecorder& audio = *graph.recorders.back();
        ASSERT_EQ(graph.graph->Run(), S_OK) << file;
        // Waiting until samples flow makes the seek interrupt a running stream instead of merely
        // setting the start position.
        ASSERT_TRUE(audio.WaitFor([](const auto& samples, bool) { return samples.size() > 10; })) << file;
        // As the graph seeks: every pin, through the renderers behind them.
        for (const auto& pin : graph.outputs) {
            ComPtr<IMediaSeeking> seeking;
            ASSERT_EQ(pin.As(&seeking), S_OK) << file;
            LONGLONG duration = 0;
            EXPECT_EQ(seeking->GetDuration(&duration), S_OK) << file;
            EXPECT_NEAR(static_cast<double>(duration), 40.0 * kSecond, 0.2 * kSecond) << file;
            // Set anew for each pin, because SetPositions takes a pointer through which it may
            // write the position back. The null stop with AM_SEEKING_NoPositioning leaves the end
            // of the playback where it was.
            LONGLONG position = 30 * kSecond;
            ASSERT_EQ(
                seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
                S_OK)
                << file;
        }
        // Samples from before the seek may still be in the recorder, and some may arrive while the
        // pins are being sought. The start of the segment they belong to tells old from new.
        const auto afterSeek = [](const RecordedSample& sample) { return sample.segmentStart == 30 * kSecond; };
        ASSERT_TRUE(audio.WaitFor([&](const auto& samples, bool) {
            return std::any_of(samples.begin(), samples.end(), afterSeek);
        })) << file;
        const std::vector<RecordedSample> samples = audio.Samples();
        // The wait above ended on such a sample, so the search has one to find. It takes the
        // earliest, since only the first sample after the jump has to carry the discontinuity
        // mark.
        const RecordedSample first = *std::find_if(samples.begin(), samples.end(), afterSeek);
        EXPECT_TRUE(first.discontinuity) << file;
        ASSERT_TRUE(first.timed) << file;
        // Sample times count from the start of their segment, so the two are added to get the
        // place in the file. A start of 0 in the segment at 30 s means 30 s.
        EXPECT_NEAR(static_cast<double>(first.segmentStart + first.start), 30.0 * kSecond, 0.1 * kSecond) << file;
        // About 10 s of sound remain after the seek, and the end of the stream must still be
        // announced.
        EXPECT_TRUE(audio.WaitFor([](const auto&, bool ended) { return ended; })) << file;
        graph.graph->Stop();
    }
}

// A run at normal speed supplies the reference times; each other rate is then compared with them,
// and at the end normal speed must work again on the same graph.
TEST_F(FfmpegDemultiplexerTest, OtherRatesPlayTheVideoAtScaledTimesWithoutSound)
{
    for (const char* file : {"keyed.mp4", "keyed.mkv"}) {
        SCOPED_TRACE(file);
        DemuxGraph graph;
        ASSERT_EQ(graph.Build(Fixture(file)), S_OK);
        ASSERT_EQ(graph.outputs.size(), 2u);
        demux_test::SampleRecorder& video = *graph.recorders[0];
        demux_test::SampleRecorder& sound = *graph.recorders[1];
        ASSERT_EQ(video.Type().majortype, MEDIATYPE_Video);
        ComPtr<IMediaSeeking> seeking;
        // Rate and position are set on the video pin alone, yet the sound is checked as well: the
        // rate holds for the whole demultiplexer.
        ASSERT_EQ(graph.outputs[0].As(&seeking), S_OK);
        ASSERT_TRUE(graph.RunToEnd());
        // Kept in the order of delivery, which with B-frames is not the order of the start times.
        const std::vector<RecordedSample> normal = video.Samples();
        ASSERT_EQ(normal.size(), 50u);
        std::vector<REFERENCE_TIME> keys;
        for (const RecordedSample& picture : normal)
            if (picture.syncPoint)
                keys.push_back(picture.start);
        std::sort(keys.begin(), keys.end());
        // 50 pictures with a key frame every fifth: pictures 0, 5, 10 and so on up to 45.
        ASSERT_EQ(keys.size(), 10u);

        // The backward case starts at 1.9 s, after the last key frame at about 1.8 s, so that
        // there is something to step back through.
        const struct {
            double rate;
            REFERENCE_TIME from;
        } cases[] = {{2, 0}, {8, 0}, {0.5, 0}, {-4, 19 * kSecond / 10}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.rate);
            ASSERT_EQ(seeking->SetRate(c.rate), S_OK);
            double rate = 0;
            EXPECT_EQ(seeking->GetRate(&rate), S_OK);
            EXPECT_EQ(rate, c.rate);
            // A copy, as SetPositions needs a pointer it can write through and the cases are
            // const.
            LONGLONG from = c.from;
            ASSERT_EQ(seeking->SetPositions(&from, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
                      S_OK);
            // Both recorders still hold the run before; the sound one has to be emptied too, or
            // the check for silence would fail on old samples.
            video.Clear();
            sound.Clear();
            ASSERT_TRUE(graph.RunToEnd());
            EXPECT_TRUE(sound.Samples().empty()) << "no sound at another rate";
            // Slow: every picture, at its time over the rate. Fast: the key frames only;
            // backwards: the key frames before the start, the latest first.
            std::vector<REFERENCE_TIME> expected;
            if (c.rate > 0 && c.rate < 1) {
                // Taken in delivery order, not sorted, because slow playback sends the pictures as
                // the decoder needs them and the comparison below goes index by index.
                for (const RecordedSample& picture : normal)
                    expected.push_back(picture.start);
            } else {
                expected = keys;
            }
            if (c.rate < 0) {
                // Backward playback can't show anything after its starting point. A key frame
                // exactly at the start would be kept.
                std::erase_if(expected, [&](REFERENCE_TIME key) { return key > c.from; });
                std::reverse(expected.begin(), expected.end());
            }
            const std::vector<RecordedSample> pictures = video.Samples();
            ASSERT_EQ(pictures.size(), expected.size());
            for (size_t index = 0; index < pictures.size(); ++index) {
                SCOPED_TRACE(index);
                EXPECT_EQ(pictures[index].segmentStart, c.from);
                EXPECT_EQ(pictures[index].segmentRate, c.rate);
                // The time is the distance from the start divided by the rate. At 2 a key frame at
                // 4000000 is due at 2000000. At -4 from 19000000 a key frame at 18000000 is due at
                // -1000000 / -4 = 250000, so times still rise while the film goes backwards. One
                // unit is allowed for rounding.
                EXPECT_NEAR(static_cast<double>(pictures[index].start),
                            static_cast<double>(expected[index] - c.from) / c.rate, 1.0);
                EXPECT_GT(pictures[index].stop, pictures[index].start);
                // At half speed each picture keeps the flag it had in the normal run; at the other
                // rates only key frames are sent, so each must be a sync point.
                EXPECT_EQ(pictures[index].syncPoint, c.rate != 0.5 || normal[index].syncPoint);
            }
        }

        // Back at normal speed the sound plays again.
        ASSERT_EQ(seeking->SetRate(1.0), S_OK);
        // The last case left the position at 1.9 s, so it must go back to 0 for all 50 pictures to
        // come.
        LONGLONG start = 0;
        ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
                  S_OK);
        video.Clear();
        sound.Clear();
        ASSERT_TRUE(graph.RunToEnd());
        EXPECT_EQ(video.Samples().size(), 50u);
        EXPECT_FALSE(sound.Samples().empty());
    }

    // Sound alone would be muted, and a stream of no length cannot be stepped through:
    // both play at normal speed only.
    for (const char* file : {"sound.mp3", "live.mkv"}) {
        SCOPED_TRACE(file);
        DemuxGraph graph;
        ASSERT_EQ(graph.Build(Fixture(file)), S_OK);
        ComPtr<IMediaSeeking> seeking;
        ASSERT_EQ(graph.outputs[0].As(&seeking), S_OK);
        EXPECT_EQ(seeking->SetRate(2.0), E_NOTIMPL);
        EXPECT_EQ(seeking->SetRate(-2.0), E_NOTIMPL);
        // Zero is refused as a bad argument, not as an unsupported rate, so callers can tell the
        // two apart.
        EXPECT_EQ(seeking->SetRate(0.0), E_INVALIDARG);
        // Starts at 0 so that the check proves GetRate wrote the value, and that the refused calls
        // left the rate at 1.
        double rate = 0;
        EXPECT_EQ(seeking->GetRate(&rate), S_OK);
        EXPECT_EQ(rate, 1.0);
    }
}

// Reads the stream list, switches from the first audio stream to the second, and then plays the
// file to see that delivery follows the choice.
TEST_F(FfmpegDemultiplexerTest, StreamSelectionListsTheAudioStreamsWithTheirLanguages)
{
    DemuxGraph graph;
    ASSERT_EQ(graph.Build(Fixture("film.mkv")), S_OK);
    ComPtr<IAMStreamSelect> select;
    ASSERT_EQ(graph.demux.As(&select), S_OK);
    struct Listed {
        LCID lcid;
        std::wstring name;
        DWORD flags;
        DWORD group;
        GUID major;
    };
    // Calls Info for each stream and copies what it returns. The media type and the name are
    // allocated for the caller, so both are freed here once copied; a missing name is listed as
    // empty text.
    auto list = [&] {
        std::vector<Listed> listed;
        DWORD count = 0;
        EXPECT_EQ(select->Count(&count), S_OK);
        for (LONG index = 0; index < static_cast<LONG>(count); ++index) {
            AM_MEDIA_TYPE* type = nullptr;
            Listed entry{};
            wchar_t* name = nullptr;
            EXPECT_EQ(select->Info(index, &type, &entry.flags, &entry.lcid, &entry.group, &name, nullptr, nullptr),
                      S_OK);
            entry.name = name ? name : L"";
            entry.major = type ? type->majortype : GUID_NULL;
            CoTaskMemFree(name);
            DeleteMediaType(type);
            listed.push_back(entry);
        }
        return listed;
    };
    std::vector<Listed> streams = list();
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(streams[1].major, MEDIATYPE_Audio);
    EXPECT_EQ(streams[1].lcid, 0x0409u);
    // A stream with a title is listed under it. The second audio stream has none and appears below
    // under its language tag, "ger".
    EXPECT_EQ(streams[1].name, L"Commentary");
    EXPECT_EQ(streams[1].group, 1u);
    EXPECT_EQ(streams[1].flags, DWORD{AMSTREAMSELECTINFO_ENABLED | AMSTREAMSELECTINFO_EXCLUSIVE});
    EXPECT_EQ(streams[2].major, MEDIATYPE_Audio);
    EXPECT_EQ(streams[2].lcid, 0x0407u);
    EXPECT_EQ(streams[2].name, L"ger");
    EXPECT_EQ(streams[2].flags, 0u);
    EXPECT_EQ(streams[3].major, MEDIATYPE_Text);

    // The audio streams exclude each other: enabling stream 2 also clears the flags of stream 1,
    // with no separate call to disable it.
    ASSERT_EQ(select->Enable(2, AMSTREAMSELECTENABLE_ENABLE), S_OK);
    streams = list();
    EXPECT_EQ(streams[1].flags, 0u);
    EXPECT_EQ(streams[2].flags, DWORD{AMSTREAMSELECTINFO_ENABLED | AMSTREAMSELECTINFO_EXCLUSIVE});
    // There are four streams, 0 to 3, so 4 is the first index out of range.
    EXPECT_EQ(select->Enable(4, AMSTREAMSELECTENABLE_ENABLE), E_INVALIDARG);

    ASSERT_TRUE(graph.RunToEnd());
    EXPECT_TRUE(graph.recorders[1]->Samples().empty()) << "the audio stream left out";
    EXPECT_FALSE(graph.recorders[2]->Samples().empty()) << "the audio stream chosen";
    const std::vector<RecordedSample> subtitles = graph.recorders[3]->Samples();
    ASSERT_EQ(subtitles.size(), 1u);
    // The sample holds the bare text, without the cue number, the time line or a line break at the
    // end.
    EXPECT_EQ(subtitles[0].bytes, "Hello there");
    // The muxer may shift every stream by the audio encoder's delay.
    EXPECT_NEAR(static_cast<double>(subtitles[0].start), kSecond / 2, kSecond / 20);
    // The length is compared exactly, from 0.5 s to 1.5 s, because a shift of the whole stream
    // moves start and stop alike.
    EXPECT_EQ(subtitles[0].stop - subtitles[0].start, kSecond);
}

// Asks the filter mapper which filters take a given kind of byte stream, and compares the class
// ids including their order.
TEST_F(FfmpegDemultiplexerTest, TheMapperListsTheDemultiplexerForByteStreams)
{
    ASSERT_EQ(RegisterGraphLayer(), S_OK);
    ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    // Returns the class ids of the matching filters in the order in which the mapper lists them.
    auto classes = [&](const GUID& subtype) {
        // Types are passed as pairs of major type and subtype, so the count of 1 in the call below
        // stands for these two GUIDs.
        const GUID types[] = {MEDIATYPE_Stream, subtype};
        ComPtr<IEnumMoniker> monikers;
        // The merit limit lies just above MERIT_DO_NOT_USE, which leaves out filters registered
        // with that merit and lets in anything higher.
        EXPECT_EQ(graph->EnumMatchingFilters(monikers.GetAddressOf(), 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1, types,
                                             nullptr, nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr),
                  S_OK);
        std::vector<CLSID> found;
        ComPtr<IMoniker> moniker;
        while (monikers && monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
            ComPtr<IPropertyBag> bag;
            moniker->BindToStorage(nullptr, nullptr, IPropertyBag::Iid, reinterpret_cast<void**>(bag.GetAddressOf()));
            Variant value;
            // A moniker whose class id can't be read is still added, as GUID_NULL, so it makes the
            // comparison fail instead of vanishing from the list.
            CLSID clsid = GUID_NULL;
            if (bag && SUCCEEDED(bag->Read(L"CLSID", &value, nullptr)) && value.vt == VT_BSTR)
                GuidFromString(BstrView(value.bstrVal), &clsid);
            found.push_back(clsid);
        }
        return found;
    };
    const std::vector<CLSID> both = {FfmpegDemultiplexer::Clsid, FfmpegDemultiplexerAnyStream::Clsid};
    EXPECT_EQ(classes(MEDIASUBTYPE_Avi), both);
    EXPECT_EQ(classes(MEDIASUBTYPE_MPEG2_PROGRAM), both);
    // A null subtype matches every stream subtype, the Wave Parser's WAVE too.
    EXPECT_EQ(classes(GUID_NULL),
              (std::vector<CLSID>{FfmpegDemultiplexer::Clsid, FfmpegDemultiplexerAnyStream::Clsid, WaveParser::Clsid}));
    // A subtype that the first demultiplexer isn't listed for is still offered to the one that
    // takes any stream.
    EXPECT_EQ(classes(MEDIASUBTYPE_MPEG1Packet), std::vector<CLSID>{FfmpegDemultiplexerAnyStream::Clsid});
}

std::mutex loggedLock;
std::vector<std::string> logged;

// Takes the lock because log lines may arrive on the graph's streaming threads as well as on the
// test's own.
void CollectLine(std::string_view line)
{
    std::lock_guard hold(loggedLock);
    logged.emplace_back(line);
}

// Opens files that are random, cut short or nearly empty. Each must either fail in Build and leave
// no recorders, or open and reach its end, and nothing may be written to stderr.
TEST_F(FfmpegDemultiplexerTest, HostileFilesFailCleanlyAndQuietly)
{
    const std::string folder = folders_.DataFolder();
    // The fixed seed makes the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(79);
    std::string noise(64 * 1024, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    std::vector<std::string> files;
    // The same bytes under four extensions, so that the outcome can't depend on one file name
    // alone.
    for (const char* name : {"noise.avi", "noise.mp4", "noise.mov", "noise.wmv"}) {
        std::ofstream(folder + name, std::ios::binary) << noise;
        files.push_back(folder + name);
    }
    const std::string film = WideToUtf8(Fixture("film.mp4"));
    const auto size = std::filesystem::file_size(film);
    std::filesystem::copy_file(film, folder + "truncated.mp4");
    // ffmpeg by default writes the index of an MP4 after the media data, so the first half has
    // pictures and sound but no index to find them by.
    std::filesystem::resize_file(folder + "truncated.mp4", size / 2);
    files.push_back(folder + "truncated.mp4");
    // Two bytes are too few even for the three letters "ID3" that open an MP3 tag.
    std::ofstream(folder + "two.mp3", std::ios::binary) << "ID";
    files.push_back(folder + "two.mp3");

    SetMediaLogSink(CollectLine);
    // Capturing begins after Fixture() has run, so anything ffmpeg prints while encoding isn't
    // counted.
    test_support::StderrCapture stderrCapture;
    for (const std::string& file : files) {
        DemuxGraph graph;
        const HRESULT hr = graph.Build(Utf8ToWide(file));
        // What opens at all must play to its end.
        if (SUCCEEDED(hr))
            EXPECT_TRUE(graph.RunToEnd()) << file;
        else
            EXPECT_TRUE(graph.recorders.empty()) << file;
    }
    // Read after the loop, when the graphs are already destroyed, so output from tearing them down
    // counts too.
    EXPECT_EQ(stderrCapture.Take(), "");
    // The sink outlives the test unless it is reset, and later tests would go on writing into this
    // file's list.
    SetMediaLogSink(nullptr);
}

} // namespace
