// The transcoder: its output header, the orientation of top-down pictures, the late
// frames after a seek on a test clock, and its stream reaching the simulated decoder.
#include "Lumaro/graph/xcard/Transcoder.h"
#include "Lumaro/graph/filters/FilterTestHelpers.h"
#include "Mpeg4DecodeHelpers.h"
#include "platform/devices/XcardDecoder.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MemAllocator.h"
#include "platform/dshow/core/SystemClock.h"
#include "platform/kernel/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace std::chrono_literals;

namespace {
constexpr LONG kFrameWidth = 64;
constexpr LONG kFrameHeight = 48;
// REFERENCE_TIME counts units of 100 ns, so 10,000 of them make one millisecond.
constexpr REFERENCE_TIME kMillisecond = 10000;

// A negative height marks a top-down RGB picture, so the image size takes the absolute product: 64
// x -48 at 32 bits gives 3072 * 32 / 8 = 12,288 bytes. The sample size repeats that number.
CMediaType VideoType(const GUID& subtype, WORD bits, LONG width, LONG height)
{
    CMediaType type(MEDIATYPE_Video);
    type.SetSubtype(subtype);
    type.SetFormatType(FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    std::memset(info, 0, sizeof(*info));
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = bits;
    info->bmiHeader.biSizeImage = static_cast<DWORD>(std::abs(width * height) * bits / 8);
    type.SetSampleSize(info->bmiHeader.biSizeImage);
    return type;
}

// A 32-bit picture whose first rows in memory are white and the others black.
std::vector<BYTE> WhiteThenBlack()
{
    std::vector<BYTE> picture(kFrameWidth * kFrameHeight * 4, 0);
    // Half the rows, 64 * 24 * 4 = 6,144 of the 12,288 bytes, become 255; the rest keep the zero
    // from the constructor.
    std::fill(picture.begin(), picture.begin() + kFrameWidth * (kFrameHeight / 2) * 4, BYTE{255});
    return picture;
}

class TranscoderTest : public ::testing::Test {
protected:
    // Tests also call this by hand to get a fresh transcoder in the middle of a test.
    void SetUp() override
    {
        HRESULT hr = E_FAIL;
        transcoder_ = CreateTranscoder(nullptr, &hr, 25, 1, false);
        ASSERT_EQ(hr, S_OK);
    }
    void TearDown() override
    {
        // All filters stop before any pin is disconnected, because a DirectShow pin refuses to
        // disconnect while its filter is active. The members are emptied afterwards, so a test may
        // call this itself and the framework's own call then finds nothing left to do.
        for (const ComPtr<IBaseFilter>& filter : running_)
            filter->Stop();
        for (const ComPtr<IBaseFilter>& filter : running_)
            filter_test::DisconnectAll({filter.Get()});
        if (source_)
            filter_test::DisconnectAll({source_.Get()});
        running_.clear();
        source_ = nullptr;
    }

    // A source of the frames connected to the transcoder's input.
    void ConnectSource(const CMediaType& type, std::vector<std::vector<BYTE>> frames)
    {
        // An empty frame list is enough for tests that need only the connection and its media
        // type.
        source_ = MakeComObject<filter_test::MemoryFramesSource>(type, std::move(frames));
        ASSERT_EQ(static_cast<CSourceStream*>(source_->GetPin(0))->Connect(&transcoder_->Input(), nullptr), S_OK);
    }
    // The transcoder's output into the renderer, both started.
    void ConnectOutput(IBaseFilter* renderer, IPin* input, REFERENCE_TIME start = 0)
    {
        ASSERT_EQ(transcoder_->Output().Connect(input, nullptr), S_OK);
        // The list is in stopping order, upstream first. Starting goes the other way, so the
        // renderer is already running when the transcoder can deliver to it.
        running_ = {ComPtr<IBaseFilter>(transcoder_.Get()), ComPtr<IBaseFilter>(renderer)};
        ASSERT_EQ(renderer->Run(0), S_OK);
        ASSERT_EQ(transcoder_->Run(start), S_OK);
    }
    // The first coded frame of a top-down picture, white rows first in memory.
    DecodedPicture CodeTopDown(bool flipToggle)
    {
        transcoder_->SetFlip(flipToggle ? TRUE : FALSE);
        ConnectSource(VideoType(MEDIASUBTYPE_RGB32, 32, kFrameWidth, -kFrameHeight), {WhiteThenBlack()});
        auto renderer = MakeComObject<filter_test::RecordingRenderer>(MEDIATYPE_Video);
        ConnectOutput(renderer.Get(), &renderer->Input());
        // The source starts last, once everything downstream can take its frames. It then goes to
        // the front of the list so that TearDown stops it first.
        EXPECT_EQ(source_->Run(0), S_OK);
        running_.insert(running_.begin(), ComPtr<IBaseFilter>(source_.Get()));
        // The source delivers from its own thread, so the sample has to be waited for.
        EXPECT_TRUE(renderer->WaitFor([](const auto& samples, bool) { return !samples.empty(); }));
        // The first sample is decoded alone, which works only because it carries the stream header
        // along with the picture.
        const std::vector<DecodedPicture> decoded = DecodeMpeg4({renderer->Samples()[0].bytes});
        return decoded.empty() ? DecodedPicture{} : decoded[0];
    }

    ComPtr<Transcoder> transcoder_;
    ComPtr<filter_test::MemoryFramesSource> source_;
    std::vector<ComPtr<IBaseFilter>> running_;
};
} // namespace

TEST_F(TranscoderTest, OutputWidthIsRoundedUpToSixteen)
{
    struct Case {
        LONG width, height, codedWidth;
    };
    // 700 is rounded up to 704, the next multiple of 16, while 704 is one already and stays. The
    // height is left as it is.
    for (const Case& c : {Case{704, 576, 704}, Case{700, 480, 704}}) {
        SetUp();
        ConnectSource(VideoType(MEDIASUBTYPE_YV12, 12, c.width, c.height), {});
        CMediaType output;
        ASSERT_EQ(transcoder_->GetMediaType(0, &output), S_OK);
        const VIDEOINFOHEADER* info = VideoInfoOf(output);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->bmiHeader.biWidth, c.codedWidth);
        EXPECT_EQ(info->bmiHeader.biHeight, c.height);
        EXPECT_EQ(info->bmiHeader.biBitCount, 24);
        EXPECT_EQ(info->bmiHeader.biSizeImage, static_cast<DWORD>(c.codedWidth * c.height * 3));
        // One picture at 25 per second lasts 10,000,000 / 25 = 400,000 units of 100 ns.
        EXPECT_EQ(info->AvgTimePerFrame, 400000);
        // Only index 0 offers a type; the next index ends the enumeration.
        EXPECT_EQ(transcoder_->GetMediaType(1, &output), VFW_S_NO_MORE_ITEMS);
        // The source lets go of this transcoder before the next round's SetUp replaces it.
        filter_test::DisconnectAll({source_.Get()});
        source_ = nullptr;
    }
    // The height of 576 passed above with a width of 704; at 768 the type is refused.
    const CMediaType large = VideoType(MEDIASUBTYPE_YV12, 12, 768, 576);
    EXPECT_EQ(transcoder_->CheckInputType(&large), E_FAIL);
    // YUY2 takes 16 bits a pixel, so a bit count of 12 contradicts the subtype.
    const CMediaType wrongBits = VideoType(MEDIASUBTYPE_YUY2, 12, 320, 240);
    EXPECT_EQ(transcoder_->CheckInputType(&wrongBits), E_FAIL);
}

