/*
 * Tests a source filter that reads AC3 and DTS files, and DTS inside WAV, and delivers them in
 * frames of a fixed size. The suite makes its files once with ffmpeg and the tests share them,
 * writing damaged copies under other names. Play() takes a file through the whole path: load,
 * optional seek, connect, pause, then wait until the recording renderer has seen the end of the
 * stream. A source accepts one Load only, so each further file needs a new source. Expected bytes
 * are cut from the file on disk at multiples of the frame size.
 */
#include "Lumaro/graph/filters/DtsAc3Source.h"
#include "FilterTestHelpers.h"
#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
std::wstring Wide(const std::string& path)
{
    return std::filesystem::path(path).wstring();
}

// Half a second of a sine in each kind of file, made by ffmpeg.
class DtsAc3SourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new test_support::TemporaryFolder("lumaro-dts-ac3");
        const std::string sine = "-f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=0.5\" -ac 2 ";
        // The && chain stops at the first ffmpeg run that fails; made_ is then false and SetUp()
        // fails each test instead of letting it run on missing files.
        made_ = test_support::RunFfmpeg(sine + "-c:a ac3 -b:a 192k -f ac3 '" + folder_->File("sine.ac3") + "'")
            && test_support::RunFfmpeg(sine + "-c:a dca -b:a 1411200 -strict -2 -f dts '" + folder_->File("sine.dts")
                                       + "'")
            && test_support::RunFfmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=0.5\" -ac 2 "
                                       "-c:a dca -strict -2 -f wav '"
                                       + folder_->File("sine.wav") + "'");
        // The AC3 stream with each 16-bit word byte-swapped.
        std::vector<BYTE> swapped = test_support::ReadBytes(folder_->File("sine.ac3"));
        for (size_t i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        test_support::WriteBytes(folder_->File("swapped.ac3"), swapped);
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(made_); }
    void TearDown() override
    {
        source_->Stop();
        renderer_->Stop();
        filter_test::DisconnectAll({source_.Get(), renderer_.Get()});
    }

    DtsAc3Pin& Pin() { return *static_cast<DtsAc3Pin*>(source_->GetPin(0)); }

    // Loads the file and plays from the start (or a seek) into the recording renderer
    // until the stream ends.
    std::vector<filter_test::RecordedSample> Play(const std::string& name, REFERENCE_TIME start = 0)
    {
        EXPECT_EQ(source_->Load(Wide(folder_->File(name)).c_str(), nullptr), S_OK);
        if (start != 0) {
            // SetPositions gets both ends as absolute times, so the current stop is read first and
            // handed back unchanged.
            REFERENCE_TIME stop = 0;
            Pin().GetStopPosition(&stop);
            Pin().SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
        }
        CMediaType type;
        Pin().GetMediaType(0, &type);
        EXPECT_EQ(Pin().Connect(&renderer_->Input(), &type), S_OK);
        EXPECT_EQ(renderer_->Run(0), S_OK);
        // Pausing is enough to start delivery; the source is never run. The renderer is running
        // already, so it does not hold the first sample back as a paused one would.
        EXPECT_EQ(source_->Pause(), S_OK);
        EXPECT_TRUE(renderer_->WaitFor([](const auto&, bool ended) { return ended; }));
        return renderer_->Samples();
    }

    static test_support::TemporaryFolder* folder_;
    static bool made_;
    ComPtr<DtsAc3Source> source_ = MakeComObject<DtsAc3Source>();
    ComPtr<filter_test::RecordingRenderer> renderer_ = MakeComObject<filter_test::RecordingRenderer>(MEDIATYPE_Audio);
};

test_support::TemporaryFolder* DtsAc3SourceTest::folder_ = nullptr;
bool DtsAc3SourceTest::made_ = false;

