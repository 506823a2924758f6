// The Xcard picture branch: the picture source with its repeat marks, the picture
// encoder's stream and seeking face, the Null filter's clock restart, and the encoded
// pictures reaching the simulated decoder.
#include "Lumaro/graph/filters/FilterTestHelpers.h"
#include "Lumaro/graph/xcard/NullFilter.h"
#include "Lumaro/graph/xcard/PictureEncoder.h"
#include "Lumaro/graph/xcard/PictureSource.h"
#include "platform/devices/XcardDecoder.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MemAllocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace std::chrono_literals;

namespace {
constexpr LONG kWidth = 64;
constexpr LONG kHeight = 48;
// In units of 100 ns: 400000 is 40 ms, or 25 pictures a second, which agrees with the 25 passed to
// the encoder in SetUp.
constexpr REFERENCE_TIME kFrame = 400000;

// Paints every pixel one colour (B G R x).
class ColourPainter : public PicturePainter {
public:
    ColourPainter(BYTE blue, BYTE green, BYTE red) : colour_{blue, green, red, 0} {}
    void Paint(BYTE* buffer, LONG width, LONG height) override
    {
        // The buffer must hold width * height * 4 bytes. Rows follow each other without padding,
        // as 32-bit pixels already end each row on a four-byte boundary.
        for (LONG i = 0; i < width * height; ++i)
            std::memcpy(buffer + i * 4, colour_, 4);
        ++paints;
    }
    // Counts the calls, so that a test can tell whether an update really painted.
    int paints = 0;

private:
    BYTE colour_[4];
};

// Builds an uncompressed type whose sample size follows from the picture: 64 x 48 gives 12288
// bytes, 720 x 576 gives 1658880.
CMediaType Rgb32Type(LONG width, LONG height)
{
    CMediaType type(MEDIATYPE_Video);
    type.SetSubtype(MEDIASUBTYPE_RGB32);
    type.SetFormatType(FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    // The fresh format block is cleared first, so the rectangles, bit rate and frame time not set
    // below are zero instead of leftover memory.
    std::memset(info, 0, sizeof(*info));
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    type.SetSampleSize(static_cast<ULONG>(width * height * 4));
    return type;
}

bool StartsWith(const std::vector<BYTE>& bytes, std::initializer_list<BYTE> prefix)
{
    // The size is compared first, since std::equal would otherwise read past the end of a sample
    // shorter than the prefix.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Each test gets its own unconnected source and encoder. Tests that need a running chain call
// Play, and TearDown takes down whatever Play put into started_.
class XcardPictureFiltersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HRESULT hr = E_FAIL;
        source_ = CreatePictureSource(nullptr, kWidth, kHeight, kFrame, &hr);
        ASSERT_EQ(hr, S_OK);
        encoder_ = CreatePictureEncoder(nullptr, &hr, 25, 1, false, nullptr);
        ASSERT_EQ(hr, S_OK);
    }
    void TearDown() override
    {
        // Every filter is stopped before the first pin is disconnected, because a DirectShow pin
        // refuses to disconnect while its filter is active. Without a call to Play the list is
        // empty and both loops do nothing.
        for (const ComPtr<IBaseFilter>& filter : started_)
            filter->Stop();
        for (const ComPtr<IBaseFilter>& filter : started_)
            filter_test::DisconnectAll({filter.Get()});
    }

    // Source -> encoder -> the renderer, started from the renderer up.
    void Play(IBaseFilter* renderer, IPin* rendererInput)
    {
        ASSERT_EQ(source_->Pin()->Connect(&encoder_->Input(), nullptr), S_OK);
        ASSERT_EQ(encoder_->Output().Connect(rendererInput, nullptr), S_OK);
        // Filled before the first Run, so that TearDown also stops and disconnects the chain when
        // one of the Run calls fails.
        started_ = {ComPtr<IBaseFilter>(source_.Get()), ComPtr<IBaseFilter>(encoder_.Get()),
                    ComPtr<IBaseFilter>(renderer)};
        // The receiving side runs first: a filter that is still stopped would turn away the
        // samples pushed to it.
        ASSERT_EQ(renderer->Run(0), S_OK);
        ASSERT_EQ(encoder_->Run(0), S_OK);
        ASSERT_EQ(source_->Run(0), S_OK);
    }

    ComPtr<PictureSource> source_;
    ComPtr<PictureEncoder> encoder_;
    std::vector<ComPtr<IBaseFilter>> started_;
};
} // namespace

