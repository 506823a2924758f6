// The simulated Xcard decoder software: its classes exist only under the simulation,
// the PCM Swapper swaps 16-bit PCM at the two rates and refuses the rest, and the
// decoder's output, audio and picture controls keep and log what is written.
#include "platform/com/ClassFactory.h"
#include "platform/devices/XcardBoard.h"
#include "platform/devices/XcardDecoderControls.h"
#include "platform/devices/XcardPcmSwapper.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/core/MemAllocator.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Builds a stereo type whose derived fields agree: at 48000 Hz and 16 bits a block is 2 * 16 / 8 =
// 4 bytes and a second 192000. A tag other than 1 changes both the subtype and the format tag,
// which is how the float case differs from PCM.
CMediaType Pcm(DWORD rate, WORD bits, WORD tag = 1)
{
    CMediaType type(MEDIATYPE_Audio);
    type.SetSubtype(tag == 1 ? MEDIASUBTYPE_PCM : SubtypeFromCode(tag));
    type.SetFormatType(FORMAT_WaveFormatEx);
    auto* format = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    format->wFormatTag = tag;
    format->nChannels = 2;
    format->nSamplesPerSec = rate;
    format->wBitsPerSample = bits;
    format->nBlockAlign = static_cast<WORD>(2 * bits / 8);
    format->nAvgBytesPerSec = rate * format->nBlockAlign;
    format->cbSize = 0;
    return type;
}

TEST(XcardDecoderSoftwareTest, WithoutTheSimulationNoXcardClassCreates)
{
    // Both halves run in a child, so the environment variable and the class registrations they
    // change stay out of the other tests. The lambda's result tells the failing step: 10 means
    // registration claimed success, 11 that a class answered something other than not registered.
    EXPECT_EQ(RunChild([] {
                  unsetenv("LUMARO_XCARD_SIMULATION");
                  if (RegisterXcardBoardSimulation())
                      return 10;
                  for (const CLSID& clsid : {CLSID_XcardDevice, CLSID_XcardDecoder, CLSID_XcardMpegSplitter,
                                             CLSID_XcardAviSplitter, CLSID_XcardSource, CLSID_XcardPcmSwapper}) {
                      ComPtr<IUnknown> object;
                      if (CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::Iid,
                                           reinterpret_cast<void**>(object.GetAddressOf()))
                          != REGDB_E_CLASSNOTREG)
                          return 11;
                  }
                  return 0;
              }),
              0);
    // With the variable set the same registration must succeed. Here 10 is a refused registration,
    // 13 a decoder, splitter or source that does not create, 11 the swapper, and 12 a swapper
    // without its two named pins.
    EXPECT_EQ(RunChild([] {
                  setenv("LUMARO_XCARD_SIMULATION", "1", 1);
                  if (!RegisterXcardBoardSimulation())
                      return 10;
                  for (const CLSID& clsid :
                       {CLSID_XcardDecoder, CLSID_XcardMpegSplitter, CLSID_XcardAviSplitter, CLSID_XcardSource}) {
                      ComPtr<IBaseFilter> filter;
                      if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IBaseFilter::Iid,
                                                  reinterpret_cast<void**>(filter.GetAddressOf()))))
                          return 13;
                  }
                  ComPtr<IBaseFilter> swapper;
                  if (FAILED(CoCreateInstance(CLSID_XcardPcmSwapper, nullptr, CLSCTX_ALL, IBaseFilter::Iid,
                                              reinterpret_cast<void**>(swapper.GetAddressOf()))))
                      return 11;
                  ComPtr<IPin> input;
                  ComPtr<IPin> output;
                  return SUCCEEDED(swapper->FindPin(L"Input", input.GetAddressOf()))
                          && SUCCEEDED(swapper->FindPin(L"Output", output.GetAddressOf()))
                      ? 0
                      : 12;
              }),
              0);
}

TEST(XcardDecoderSoftwareTest, PcmSwapperTakesSixteenBitPcmAtTheTwoRatesOnly)
{
    ComPtr<XcardPcmSwapper> swapper = MakeComObject<XcardPcmSwapper>();
    struct Case {
        const char* name;
        CMediaType type;
        HRESULT expected;
    } cases[] = {
        {"48 kHz", Pcm(48000, 16), S_OK},
        {"44.1 kHz", Pcm(44100, 16), S_OK},
        {"22.05 kHz", Pcm(22050, 16), VFW_E_TYPE_NOT_ACCEPTED},
        {"8-bit", Pcm(48000, 8), VFW_E_TYPE_NOT_ACCEPTED},
        {"24-bit", Pcm(48000, 24), VFW_E_TYPE_NOT_ACCEPTED},
        {"float", Pcm(48000, 32, 3), VFW_E_TYPE_NOT_ACCEPTED},
    };
    // The cases go straight to CheckInputType, so no pin or graph is needed; the trace names the
    // case that fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(swapper->CheckInputType(&c.type), c.expected);
    }
    // A type with another major type must be refused even though it carries no format block to
    // look at.
    CMediaType video(MEDIATYPE_Video);
    EXPECT_EQ(swapper->CheckInputType(&video), VFW_E_TYPE_NOT_ACCEPTED);
}