TEST_F(DtsAc3SourceTest, EachKindGivesItsTypeFrameSizeAndDuration)
{
    struct Case {
        const char* name;
        DWORD frameSize;
        DWORD bytesPerSecond;
        DWORD sampleRate;
        // In 100 ns units, rounded down: 1884 * 10,000,000 / 176,400 is 106,802.7 and is kept as
        // 106802.
        LONGLONG frameDuration;
    };
    const Case cases[] = {
        // 192 kbit/s at 48 kHz: 768 bytes in 32 ms.
        {"sine.ac3", 768, 24000, 48000, 320000},
        {"swapped.ac3", 768, 24000, 48000, 320000},
        // 1884-byte frames at 1,411,200 bit/s.
        {"sine.dts", 1884, 176400, 48000, 106802},
        // 4096 bytes at 176,400 bytes a second.
        {"sine.wav", 4096, 176400, 44100, 232199},
    };
    for (const Case& c : cases) {
        auto source = MakeComObject<DtsAc3Source>();
        ASSERT_EQ(source->Load(Wide(folder_->File(c.name)).c_str(), nullptr), S_OK) << c.name;
        auto& pin = *static_cast<DtsAc3Pin*>(source->GetPin(0));
        EXPECT_EQ(pin.Layout().frameSize, c.frameSize) << c.name;
        EXPECT_EQ(pin.Layout().frameDuration, c.frameDuration) << c.name;
        LONGLONG duration = 0;
        pin.GetDuration(&duration);
        const auto fileSize = static_cast<LONGLONG>(std::filesystem::file_size(folder_->File(c.name)));
        // Multiplied before dividing, as the pin's result must match to the unit: 16 AC3 frames
        // are 12,288 bytes, and 12,288 * 320,000 / 768 is 5,120,000, or 512 ms.
        EXPECT_EQ(duration, fileSize * c.frameDuration / c.frameSize) << c.name;

        CMediaType type;
        ASSERT_EQ(pin.GetMediaType(0, &type), S_OK);
        EXPECT_EQ(type.majortype, MEDIATYPE_Audio);
        EXPECT_EQ(type.subtype, SubtypeFromCode(0x2000));
        const WAVEFORMATEX* format = WaveFormatOf(type);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(type.cbFormat, 18u);
        EXPECT_EQ(format->wFormatTag, 0x2000);
        // The type names six channels for each file, although all of them were made with two.
        EXPECT_EQ(format->nChannels, 6);
        EXPECT_EQ(format->nSamplesPerSec, c.sampleRate) << c.name;
        EXPECT_EQ(format->nAvgBytesPerSec, c.bytesPerSecond) << c.name;
        EXPECT_EQ(format->nBlockAlign, 0);
        EXPECT_EQ(format->wBitsPerSample, 0);
        EXPECT_EQ(pin.CheckMediaType(&type), S_OK);
        EXPECT_EQ(pin.GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
        CMediaType pcm(MEDIATYPE_Audio);
        pcm.SetSubtype(MEDIASUBTYPE_PCM);
        EXPECT_EQ(pin.CheckMediaType(&pcm), E_INVALIDARG);
    }
}

TEST_F(DtsAc3SourceTest, TheSamplesAreTheFilesWholeFramesInStoredOrder)
{
    for (const char* name : {"sine.ac3", "swapped.ac3", "sine.dts"}) {
        // The loop runs the fixture's teardown by hand, because replacing source_ and renderer_
        // while they are connected would leave each holding the other.
        TearDown();
        source_ = MakeComObject<DtsAc3Source>();
        renderer_ = MakeComObject<filter_test::RecordingRenderer>(MEDIATYPE_Audio);
        const auto samples = Play(name);
        const std::vector<BYTE> file = test_support::ReadBytes(folder_->File(name));
        const DWORD frameSize = Pin().Layout().frameSize;
        std::vector<BYTE> joined;
        for (const auto& sample : samples) {
            EXPECT_EQ(sample.bytes.size(), frameSize);
            EXPECT_TRUE(sample.syncPoint);
            joined.insert(joined.end(), sample.bytes.begin(), sample.bytes.end());
        }
        // Dividing and multiplying by the frame size cuts off an incomplete last frame, which the
        // source does not deliver: with 768-byte frames, 2000 bytes would count as 1536.
        EXPECT_EQ(
            joined,
            std::vector<BYTE>(file.begin(), file.begin() + static_cast<long>(file.size() / frameSize * frameSize)))
            << name;
        ASSERT_FALSE(samples.empty());
        EXPECT_TRUE(samples[0].discontinuity);
        EXPECT_EQ(samples[1].start, Pin().Layout().frameDuration);
    }
}

TEST_F(DtsAc3SourceTest, ASeekIntoAFrameStartsWithThatFrameAndADiscontinuity)
{
    // Inside the sixth frame (index 5) of 32 ms.
    const auto samples = Play("sine.ac3", 5 * 320000 + 123456);
    ASSERT_FALSE(samples.empty());
    const std::vector<BYTE> file = test_support::ReadBytes(folder_->File("sine.ac3"));
    // 1,723,456 / 320,000 is 5.39, so the stream begins with frame 5, bytes 3840 to 4607. Its
    // start time is 0, because times count from the seek and not from the start of the file, and
    // 11 of the 16 frames are left.
    EXPECT_EQ(samples[0].bytes, std::vector<BYTE>(file.begin() + 5 * 768, file.begin() + 6 * 768));
    EXPECT_TRUE(samples[0].discontinuity);
    EXPECT_EQ(samples[0].start, 0);
    EXPECT_EQ(samples.size(), 16u - 5);
}

TEST_F(DtsAc3SourceTest, ASeekOrARateChangeWhileStreamingRestartsTheStream)
{
    Play("sine.ac3");
    REFERENCE_TIME start = 10 * 320000;
    ASSERT_EQ(Pin().SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    // Works only because the seek's flush clears the renderer's samples and its end flag;
    // otherwise the end left over from Play() would satisfy the wait at once.
    ASSERT_TRUE(renderer_->WaitFor([](const auto&, bool ended) { return ended; }));
    auto samples = renderer_->Samples();
    const std::vector<BYTE> file = test_support::ReadBytes(folder_->File("sine.ac3"));
    ASSERT_EQ(samples.size(), 6u);
    EXPECT_EQ(samples[0].bytes, std::vector<BYTE>(file.begin() + 10 * 768, file.begin() + 11 * 768));
    EXPECT_TRUE(samples[0].discontinuity);

    // A rate change restarts where the stream stands: at its end. The next seek plays at
    // that rate.
    ASSERT_EQ(Pin().SetRate(2.0), S_OK);
    ASSERT_TRUE(renderer_->WaitFor([](const auto&, bool ended) { return ended; }));
    EXPECT_TRUE(renderer_->Samples().empty());
    ASSERT_EQ(Pin().SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    ASSERT_TRUE(renderer_->WaitFor([](const auto&, bool ended) { return ended; }));
    samples = renderer_->Samples();
    ASSERT_EQ(samples.size(), 6u);
    EXPECT_EQ(samples[0].bytes, std::vector<BYTE>(file.begin() + 10 * 768, file.begin() + 11 * 768));
    // At rate 2.0 the times are halved: the second frame runs from 320,000 to 640,000 at normal
    // speed and from 160,000 to 320,000 here.
    EXPECT_EQ(samples[1].start, 160000);
    EXPECT_EQ(samples[1].stop, 320000);
}

TEST_F(DtsAc3SourceTest, RefusedFilesFailLoadAndASecondLoadIsRefused)
{
    std::vector<BYTE> ac3 = test_support::ReadBytes(folder_->File("sine.ac3"));
    // The low six bits of this byte are the AC3 frame size code, which ends at 37; the two upper
    // bits, the sample rate code, stay as they were.
    ac3[4] = static_cast<BYTE>((ac3[4] & 0xC0) | 38);
    test_support::WriteBytes(folder_->File("code38.ac3"), ac3);
    std::vector<BYTE> dts = test_support::ReadBytes(folder_->File("sine.dts"));
    // Bit-rate code 29, which has no rate.
    dts[8] = static_cast<BYTE>((dts[8] & 0xFC) | 3);
    // The five-bit code spans two bytes: its upper two bits are the low bits of byte 8 and its
    // lower three the top bits of byte 9, so 3 and 5 give 3 * 8 + 5 = 29.
    dts[9] = static_cast<BYTE>((dts[9] & 0x1F) | (5 << 5));
    test_support::WriteBytes(folder_->File("norate.dts"), dts);
    test_support::WriteBytes(folder_->File("short.dts"), {0x7F, 0xFE, 0x80});
    test_support::WriteBytes(folder_->File("text.ac3"), {'h', 'e', 'l', 'l', 'o'});

    for (const char* name : {"code38.ac3", "norate.dts", "short.dts", "text.ac3", "missing.ac3"}) {
        auto source = MakeComObject<DtsAc3Source>();
        EXPECT_EQ(source->Load(Wide(folder_->File(name)).c_str(), nullptr), E_FAIL) << name;
        // A failed Load still uses the source up: even a good file is refused afterwards.
        EXPECT_EQ(source->Load(Wide(folder_->File("sine.ac3")).c_str(), nullptr), VFW_E_ALREADY_CONNECTED) << name;
        // Starts as a non-null marker, so the check below proves that GetCurFile itself wrote the
        // null.
        LPWSTR current = reinterpret_cast<LPWSTR>(1);
        EXPECT_EQ(source->GetCurFile(&current, nullptr), S_OK);
        EXPECT_EQ(current, nullptr);
    }
}

TEST_F(DtsAc3SourceTest, TheLoadedNameAndTheSourceFlag)
{
    const std::wstring name = Wide(folder_->File("sine.dts"));
    ASSERT_EQ(source_->Load(name.c_str(), nullptr), S_OK);
    EXPECT_EQ(source_->Load(name.c_str(), nullptr), VFW_E_ALREADY_CONNECTED);
    LPWSTR current = nullptr;
    ASSERT_EQ(source_->GetCurFile(&current, nullptr), S_OK);
    EXPECT_EQ(std::wstring(current), name);
    // The name returned is a copy in task memory that the caller must free.
    CoTaskMemFree(current);
    EXPECT_EQ(source_->GetCurFile(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(source_->GetMiscFlags(), 2u);
    EXPECT_EQ(Pin().Name(), L"Output");
}
}