// The largest picture is 720 x 576, both limits included. The rows go over the width, set each
// side to zero, go one line over the height, and end with the exact limit.
TEST_F(XcardPictureFiltersTest, SizesAndTypesBeyondTheXcardAreRefused)
{
    struct Case {
        LONG width, height;
        HRESULT expected;
    };
    for (const Case& c : {Case{768, 576, E_INVALIDARG}, Case{0, 576, E_INVALIDARG}, Case{720, 0, E_INVALIDARG},
                          Case{720, 577, E_INVALIDARG}, Case{720, 576, S_OK}}) {
        // Preset to a failure, so a creator that never writes its result cannot pass for a
        // success.
        HRESULT hr = E_FAIL;
        ComPtr<PictureSource> source = CreatePictureSource(nullptr, c.width, c.height, kFrame, &hr);
        EXPECT_EQ(hr, c.expected) << c.width << " x " << c.height;
        EXPECT_EQ(source != nullptr, c.expected == S_OK);
    }
    const CMediaType large = Rgb32Type(768, 576);
    EXPECT_EQ(encoder_->CheckInputType(&large), E_FAIL);
    const CMediaType full = Rgb32Type(720, 576);
    EXPECT_EQ(encoder_->CheckInputType(&full), S_OK);
    // The size is the one just accepted and only the subtype changes, so the refusal can come from
    // nothing but the subtype.
    CMediaType rgb24 = Rgb32Type(720, 576);
    rgb24.SetSubtype(MEDIASUBTYPE_RGB24);
    EXPECT_EQ(encoder_->CheckInputType(&rgb24), E_FAIL);

    HRESULT hr = E_FAIL;
    // Without a place for the result code no filter is made at all.
    EXPECT_EQ(CreateNullFilter(nullptr, nullptr), nullptr);
    EXPECT_NE(CreateNullFilter(nullptr, &hr), nullptr);
    EXPECT_EQ(hr, S_OK);
    wchar_t name[] = L"x";
    // Load gives this answer although no pin has been connected in this test.
    EXPECT_EQ(source_->Load(name, nullptr), VFW_E_ALREADY_CONNECTED);
}

TEST_F(XcardPictureFiltersTest, SeekingGoesThroughTheAudioPinOnly)
{
    // A frame-timed pin stands for the audio pin.
    ComPtr<filter_test::MemoryFramesSource> audio =
        MakeComObject<filter_test::MemoryFramesSource>(Rgb32Type(kWidth, kHeight), std::vector<std::vector<BYTE>>{});
    ComPtr<IMediaSeeking> seeking;
    EXPECT_EQ(source_->Pin()->QueryInterface(IMediaSeeking::Iid, reinterpret_cast<void**>(seeking.GetAddressOf())),
              E_NOINTERFACE);
    ComPtr<IMediaPosition> position;
    EXPECT_EQ(source_->Pin()->QueryInterface(IMediaPosition::Iid, reinterpret_cast<void**>(position.GetAddressOf())),
              E_NOINTERFACE);
    // The fixture's encoder was made with a null audio pin, so its output has nobody to pass a
    // request for seeking to.
    EXPECT_EQ(encoder_->Output().QueryInterface(IMediaSeeking::Iid, reinterpret_cast<void**>(seeking.GetAddressOf())),
              E_NOINTERFACE);

    // A plain pointer without a reference of its own. It stays valid because audio is declared
    // before linked and so is destroyed after it.
    IPin* audioPin = audio->GetPin(0);
    HRESULT hr = E_FAIL;
    ComPtr<PictureEncoder> linked = CreatePictureEncoder(nullptr, &hr, 25, 1, false, audioPin);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(linked->Output().QueryInterface(IMediaSeeking::Iid, reinterpret_cast<void**>(seeking.GetAddressOf())),
              S_OK);
    ComPtr<IMediaSeeking> audioSeeking;
    ASSERT_EQ(audioPin->QueryInterface(IMediaSeeking::Iid, reinterpret_cast<void**>(audioSeeking.GetAddressOf())),
              S_OK);
    // The same pointer, not merely an equal service: the output hands out the audio pin's own
    // interface, so a seek made there acts on the audio pin directly.
    EXPECT_EQ(seeking.Get(), audioSeeking.Get());

    LPWSTR id = nullptr;
    ASSERT_EQ(linked->Output().QueryId(&id), S_OK);
    EXPECT_STREQ(id, L"Out");
    // QueryId allocates the string with the COM task allocator and leaves it to the caller to
    // free.
    CoTaskMemFree(id);
}

