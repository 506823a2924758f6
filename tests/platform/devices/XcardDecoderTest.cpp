// The simulated Xcard decoder behind its splitters and its source, over ffmpeg-made
// files: MPEG-2 program and MPEG-1 system streams through the MPEG splitter, a DX50
// AVI through the AVI splitter and the pictures of an "RMP4" AVI decode to the
// source's last frame; samples play at their time on the decoder's clock; the AVI
// splitter's audio chooser counts and enables the audio streams; the decoder answers
// its video size and aspect, its last picture as a packed DIB, its control interfaces,
// and teardown calls on disconnected pins.
#include "platform/devices/XcardDecoder.h"
#include "platform/devices/XcardSplitters.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/AsyncFileSource.h"
#include "platform/kernel/Clock.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using test_support::RunFfmpeg;
using namespace std::chrono_literals;

// These must agree with the size, rate and duration written in kPicture: 25 pictures a second for
// 0.4 s make 10.
constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFrames = 10;
// kFrames pictures at 25 a second, each of a different colour all over, so that only
// the last one matches the last picture.
const std::string kPicture = "-f lavfi -i \"color=c=black:s=720x576:r=25:d=0.4,format=rgb24,"
                             "geq=r='X/4+N*20':g='Y/3':b='255-N*25'\" ";

// Finds the pin of the wanted direction after passing over skip others of that direction, or null
// when there are too few. The count drops only on pins that match, since skip-- is tested last:
// with skip 1 and pins in, out, out the third pin is returned.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION wanted, int skip = 0)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())))
        return nullptr;
    ComPtr<IPin> pin;
    // The pin of the previous round is released before the next one is stored, so passing over
    // pins leaks no reference.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted && skip-- == 0)
            return pin;
    }
    return nullptr;
}