TEST(XcardDecoderSoftwareTest, PcmSwapperSwapsTheBytesOfEverySample)
{
    ComPtr<XcardPcmSwapper> swapper = MakeComObject<XcardPcmSwapper>();
    auto allocator = MakeComObject<CMemAllocator>();
    // Two buffers, because the input and the output sample are held at the same time; with one,
    // the second GetBuffer would wait for a buffer that never comes back. The properties must be
    // set before Commit, which allocates by them.
    ALLOCATOR_PROPERTIES wanted{2, 64, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(allocator->SetProperties(&wanted, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    ComPtr<IMediaSample> input;
    ComPtr<IMediaSample> output;
    ASSERT_EQ(allocator->GetBuffer(input.GetAddressOf(), nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(allocator->GetBuffer(output.GetAddressOf(), nullptr, nullptr, 0), S_OK);
    BYTE* in = nullptr;
    BYTE* out = nullptr;
    input->GetPointer(&in);
    output->GetPointer(&out);
    // Four little-endian samples, 0x0201, 0x0403, 0x7FFF and 0x8000. The last two are the extremes
    // of the 16-bit range, so a swap that treated them as signed numbers and clipped or extended
    // them would show.
    const BYTE samples[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0x7F, 0x00, 0x80};
    std::copy(std::begin(samples), std::end(samples), in);
    // The buffer holds 64 bytes but only these 8 are sound; the output must report the same
    // length, not the buffer's size.
    input->SetActualDataLength(sizeof samples);
    ASSERT_EQ(swapper->Transform(input.Get(), output.Get()), S_OK);
    EXPECT_EQ(output->GetActualDataLength(), static_cast<LONG>(sizeof samples));
    EXPECT_EQ(std::vector<BYTE>(out, out + sizeof samples),
              (std::vector<BYTE>{0x02, 0x01, 0x04, 0x03, 0x7F, 0xFF, 0x80, 0x00}));
    // Both samples go back to the allocator before it is decommitted, so no buffer is still out at
    // that point.
    input = nullptr;
    output = nullptr;
    allocator->Decommit();
}

TEST(XcardDecoderSoftwareTest, ControlsKeepWhatIsWrittenLogEachCallAndRefuseListedHdtvModes)
{
    XcardDecoderControls controls;
    // These two calls set up what the controls will answer. They leave no entry in the log, which
    // begins with GetFrequency below.
    controls.SetFrequency(XcardFrequency50);
    controls.RefuseHdtvModes({3, 7});
    DWORD frequency = 0;
    DWORD flags = 0;
    EXPECT_EQ(controls.GetFrequency(&frequency), S_OK);
    EXPECT_EQ(frequency, XcardFrequency50);
    // Only the status is checked, as nothing has been written to the flags yet.
    EXPECT_EQ(controls.GetOutputFlags(&flags), S_OK);
    EXPECT_EQ(controls.SetOutputFlags(0x21), S_OK);
    EXPECT_EQ(controls.SetHdtvMode(2), S_OK);
    // A refused mode must not replace the one in force: the read below still gives 2. The attempt
    // is logged all the same.
    EXPECT_EQ(controls.SetHdtvMode(3), E_FAIL);
    DWORD index = 0;
    EXPECT_EQ(controls.GetHdtvMode(&index), S_OK);
    EXPECT_EQ(index, 2U);
    EXPECT_EQ(controls.SetAudioMode(2), S_OK);
    EXPECT_EQ(controls.SetAudioChannel(1), S_OK);
    EXPECT_EQ(controls.SetBrightness(600), S_OK);
    EXPECT_EQ(controls.SetSaturation(400), S_OK);
    EXPECT_EQ(controls.SetContrast(1000), S_OK);

    // These plain accessors read the kept values without adding to the log.
    EXPECT_EQ(controls.OutputFlags(), 0x21U);
    EXPECT_EQ(controls.HdtvMode(), 2U);
    EXPECT_EQ(controls.AudioMode(), 2U);
    EXPECT_EQ(controls.AudioChannel(), 1U);
    const XcardPictureValues picture = controls.Picture();
    EXPECT_EQ(picture.brightness, 600U);
    EXPECT_EQ(picture.saturation, 400U);
    EXPECT_EQ(picture.contrast, 1000U);
    // Entries come in call order, with a written value in upper-case hex and a getter's name
    // alone: 600 is 0x258, 400 is 0x190 and 1000 is 0x3E8.
    EXPECT_EQ(controls.Calls(),
              (std::vector<std::string>{"GetFrequency", "GetOutputFlags", "SetOutputFlags 0x21", "SetHdtvMode 0x2",
                                        "SetHdtvMode 0x3", "GetHdtvMode", "SetAudioMode 0x2", "SetAudioChannel 0x1",
                                        "SetBrightness 0x258", "SetSaturation 0x190", "SetContrast 0x3E8"}));
    // Comes after the log is compared, so this call cannot disturb the expected list.
    EXPECT_EQ(controls.GetOutputFlags(nullptr), E_POINTER);
}

} // namespace