TEST_F(XcardPictureFiltersTest, UnchangedPicturesRepeatTheFirstEncodedFrame)
{
    ComPtr<filter_test::RecordingRenderer> renderer = MakeComObject<filter_test::RecordingRenderer>(MEDIATYPE_Video);
    Play(renderer.Get(), &renderer->Input());
    // Four samples are the first frame and at least three repeats of it.
    ASSERT_TRUE(renderer->WaitFor([](const auto& samples, bool) { return samples.size() >= 4; }));
    std::vector<filter_test::RecordedSample> samples = renderer->Samples();
    // The first frame carries the stream header; the repeats are that frame byte for byte.
    ASSERT_TRUE(StartsWith(samples[0].bytes, {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x20}));
    for (std::size_t i = 1; i < samples.size(); ++i)
        EXPECT_EQ(samples[i].bytes, samples[0].bytes) << "sample " << i;

    ColourPainter painter(200, 30, 30);
    source_->UpdatePicture(painter);
    // The painter has already run, once, when UpdatePicture returns.
    EXPECT_EQ(painter.paints, 1);
    // The length of the copy taken above, not the live count. Samples that arrived between that
    // copy and the update are searched too, which does no harm: repeats start with 00 00 01 00 and
    // cannot match 00 00 01 B6, the start code of an MPEG-4 picture without the stream header.
    const std::size_t before = samples.size();
    ASSERT_TRUE(renderer->WaitFor([&](const auto& all, bool) {
        // The minimum keeps the start of the search inside the list, even if it held fewer than
        // the earlier count.
        return std::any_of(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end(),
                           [](const filter_test::RecordedSample& s) {
                               return StartsWith(s.bytes, {0, 0, 1, 0xB6});
                           });
    }));
}

TEST_F(XcardPictureFiltersTest, AFlushOnTheAudioPathRestartsThePictureClock)
{
    ComPtr<CMemAllocator> allocator = MakeComObject<CMemAllocator>();
    // A single buffer of 64 * 48 * 4 = 12288 bytes. GetBuffer waits until it is free, so each
    // sample has to be released before the next one is asked for; nextStart does that by keeping
    // its sample local.
    ALLOCATOR_PROPERTIES wanted{1, kWidth * kHeight * 4, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(allocator->SetProperties(&wanted, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    auto nextStart = [&] {
        ComPtr<IMediaSample> sample;
        EXPECT_EQ(allocator->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0), S_OK);
        // Filled by direct call on an unconnected pin, so no streaming thread advances the clock
        // between two calls.
        EXPECT_EQ(source_->Pin()->FillBuffer(sample.Get()), S_OK);
        // Starts at -1 so that a sample without a time is not mistaken for one starting at 0.
        REFERENCE_TIME start = -1;
        REFERENCE_TIME stop = -1;
        sample->GetTime(&start, &stop);
        return start;
    };
    EXPECT_EQ(nextStart(), 0);
    EXPECT_EQ(nextStart(), kFrame);
    EXPECT_EQ(nextStart(), 2 * kFrame);

    HRESULT hr = E_FAIL;
    ComPtr<NullFilter> null = CreateNullFilter(nullptr, &hr);
    // The link comes before the flush, as it tells the Null filter which pin to restart.
    null->LinkPicturePin(source_->Pin());
    null->BeginFlush();
    null->EndFlush();
    // Without the restart the fourth picture would start at 3 * 400000 = 1200000.
    EXPECT_EQ(nextStart(), 0);
    EXPECT_EQ(nextStart(), kFrame);
    null->LinkPicturePin(nullptr);
    allocator->Decommit();
}

TEST_F(XcardPictureFiltersTest, APaintedColourReachesTheSimulatedDecoder)
{
    setenv("LUMARO_XCARD_SIMULATION", "1", 1);
    ColourPainter painter(40, 160, 220);
    // Painted before the chain starts, so the pictures the decoder receives carry this colour from
    // the first one on.
    source_->UpdatePicture(painter);
    ComPtr<XcardDecoder> decoder = MakeComObject<XcardDecoder>();
    ComPtr<IPin> videoIn;
    ASSERT_EQ(decoder->FindPin(L"Video In", videoIn.GetAddressOf()), S_OK);
    Play(decoder.Get(), videoIn.Get());
    ASSERT_TRUE(decoder->WaitForSamples(XcardStreamKind::Video, 2, 20s));
    const std::vector<BYTE> image = decoder->LastImage();
    // The image is a 40-byte header followed by the pixels: 40 + 12288 = 12328 bytes.
    ASSERT_EQ(image.size(), sizeof(BITMAPINFOHEADER) + kWidth * kHeight * 4);
    // Row 24, column 32: (24 * 64 + 32) * 4 = 6272 bytes into the pixels. As the whole picture has
    // one colour, it does not matter whether rows run top down or bottom up.
    const BYTE* centre = image.data() + sizeof(BITMAPINFOHEADER) + ((kHeight / 2) * kWidth + kWidth / 2) * 4;
    // Colour conversion and lossy coding shift the values a little, so 34 to 46 passes for a blue
    // of 40.
    EXPECT_NEAR(centre[0], 40, 6);
    EXPECT_NEAR(centre[1], 160, 6);
    EXPECT_NEAR(centre[2], 220, 6);
}