// A VIDEOINFOHEADER video type of the subtype and picture size.
CMediaType VideoInfoType(const GUID& subtype, LONG width, LONG height, DWORD compression = 0)
{
    // The picture size and codec are all that is filled in; the other header fields stay zero.
    // With compression left at 0 the subtype alone tells the codec.
    CMediaType type(MEDIATYPE_Video);
    type.SetSubtype(subtype);
    type.SetFormatType(FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *info = VIDEOINFOHEADER{};
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biCompression = compression;
    return type;
}

// Looks only at the first type the pin offers. A pin that offers none gives GUID_NULL, which
// matches neither video nor audio, so ConnectStreams passes over it.
GUID MajorTypeOf(IPin* pin)
{
    ComPtr<IEnumMediaTypes> types;
    AM_MEDIA_TYPE* type = nullptr;
    if (FAILED(pin->EnumMediaTypes(types.GetAddressOf())) || types->Next(1, &type, nullptr) != S_OK)
        return GUID_NULL;
    const GUID major = type->majortype;
    // Next hands over ownership of the type, so it is freed here once the major type has been
    // copied out.
    DeleteMediaType(type);
    return major;
}

// A demultiplexing filter's first video and first audio stream into the decoder.
struct XcardGraph {
    // Walks the output pins in order and links the first video and the first audio one; later
    // streams of a kind stay unconnected, like the second sound track of film.avi. A failed
    // connection ends the walk with its code, and a file lacking either kind gives
    // VFW_E_NOT_FOUND, since RunToEnd waits for both.
    HRESULT ConnectStreams(IBaseFilter* from)
    {
        bool video = false;
        bool audio = false;
        for (int index = 0;; ++index) {
            ComPtr<IPin> out = FindPin(from, PINDIR_OUTPUT, index);
            if (!out)
                break;
            const GUID major = MajorTypeOf(out.Get());
            const bool isVideo = major == MEDIATYPE_Video && !video;
            const bool isAudio = major == MEDIATYPE_Audio && !audio;
            if (!isVideo && !isAudio)
                continue;
            ComPtr<IPin> in;
            decoder->FindPin(isVideo ? L"Video In" : L"Audio In", in.GetAddressOf());
            // ConnectDirect puts no converting filter in between, so the pins themselves must
            // agree on a type.
            HRESULT hr = graph->ConnectDirect(out.Get(), in.Get(), nullptr);
            if (FAILED(hr))
                return hr;
            (isVideo ? video : audio) = true;
        }
        return video && audio ? S_OK : VFW_E_NOT_FOUND;
    }

    // The file source, the splitter as "Splitter", the decoder.
    HRESULT BuildWithSplitter(const std::string& path, ComPtr<IBaseFilter> chosen)
    {
        // Each step runs only if those before it succeeded, so the first failure is the code
        // returned. Filters are added before they are connected, and the graph then keeps the
        // source alive after the local pointer goes.
        splitter = std::move(chosen);
        auto source = MakeComObject<AsyncFileSource>();
        CMediaType stream(MEDIATYPE_Stream);
        HRESULT hr = source->Load(Utf8ToWide(path).c_str(), &stream);
        if (SUCCEEDED(hr))
            hr = graph->AddFilter(source.Get(), L"Source");
        if (SUCCEEDED(hr))
            hr = graph->AddFilter(splitter.Get(), L"Splitter");
        if (SUCCEEDED(hr))
            hr = graph->AddFilter(decoder.Get(), L"SigmaDesigns Hardware Decoder");
        if (SUCCEEDED(hr))
            hr = graph->ConnectDirect(FindPin(source.Get(), PINDIR_OUTPUT).Get(),
                                      FindPin(splitter.Get(), PINDIR_INPUT).Get(), nullptr);
        // The splitter's streams are looked for last, because it learns them from the file once
        // its input is connected.
        return FAILED(hr) ? hr : ConnectStreams(splitter.Get());
    }

    // Runs until both of the decoder's inputs have seen their end, for at most 60 s each. If the
    // video does not end the sound is not waited for, but the graph is stopped in either case
    // before the result is returned.
    bool RunToEnd()
    {
        if (FAILED(graph->Run()))
            return false;
        const bool ended =
            decoder->WaitForEnd(XcardStreamKind::Video, 60s) && decoder->WaitForEnd(XcardStreamKind::Audio, 60s);
        graph->Stop();
        return ended;
    }

    // Every instance gets its own graph and decoder. The splitter stays null when XcardSource
    // feeds the decoder without one.
    ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    ComPtr<IBaseFilter> splitter;
    ComPtr<XcardDecoder> decoder = MakeComObject<XcardDecoder>();
};

// The mean difference per colour channel between the decoder's last picture (a packed
// bottom-up 32-bit DIB) and the source's last frame (top-down BGRA).
double MeanDifference(const std::vector<BYTE>& dib, const std::string& reference)
{
    // One frame is 720 * 576 * 4 = 1658880 bytes.
    const size_t frameBytes = size_t{kWidth} * kHeight * 4;
    // Data of the wrong size counts as the greatest possible difference, so the callers' limit of
    // 6 fails instead of the loop reading past an end.
    if (dib.size() != sizeof(BITMAPINFOHEADER) + frameBytes || reference.size() < frameBytes)
        return 255;
    const BYTE* pixels = dib.data() + sizeof(BITMAPINFOHEADER);
    // The reference holds the raw frames back to back without any header, so its last frame is
    // simply its last frameBytes bytes.
    const auto* last = reinterpret_cast<const BYTE*>(reference.data() + reference.size() - frameBytes);
    std::uint64_t total = 0;
    for (int row = 0; row < kHeight; ++row) {
        // The DIB stores its bottom row first: row 0 of the source is compared with row 575 of the
        // decoded picture.
        const BYTE* decoded = pixels + size_t(kHeight - 1 - row) * kWidth * 4;
        const BYTE* source = last + size_t(row) * kWidth * 4;
        for (int x = 0; x < kWidth * 4; ++x) {
            // The fourth byte of a pixel is no colour and is left out, which is why the sum is
            // divided by 3 channels a pixel and not 4.
            if (x % 4 != 3)
                total += static_cast<std::uint64_t>(std::abs(decoded[x] - source[x]));
        }
    }
    return static_cast<double>(total) / (double(kWidth) * kHeight * 3);
}

// The payloads of an AVI's "00dc" chunks in file order: the pictures of its first
// video stream.
std::vector<std::string> VideoChunks(const std::string& file)
{
    // A file without a "movi" list gives no chunks, which the caller's count check then reports.
    std::vector<std::string> chunks;
    const size_t movi = file.find("movi");
    if (movi == std::string::npos)
        return chunks;
    // Each chunk is a four-character code, a 32-bit size and the payload. The loop needs all 8
    // header bytes present before it reads them.
    for (size_t at = movi + 4; at + 8 <= file.size();) {
        std::uint32_t size = 0;
        // Copied rather than cast, as the size may lie at an unaligned place. The AVI size is
        // little-endian, so this relies on a little-endian machine.
        std::memcpy(&size, file.data() + at + 4, sizeof size);
        // A chunk said to reach past the end of the file stops the walk, keeping the whole chunks
        // found so far.
        if (at + 8 + size > file.size())
            break;
        if (file.compare(at, 4, "00dc") == 0)
            chunks.push_back(file.substr(at + 8, size));
        else if (file.compare(at, 4, "idx1") == 0)
            break;
        // Payloads are padded to an even length that the size does not count: a chunk of 5 bytes
        // moves on by 8 + 5 + 1 = 14. Without the padding every later header would be read one
        // byte off.
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// The test files are encoded once for the whole suite and only read by the tests. The folder is a
// static pointer because the suite's set-up and tear-down run without a fixture object.
class XcardDecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new test_support::TemporaryFolder("xcard-decoder");
        const std::string dir = folder_->Path();
        // The same pictures uncompressed, the measure for every decoded result. The bgra order
        // matches the decoder's 32-bit DIB byte for byte.
        ASSERT_TRUE(RunFfmpeg(kPicture + "-pix_fmt bgra -f rawvideo '" + dir + "/reference.bgra'"));
        // The aspect is set to 16:9 although 720 x 576 is 5:4 in pixels, so the aspect test can
        // pass only if the decoder takes it from the stream.
        ASSERT_TRUE(RunFfmpeg(kPicture
                              + "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=0.4 "
                                "-c:v mpeg2video -q:v 2 -aspect 16:9 -c:a mp2 -ar 48000 -f vob '"
                              + dir + "/program.mpg'"));
        ASSERT_TRUE(RunFfmpeg(kPicture
                              + "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=0.4 "
                                "-c:v mpeg1video -q:v 2 -c:a mp2 -f mpeg '"
                              + dir + "/system.mpg'"));
        // Ordinary MPEG-4 pictures under the RMP4 code and without sound, for the test that cuts
        // the chunks out of the file itself.
        ASSERT_TRUE(RunFfmpeg(kPicture + "-c:v mpeg4 -vtag RMP4 -q:v 2 -threads 1 '" + dir + "/encoded.avi'"));
        // The three maps put both sine tones into the file; left to itself ffmpeg would keep a
        // single audio stream, and the audio chooser would have nothing to choose between.
        ASSERT_TRUE(RunFfmpeg(kPicture
                              + "-f lavfi -i sine=frequency=1000:duration=0.4 "
                                "-f lavfi -i sine=frequency=500:duration=0.4 -map 0 -map 1 -map 2 "
                                "-c:v mpeg4 -vtag DX50 -q:v 2 -threads 1 -c:a libmp3lame '"
                              + dir + "/film.avi'"));
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    static std::string PathOf(const std::string& name) { return folder_->Path() + "/" + name; }
    static std::string Reference() { return test_support::ReadText(PathOf("reference.bgra")); }

    static test_support::TemporaryFolder* folder_;
};

test_support::TemporaryFolder* XcardDecoderTest::folder_ = nullptr;

TEST_F(XcardDecoderTest, ProgramStreamThroughTheMpegSplitterDecodesToTheSourcePicture)
{
    XcardGraph graph;
    ASSERT_EQ(graph.BuildWithSplitter(PathOf("program.mpg"), MakeComObject<XcardMpegSplitter>()), S_OK);
    ASSERT_TRUE(graph.RunToEnd());

    EXPECT_EQ(graph.decoder->PicturesDecoded(), kFrames);
    // The limit leaves room for lossy coding yet tells neighbouring pictures apart: blue falls by
    // 25 a picture, so the one before the last would be off by 25 / 3, about 8.3, from blue alone.
    EXPECT_LT(MeanDifference(graph.decoder->LastImage(), Reference()), 6.0);
    LONG width = 0;
    LONG height = 0;
    EXPECT_EQ(graph.decoder->GetVideoSize(&width, &height), S_OK);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(graph.decoder->GetPreferredAspectRatio(&width, &height), S_OK);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 9);

    LONG bytes = 0;
    // A null buffer asks for the size only: the 40-byte header and the pixels, 1658920 bytes here.
    ASSERT_EQ(graph.decoder->GetCurrentImage(&bytes, nullptr), S_OK);
    // Rounded up to whole LONGs so the buffer is never shorter than the image.
    std::vector<LONG> image((bytes + 3) / 4);
    // One byte too few must be refused. A separate variable carries it, leaving bytes intact for
    // the real call.
    LONG tooFew = bytes - 1;
    EXPECT_EQ(graph.decoder->GetCurrentImage(&tooFew, image.data()), E_OUTOFMEMORY);
    ASSERT_EQ(graph.decoder->GetCurrentImage(&bytes, image.data()), S_OK);
    const auto* copied = reinterpret_cast<const BYTE*>(image.data());
    EXPECT_EQ(std::vector<BYTE>(copied, copied + bytes), graph.decoder->LastImage());
    // The graph hands its video calls to the decoder.
    LONG graphBytes = 0;
    EXPECT_EQ(graph.graph->GetCurrentImage(&graphBytes, nullptr), S_OK);
    EXPECT_EQ(graphBytes, bytes);

    const XcardStreamRecord video = graph.decoder->Record(XcardStreamKind::Video);
    EXPECT_EQ(video.type.subtype, MEDIASUBTYPE_MPEG2_VIDEO);
    ASSERT_GE(video.firstBytes.size(), 4U);
    // The sequence header start code of MPEG video. It shows that the splitter has taken off the
    // program stream's own headers, as a pack would begin with 00 00 01 BA.
    EXPECT_EQ(std::vector<BYTE>(video.firstBytes.begin(), video.firstBytes.begin() + 4),
              (std::vector<BYTE>{0x00, 0x00, 0x01, 0xB3}));
    EXPECT_FALSE(video.starts.empty());
    const XcardStreamRecord audio = graph.decoder->Record(XcardStreamKind::Audio);
    EXPECT_EQ(audio.type.subtype, MEDIASUBTYPE_MPEG1AudioPayload);
    EXPECT_GT(audio.samples, 0);
    ASSERT_GE(audio.firstBytes.size(), 2U);
    // An MPEG audio frame opens with eleven set bits: all of the first byte and the top three of
    // the second.
    EXPECT_EQ(audio.firstBytes[0], 0xFF);
    EXPECT_EQ(audio.firstBytes[1] & 0xE0, 0xE0);
}

TEST_F(XcardDecoderTest, SystemStreamThroughTheMpegSplitterDecodesItsMpeg1Video)
{
    XcardGraph graph;
    ASSERT_EQ(graph.BuildWithSplitter(PathOf("system.mpg"), MakeComObject<XcardMpegSplitter>()), S_OK);
    // The record already holds the type agreed at connection, before any sample has flowed.
    const CMediaType type = graph.decoder->Record(XcardStreamKind::Video).type;
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_MPEG1Payload);
    EXPECT_EQ(type.formattype, FORMAT_MPEGVideo);
    ASSERT_TRUE(graph.RunToEnd());
    EXPECT_EQ(graph.decoder->PicturesDecoded(), kFrames);
    EXPECT_LT(MeanDifference(graph.decoder->LastImage(), Reference()), 6.0);
}