TEST_F(TranscoderTest, TopDownPicturesAreCodedUprightUnlessTheToggleTurnsThem)
{
    const DecodedPicture upright = CodeTopDown(false);
    ASSERT_EQ(upright.width, kFrameWidth);
    // The probe is two rows inside the edge, at index 128. White has a luma near 235 and black
    // near 16, so limits of 200 and 40 leave room for coding loss.
    EXPECT_GT(upright.y[kFrameWidth * 2], 200);
    EXPECT_LT(upright.y[kFrameWidth * (kFrameHeight - 2)], 40);

    TearDown();
    SetUp();
    const DecodedPicture turned = CodeTopDown(true);
    ASSERT_EQ(turned.width, kFrameWidth);
    EXPECT_LT(turned.y[kFrameWidth * 2], 40);
    EXPECT_GT(turned.y[kFrameWidth * (kFrameHeight - 2)], 200);
}

TEST_F(TranscoderTest, AfterASeekLateFramesAreDroppedUntilOneIsOnTime)
{
    ManualClock manual;
    // The destructor puts the default clock back even when a failed assertion leaves the test
    // early. Declared after the manual clock, it is destroyed before it, so no dangling clock
    // stays installed.
    struct Installed {
        explicit Installed(Clock& clock) { SetCurrentClock(&clock); }
        ~Installed() { SetCurrentClock(nullptr); }
    } installed(manual);
    ComPtr<CSystemClock> clock = MakeComObject<CSystemClock>();
    ASSERT_EQ(transcoder_->SetSyncSource(clock.Get()), S_OK);
    REFERENCE_TIME streamStart = 0;
    // Running the transcoder from the clock's present time makes stream time 0 equal to now, so
    // sample times below can be read directly as milliseconds on the manual clock.
    clock->GetTime(&streamStart);

    // This source is never run; the samples are handed to the input pin by hand.
    ConnectSource(VideoType(MEDIASUBTYPE_RGB32, 32, kFrameWidth, kFrameHeight), {});
    auto renderer = MakeComObject<filter_test::RecordingRenderer>(MEDIATYPE_Video);
    ConnectOutput(renderer.Get(), &renderer->Input(), streamStart);

    ComPtr<CMemAllocator> allocator = MakeComObject<CMemAllocator>();
    // One buffer of one 32-bit picture is enough, because each push releases its sample before the
    // next one asks for it. GetBuffer would block if the sample were still held.
    ALLOCATOR_PROPERTIES wanted{1, kFrameWidth * kFrameHeight * 4, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(allocator->SetProperties(&wanted, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    // Returns how many samples the renderer holds after the call: an unchanged count means the
    // frame was dropped. Receive reports S_OK in both cases.
    auto push = [&](REFERENCE_TIME start) {
        ComPtr<IMediaSample> sample;
        EXPECT_EQ(allocator->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0), S_OK);
        REFERENCE_TIME stop = start + 40 * kMillisecond;
        sample->SetTime(&start, &stop);
        sample->SetActualDataLength(kFrameWidth * kFrameHeight * 4);
        EXPECT_EQ(transcoder_->Input().Receive(sample.Get()), S_OK);
        return renderer->Samples().size();
    };

    // A seek reaches a filter as this pair of flush calls.
    ASSERT_EQ(transcoder_->Input().BeginFlush(), S_OK);
    ASSERT_EQ(transcoder_->Input().EndFlush(), S_OK);
    // Stream time is now 100 ms, so frames starting at 0, 40 and 80 ms are 100, 60 and 20 ms late.
    // The last of them would run until 120 ms and is still dropped: its start decides.
    manual.Advance(100);
    EXPECT_EQ(push(0), 0u);
    EXPECT_EQ(push(40 * kMillisecond), 0u);
    EXPECT_EQ(push(80 * kMillisecond), 0u);
    // On time: kept, with a new stream header; later frames are no longer dropped.
    EXPECT_EQ(push(100 * kMillisecond), 1u);
    // This frame is 40 ms late, yet it passes, because the frame on time has ended the dropping.
    EXPECT_EQ(push(60 * kMillisecond), 2u);
    const std::vector<filter_test::RecordedSample> samples = renderer->Samples();
    // MPEG-4 start codes share the prefix 00 00 01; the fourth byte tells the stream header from a
    // picture.
    const std::vector<BYTE> header = {0x00, 0x00, 0x01, 0x00};
    EXPECT_TRUE(std::equal(header.begin(), header.end(), samples[0].bytes.begin()));
    EXPECT_FALSE(std::equal(header.begin(), header.end(), samples[1].bytes.begin()));
    allocator->Decommit();
}

TEST_F(TranscoderTest, ItsStreamDecodesInTheSimulatedDecoder)
{
    setenv("LUMARO_XCARD_SIMULATION", "1", 1);
    std::vector<BYTE> colour(kFrameWidth * kFrameHeight * 4);
    for (std::size_t i = 0; i < colour.size(); i += 4) {
        // RGB32 stores blue, green, red and an unused byte, which stays zero here.
        colour[i] = 30;
        colour[i + 1] = 120;
        colour[i + 2] = 200;
    }
    // Two frames are supplied because the wait below asks for two video samples.
    ConnectSource(VideoType(MEDIASUBTYPE_RGB32, 32, kFrameWidth, kFrameHeight), {colour, colour});
    ComPtr<XcardDecoder> decoder = MakeComObject<XcardDecoder>();
    ComPtr<IPin> videoIn;
    ASSERT_EQ(decoder->FindPin(L"Video In", videoIn.GetAddressOf()), S_OK);
    ConnectOutput(decoder.Get(), videoIn.Get());
    ASSERT_EQ(source_->Run(0), S_OK);
    running_.insert(running_.begin(), ComPtr<IBaseFilter>(source_.Get()));
    ASSERT_TRUE(decoder->WaitForSamples(XcardStreamKind::Video, 2, 20s));
    const std::vector<BYTE> image = decoder->LastImage();
    ASSERT_EQ(image.size(), sizeof(BITMAPINFOHEADER) + kFrameWidth * kFrameHeight * 4);
    // The image is a 40-byte header followed by 32-bit pixels. Row 24, column 32 lies (24 * 64 +
    // 32) * 4 = 6,272 bytes past the header. With one flat colour the row order has no effect on
    // the result.
    const BYTE* centre =
        image.data() + sizeof(BITMAPINFOHEADER) + ((kFrameHeight / 2) * kFrameWidth + kFrameWidth / 2) * 4;
    // The margin of 6 covers the conversion to YUV and back and the loss from quantising.
    EXPECT_NEAR(centre[0], 30, 6);
    EXPECT_NEAR(centre[1], 120, 6);
    EXPECT_NEAR(centre[2], 200, 6);
}