TEST_F(XcardDecoderTest, Dx50AviThroughTheAviSplitterDecodesAndChoosesAmongItsAudioStreams)
{
    XcardGraph graph;
    auto splitter = MakeComObject<XcardAviSplitter>();
    ASSERT_EQ(graph.BuildWithSplitter(PathOf("film.avi"), splitter), S_OK);

    ComPtr<IXcardAudioStreams> chooser;
    ASSERT_EQ(graph.splitter->QueryInterface(IXcardAudioStreams::Iid, reinterpret_cast<void**>(chooser.GetAddressOf())),
              S_OK);
    LONG count = 0;
    EXPECT_EQ(chooser->GetStreamCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    // Streams are numbered from 0, so with two of them 1 is the last valid index, and 2 and -1 are
    // refused.
    EXPECT_EQ(chooser->EnableStream(1), S_OK);
    EXPECT_EQ(chooser->EnableStream(2), E_INVALIDARG);
    EXPECT_EQ(chooser->EnableStream(-1), E_INVALIDARG);
    // ConnectStreams linked the first audio output, so stream 0 is chosen again before the run
    // waits for the sound to end.
    EXPECT_EQ(chooser->EnableStream(0), S_OK);

    ASSERT_TRUE(graph.RunToEnd());
    EXPECT_EQ(graph.decoder->PicturesDecoded(), kFrames);
    EXPECT_LT(MeanDifference(graph.decoder->LastImage(), Reference()), 6.0);
    EXPECT_EQ(graph.decoder->Record(XcardStreamKind::Audio).type.subtype, SubtypeFromCode(WAVE_FORMAT_MPEGLAYER3));
}

TEST_F(XcardDecoderTest, SamplesPlayAtTheirTimeOnTheDecodersClock)
{
    // The order of declaration matters: on leaving, the graph goes first, then the clock is
    // uninstalled, and only then is the clock itself destroyed.
    ManualClock clock;
    // Installed for the test's length only, whatever ends it.
    struct Installed {
        explicit Installed(Clock& clock) { SetCurrentClock(&clock); }
        ~Installed() { SetCurrentClock(nullptr); }
    } installed(clock);
    XcardGraph graph;
    ASSERT_EQ(graph.BuildWithSplitter(PathOf("film.avi"), MakeComObject<XcardAviSplitter>()), S_OK);
    ASSERT_EQ(graph.graph->Run(), S_OK);
    ComPtr<IReferenceClock> graphClock;
    ASSERT_EQ(graph.decoder->GetSyncSource(graphClock.GetAddressOf()), S_OK);
    ComPtr<IReferenceClock> ownClock;
    ASSERT_EQ(graph.decoder->QueryInterface(IReferenceClock::Iid, reinterpret_cast<void**>(ownClock.GetAddressOf())),
              S_OK);
    // The graph has taken the decoder as its reference clock, so advancing the manual clock moves
    // the stream time of the whole graph.
    EXPECT_EQ(graphClock.Get(), ownClock.Get());

    // Up to 100 ms of stream time: the pictures at 0 and 80 ms (the file has none at
    // 40 ms) and the sound's frames at 0, 26, 52 and 78 ms, and no more.
    REFERENCE_TIME now = 0;
    ownClock->GetTime(&now);
    // Reference times count units of 100 ns, 10000 to a millisecond.
    const REFERENCE_TIME streamTime = 100 * 10000;
    // Steps over whatever is left until stream time 0 and then 100 ms on. With a start 300 ms
    // ahead, 3000000 / 10000 + 100 advances 400 ms. The maximum with 0 covers a start that has
    // already passed.
    clock.Advance(static_cast<ULONGLONG>(std::max<REFERENCE_TIME>(graph.decoder->StartTime() - now, 0) / 10000 + 100));
    // Samples arrive on other threads, so the test waits for them in real time while the manual
    // clock stands still.
    ASSERT_TRUE(graph.decoder->WaitForSamples(XcardStreamKind::Video, 2, 30s));
    ASSERT_TRUE(graph.decoder->WaitForSamples(XcardStreamKind::Audio, 4, 30s));
    for (XcardStreamKind kind : {XcardStreamKind::Video, XcardStreamKind::Audio}) {
        for (REFERENCE_TIME start : graph.decoder->Record(kind).starts)
            EXPECT_LE(start, streamTime);
    }
    LONG code = 0;
    // With a timeout of 0 this only asks, and E_ABORT says that the graph has not finished
    // although the samples due have played.
    EXPECT_EQ(graph.graph->WaitForCompletion(0, &code), E_ABORT);

    // Another second takes the clock well past the end of the 0.4 s file, so the remaining samples
    // all fall due.
    clock.Advance(1000);
    EXPECT_EQ(graph.graph->WaitForCompletion(30000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(graph.decoder->Record(XcardStreamKind::Video).samples, kFrames);
    graph.graph->Stop();
}

TEST_F(XcardDecoderTest, TheSourceFilterFeedsTheDecoderDirectly)
{
    XcardGraph graph;
    // XcardSource reads the file and offers its video and audio streams itself, so its outputs are
    // connected as a splitter's would be.
    auto source = MakeComObject<XcardSource>();
    ASSERT_EQ(source->Load(Utf8ToWide(PathOf("program.mpg")).c_str(), nullptr), S_OK);
    ASSERT_EQ(graph.graph->AddFilter(source.Get(), L"Source"), S_OK);
    ASSERT_EQ(graph.graph->AddFilter(graph.decoder.Get(), L"SigmaDesigns Hardware Decoder"), S_OK);
    ASSERT_EQ(graph.ConnectStreams(source.Get()), S_OK);
    ASSERT_TRUE(graph.RunToEnd());
    EXPECT_EQ(graph.decoder->PicturesDecoded(), kFrames);
    EXPECT_LT(MeanDifference(graph.decoder->LastImage(), Reference()), 6.0);
}

TEST_F(XcardDecoderTest, PicturesOfTheEncodersFourccDecodeToTheSourcePicture)
{
    // The code is given both as the subtype and as the header's compression.
    const CMediaType type = VideoInfoType(SubtypeFromCode(MakeFourcc("RMP4")), kWidth, kHeight, MakeFourcc("RMP4"));
    // The picture decoder is driven directly here, with no graph, pins or clock.
    XcardPictureDecoder pictures;
    ASSERT_EQ(pictures.Open(type), S_OK);
    const std::vector<std::string> chunks = VideoChunks(test_support::ReadText(PathOf("encoded.avi")));
    ASSERT_EQ(chunks.size(), size_t{kFrames});
    REFERENCE_TIME start = 0;
    for (const std::string& chunk : chunks) {
        ASSERT_EQ(pictures.Decode(reinterpret_cast<const BYTE*>(chunk.data()), static_cast<long>(chunk.size()), start),
                  S_OK);
        // 400000 units of 100 ns are 40 ms, one picture at 25 a second; the tenth starts at
        // 3600000.
        start += 400000;
    }
    // A decoder may hold pictures back until it knows that no more data comes, so the count and
    // the last picture are read only after draining.
    ASSERT_EQ(pictures.Drain(), S_OK);
    EXPECT_EQ(pictures.PicturesDecoded(), kFrames);
    EXPECT_LT(MeanDifference(pictures.LastImage(), Reference()), 6.0);
}

TEST(XcardDecoderPinsTest, VideoInAndAudioInTakeTheXcardPathsTypesOnly)
{
    auto decoder = MakeComObject<XcardDecoder>();
    ComPtr<IPin> video;
    ComPtr<IPin> audio;
    ASSERT_EQ(decoder->FindPin(L"Video In", video.GetAddressOf()), S_OK);
    ASSERT_EQ(decoder->FindPin(L"Audio In", audio.GetAddressOf()), S_OK);

    auto videoType = [](const GUID& subtype) { return VideoInfoType(subtype, 352, 288); };
    // Compressed sound passes 0 bits per sample, and the block size and byte rate stay zero, so
    // these cases turn on the subtype and, for PCM, the bit depth.
    auto audioType = [](const GUID& subtype, WORD bits) {
        CMediaType type(MEDIATYPE_Audio);
        type.SetSubtype(subtype);
        type.SetFormatType(FORMAT_WaveFormatEx);
        auto* format = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
        *format = WAVEFORMATEX{};
        format->nChannels = 2;
        format->nSamplesPerSec = 48000;
        format->wBitsPerSample = bits;
        return type;
    };
    // Each type is offered to an unconnected pin. PCM is taken only in its swapped 16-bit form;
    // the same sound as plain PCM is refused.
    struct Case {
        const char* name;
        IPin* pin;
        CMediaType type;
        HRESULT expected;
    } cases[] = {
        {"RMP4", video.Get(), videoType(SubtypeFromCode(MakeFourcc("RMP4"))), S_OK},
        {"MPEG-4", video.Get(), videoType(SubtypeFromCode(MakeFourcc("MP4V"))), S_OK},
        {"MPEG-1", video.Get(), videoType(MEDIASUBTYPE_MPEG1Payload), S_OK},
        {"MPEG-2", video.Get(), videoType(MEDIASUBTYPE_MPEG2_VIDEO), S_OK},
        {"H.264", video.Get(), videoType(SubtypeFromCode(MakeFourcc("H264"))), VFW_E_TYPE_NOT_ACCEPTED},
        {"video on Audio In", audio.Get(), videoType(MEDIASUBTYPE_MPEG2_VIDEO), VFW_E_TYPE_NOT_ACCEPTED},
        {"swapped PCM", audio.Get(), audioType(MEDIASUBTYPE_XcardSwappedPcm, 16), S_OK},
        {"swapped 8-bit", audio.Get(), audioType(MEDIASUBTYPE_XcardSwappedPcm, 8), VFW_E_TYPE_NOT_ACCEPTED},
        {"plain PCM", audio.Get(), audioType(MEDIASUBTYPE_PCM, 16), VFW_E_TYPE_NOT_ACCEPTED},
        {"MPEG audio", audio.Get(), audioType(MEDIASUBTYPE_MPEG1AudioPayload, 0), S_OK},
        {"AC3", audio.Get(), audioType(SubtypeFromCode(0x2000), 0), S_OK},
        {"DTS", audio.Get(), audioType(SubtypeFromCode(0x2001), 0), S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QueryAccept answers yes or no, so every expected refusal code in the table becomes
        // S_FALSE here.
        EXPECT_EQ(c.pin->QueryAccept(&c.type), c.expected == S_OK ? S_OK : S_FALSE);
    }
}

TEST(XcardDecoderPinsTest, NoiseDecodesWithoutHarm)
{
    for (const GUID& subtype : {MEDIASUBTYPE_MPEG2_VIDEO, SubtypeFromCode(MakeFourcc("RMP4"))}) {
        const CMediaType type = VideoInfoType(subtype, 352, 288);
        XcardPictureDecoder pictures;
        ASSERT_EQ(pictures.Open(type), S_OK);
        std::vector<BYTE> noise(4096);
        // A fixed seed gives the same noise on every run, so a failure can be repeated.
        std::uint32_t seed = 12345;
        for (BYTE& byte : noise) {
            seed = seed * 1103515245 + 12345;
            // Bits 16 to 23 are used, since the lowest bits of such a generator repeat after a few
            // steps.
            byte = static_cast<BYTE>(seed >> 16);
        }
        // Start codes among the noise send the decoder into its header parsers.
        for (size_t at = 0; at + 4 < noise.size(); at += 512) {
            // Gives a start code prefix at 0, 512 and so on to 3584. The byte after it stays noise
            // and so picks a different kind of header from place to place.
            noise[at] = 0;
            noise[at + 1] = 0;
            noise[at + 2] = 1;
        }
        // The results are ignored on purpose: errors are allowed on noise, and the test only asks
        // that the calls return and leave no half-made picture.
        for (int round = 0; round < 4; ++round)
            pictures.Decode(noise.data(), static_cast<long>(noise.size()), round * 400000);
        pictures.Drain();
        // Whatever the decoder made of it is a whole picture of its own size.
        const std::vector<BYTE>& image = pictures.LastImage();
        // No picture at all is a valid outcome too.
        if (!image.empty()) {
            ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
            BITMAPINFOHEADER header{};
            std::memcpy(&header, image.data(), sizeof header);
            // A negative height would turn into a huge size_t here, so the check also demands a
            // bottom-up picture.
            EXPECT_EQ(image.size(), sizeof header + size_t(header.biWidth) * size_t(header.biHeight) * 4);
        }
    }
}

TEST(XcardDecoderPinsTest, ControlsClockAndPicturesAnswerOnTheDecoderObject)
{
    auto decoder = MakeComObject<XcardDecoder>();
    // Set on the object itself; the refusal then has to show through the interface queried below.
    decoder->Controls().RefuseHdtvModes({4});
    ComPtr<IXcardOutput> output;
    ComPtr<IXcardAudio> audio;
    ComPtr<IXcardPicture> picture;
    ComPtr<IReferenceClock> clock;
    ComPtr<IBasicVideo2> video;
    ASSERT_EQ(decoder->QueryInterface(IXcardOutput::Iid, reinterpret_cast<void**>(output.GetAddressOf())), S_OK);
    ASSERT_EQ(decoder->QueryInterface(IXcardAudio::Iid, reinterpret_cast<void**>(audio.GetAddressOf())), S_OK);
    ASSERT_EQ(decoder->QueryInterface(IXcardPicture::Iid, reinterpret_cast<void**>(picture.GetAddressOf())), S_OK);
    ASSERT_EQ(decoder->QueryInterface(IReferenceClock::Iid, reinterpret_cast<void**>(clock.GetAddressOf())), S_OK);
    ASSERT_EQ(decoder->QueryInterface(IBasicVideo2::Iid, reinterpret_cast<void**>(video.GetAddressOf())), S_OK);

    // The two flags together make the 0x21 expected in the log.
    EXPECT_EQ(output->SetOutputFlags(XcardOutputTv | XcardOutputHdtv), S_OK);
    EXPECT_EQ(output->SetHdtvMode(4), E_FAIL);
    EXPECT_EQ(output->SetHdtvMode(1), S_OK);
    EXPECT_EQ(audio->SetAudioChannel(2), S_OK);
    EXPECT_EQ(picture->SetContrast(700), S_OK);
    // The three interfaces share one set of controls, so their calls stand in a single log in the
    // order made, the refused mode 4 included. The contrast of 700 is 0x2BC.
    EXPECT_EQ(decoder->Controls().Calls(),
              (std::vector<std::string>{"SetOutputFlags 0x21", "SetHdtvMode 0x4", "SetHdtvMode 0x1",
                                        "SetAudioChannel 0x2", "SetContrast 0x2BC"}));
    EXPECT_EQ(decoder->Controls().HdtvMode(), 1U);

    REFERENCE_TIME now = 0;
    // The clock answers without a graph or a running stream.
    EXPECT_EQ(clock->GetTime(&now), S_OK);
    LONG size = 0;
    // Without a decoded picture even the question for the size fails.
    EXPECT_EQ(video->GetCurrentImage(&size, nullptr), E_UNEXPECTED);
    LONG width = 0;
    LONG height = 0;
    EXPECT_EQ(video->GetVideoSize(&width, &height), VFW_E_NOT_CONNECTED);

    // Teardown calls reach pins that are not connected without harm.
    ComPtr<IPin> pin;
    ASSERT_EQ(decoder->FindPin(L"Video In", pin.GetAddressOf()), S_OK);
    EXPECT_NE(pin->EndOfStream(), S_OK);
    // S_FALSE is the usual answer of a pin that had no connection to break.
    EXPECT_EQ(pin->Disconnect(), S_FALSE);
}

} // namespace
