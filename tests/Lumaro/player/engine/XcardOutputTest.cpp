// The engine's Xcard output on the simulated decoder: the output flags and HDTV index
// each output mode writes, the TV-standard cycle with a refused HDTV mode, the mode
// texts, the TV frame size, the volume rule, the picture values, the driver's registry
// values, the engine thread's first and last steps, and the frame's TV picture that the
// picture path shows.
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "Lumaro/player/engine/EngineCommandsTestParts.h"
#include "Lumaro/player/engine/OutputVolume.h"
#include "Lumaro/player/engine/XcardFramePainter.h"
#include "Lumaro/player/engine/XcardModes.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/RecordingParts.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassFactory.h"
#include "platform/devices/XcardDecoder.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKey.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// What the Xcard tests read of the engine.
class EngineOutputProbe {
public:
    explicit EngineOutputProbe(PlaybackEngine& engine) : engine_(engine) {}
    LONG Width() const { return engine_.xcardWidth_; }
    LONG Height() const { return engine_.xcardHeight_; }
    // Calls the engine's calculation directly, since the command tested below takes no picture
    // argument here. A nonzero argument asks for the size used for still pictures, where the PAL
    // default counts; the width is dropped.
    long TvLines(int forPicture)
    {
        long width = 0;
        long height = 0;
        engine_.GetTvFrameSize(forPicture, &width, &height);
        return height;
    }

private:
    // Not owned: the engine must outlive the probe, so the fixture declares the engine first.
    PlaybackEngine& engine_;
};

namespace {

// Ends with a backslash so that the helpers can append a subkey name as it is.
constexpr wchar_t kRealmagic[] = L"Software\\Sigma Designs\\REALmagic\\20\\";

// Hands out the test's one decoder whenever the engine creates the Xcard decoder.
class OneDecoderFactory final : public ComObject<IClassFactory> {
public:
    explicit OneDecoderFactory(IBaseFilter* decoder) : decoder_(decoder) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        // Aggregation is refused. Otherwise the caller gets a further reference to the same
        // decoder, so what the engine sets on "its" decoder can be read back through the fixture's
        // Card().
        return outer ? E_FAIL : decoder_->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    ComPtr<IBaseFilter> decoder_;
};

// Returns void because the ASSERT macros need it. A failed assertion leaves just this helper, and
// the calling test runs on.
void WriteMachineText(const std::wstring& key, const wchar_t* name, const std::wstring& text)
{
    RegistryKey handle;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kRealmagic + key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, handle.Put(), nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminating null, as REG_SZ data needs: "800x600" is
    // written as eight wide characters.
    ASSERT_EQ(RegSetValueExW(handle.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// A missing key or value gives 0xFFFFFFFF, which none of the tests expects, so an unwritten value
// fails the comparison instead of passing as 0.
DWORD MachineDword(const std::wstring& key, const wchar_t* name)
{
    RegistryKey handle;
    DWORD value = 0xFFFFFFFF;
    DWORD size = sizeof(value);
    DWORD type = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kRealmagic + key).c_str(), 0, KEY_READ, handle.Put()) == ERROR_SUCCESS)
        RegQueryValueExW(handle.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    return value;
}

// Runs a started engine against one simulated decoder. Tests set the card's state and the settings
// record, send a command, and read the result from the card, the graph, the registry or the fake
// player. The settings record and the class registration are process-wide, so TearDown has to undo
// both.
class XcardOutputTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    }

    // The order matters: the settings come first because the engine's start already reads them,
    // and the decoder's class is registered before the engine can ask for it. The graph is
    // prepared last, through the probe.
    void SetUp() override
    {
        // A copy of the whole record, because settings_ refers to the process's own one and
        // changes would otherwise carry over into the next test.
        saved_ = settings_;
        settings_.xcardOutputMode = 0;
        settings_.autoFreq = 0;
        settings_.tvAspect = tvaStandard;
        settings_.xcardAudioMode = 0;
        settings_.xcardDefToPAL = 0;
        settings_.xcardVGAMode = 3;
        // Three different values, so that a swapped pair would show when the picture test reads
        // them back from the card.
        settings_.xcardBrightness = 300;
        settings_.xcardSaturation = 400;
        settings_.xcardContrast = 600;
        ComPtr<OneDecoderFactory> factory = MakeComObject<OneDecoderFactory>(decoder_.Get());
        ASSERT_EQ(CoRegisterClassObject(CLSID_XcardDecoder, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie_),
                  S_OK);
        engine_.Attach(&frame_, nullptr);
        ASSERT_EQ(engine_.Start(osmXcard, L"", L""), S_OK);
        // The decoder sits in the active graph, as the graph puts it there on the Xcard.
        MediaGraph& graph = probe_.Graph(&host_);
        // The graph must exist before Builder() is used; without one Builder() is null, as the
        // suspend test shows.
        ASSERT_EQ(graph.CreateGraph(), S_OK);
        ASSERT_EQ(graph.Builder()->AddFilter(decoder_.Get(), L"Xcard decoder"), S_OK);
    }

    void TearDown() override
    {
        // The graph probe is reset and the engine stopped while the decoder's class is still
        // registered. The settings go back last, after the engine's threads have ended.
        probe_.Reset();
        engine_.StopThreads();
        // Zero means there is nothing to revoke; a test that revokes the class itself sets the
        // cookie to 0 so that it is not revoked twice.
        if (cookie_ != 0)
            CoRevokeClassObject(cookie_);
        settings_ = saved_;
    }

    XcardDecoderControls& Card() { return decoder_->Controls(); }

    // The command writes a BSTR through the pointer passed as its argument, and the caller frees
    // it.
    std::wstring ModeText()
    {
        BSTR text = nullptr;
        engine_.SendCommand(ecGetOutputModeText, reinterpret_cast<LONG_PTR>(&text));
        // Copied before the free, since the view refers to the BSTR's own memory.
        const std::wstring result(BstrView(text));
        SysFreeString(text);
        return result;
    }

    // Members are built in this order and destroyed in reverse, and several depend on it: the
    // record variable needs the fixtures folder, the engine needs the player, and both probes need
    // the engine.
    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-xcard-output"};
    folder_test::ScopedEnvironment recordVariable_{"LUMARO_TEST_RECORD", fixtures_.File("record.txt")};
    Settings::MainRecord& settings_ = Settings::MainProcessRecord();
    Settings::MainRecord saved_;
    ComPtr<XcardDecoder> decoder_ = MakeComObject<XcardDecoder>();
    DWORD cookie_ = 0;
    graph_test::TestGraphHost host_{0};
    // The TV picture the frame hands out, when a test gives it one.
    std::vector<DWORD> tvPicture_;
    shell_test::RecordingFrame frame_{nullptr};
    engine_test::FakeEnginePlayer player_;
    PlaybackEngine engine_{&player_};
    EngineCommandsProbe probe_{engine_};
    EngineOutputProbe output_{engine_};
};

TEST_F(XcardOutputTest, EachOutputModeWritesItsFlagsAndHdtvIndex)
{
    // "flags" is the card's value before the command. Mode 1 adds 0x80, mode 2 adds 0xC0 and mode
    // 3 adds 0x200, while mode 4 drops the TV bit 0x01. Automatic frequency adds 0x08 at frequency
    // 1 and 0x02 at frequency 2, so mode 1 turns 0x01 into 0x81, or into 0x89 with it. With 0x20
    // set, 0x01 is cleared: 0x21 becomes 0xA0. Modes 1 and 2 keep the HDTV index; the others set
    // it to 0.
    const struct {
        DWORD mode;
        DWORD autoFreq;
        DWORD frequency;
        DWORD flags;
        DWORD expectedFlags;
        DWORD expectedIndex;
    } rows[] = {
        {0, 0, 1, 0x01, 0x01, 0},  {0, 1, 1, 0x01, 0x09, 0},  {0, 1, 2, 0x01, 0x03, 0}, {1, 0, 1, 0x01, 0x81, 3},
        {1, 1, 1, 0x01, 0x89, 3},  {1, 0, 1, 0x21, 0xA0, 3},  {2, 0, 1, 0x01, 0xC1, 3}, {2, 1, 2, 0x01, 0xC3, 3},
        {3, 0, 1, 0x01, 0x201, 0}, {3, 1, 2, 0x09, 0x203, 0}, {4, 0, 1, 0xE3, 0x02, 0}, {4, 1, 1, 0x03, 0x08, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " autofreq " << row.autoFreq << " flags "
                                        << row.flags);
        // The card is set afresh for each row, because the row before left its own flags there.
        Card().SetFrequency(row.frequency);
        Card().SetOutputFlags(row.flags);
        // A nonzero start index, so that an index that was kept differs from one that was reset.
        Card().SetHdtvMode(3);
        settings_.autoFreq = row.autoFreq;
        engine_.SendCommand(ecSetXcardOutputMode, static_cast<LONG_PTR>(row.mode));
        EXPECT_EQ(settings_.xcardOutputMode, row.mode);
        EXPECT_EQ(Card().OutputFlags(), row.expectedFlags);
        EXPECT_EQ(Card().HdtvMode(), row.expectedIndex);
    }
}

TEST_F(XcardOutputTest, TvStandardsCycleThroughHdtvModesSkippingTheRefusedOne)
{
    // The name before the slash appears in the mode text, and the two numbers at the end become
    // the output size: this entry gives "HDTV(720p)" and 1280 x 720.
    WriteMachineText(L"HDTV", L"mode0", L"720p/60Hz 1280 720");
    WriteMachineText(L"HDTV", L"mode1", L"1080p/60Hz 1920 1080");
    WriteMachineText(L"HDTV", L"mode2", L"1080i/60Hz 1920 1080");
    // The text of mode 1 is well formed, so it is the card's refusal that makes the cycle go from
    // index 0 to index 2.
    Card().RefuseHdtvModes({1});
    Card().SetFrequency(1);
    Card().SetOutputFlags(0x81);
    settings_.xcardOutputMode = 1;
    settings_.autoFreq = 1;
    // The card's flags are 0x81, the same as at the NTSC step below; the automatic frequency
    // setting makes the difference in the text.
    EXPECT_EQ(ModeText(), L"AutoFreq (PAL60)");

    const struct {
        const wchar_t* text;
        DWORD flags;
        DWORD index;
        LONG width;
        LONG height;
    } steps[] = {
        {L"NTSC", 0x81, 0, 720, 480},
        {L"PAL", 0x83, 0, 720, 576},
        {L"PAL60", 0x89, 0, 720, 480},
        {L"HDTV(720p)", 0xA0, 0, 1280, 720},
        {L"HDTV(1080i)", 0xA0, 2, 1920, 1080},
        {L"Auto (NTSC)", 0x91, 0, 720, 480},
        {L"AutoFreq (PAL60)", 0x89, 0, 720, 480},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(WideToUtf8(step.text));
        // Each step starts from the state the previous one left, so the rows depend on their
        // order. Bit 0x80 of output mode 1 stays set throughout, and after seven steps the cycle
        // is back at its start.
        engine_.SendCommand(ecChangeTvStandard);
        EXPECT_EQ(ModeText(), step.text);
        EXPECT_EQ(Card().OutputFlags(), step.flags);
        EXPECT_EQ(Card().HdtvMode(), step.index);
        EXPECT_EQ(output_.Width(), step.width);
        EXPECT_EQ(output_.Height(), step.height);
    }
    EXPECT_EQ(settings_.autoFreq, 1u);
}

TEST_F(XcardOutputTest, TheTickFollowsANewFrequencyOnlyWithTheAutomaticStandard)
{
    // At 50 Hz the first row gains the PAL bit, 0x01 to 0x03. The second keeps its flags, but the
    // size follows the frequency because 0x11 is the card's automatic standard. The third is fixed
    // NTSC and keeps both its flags and 480 lines.
    const struct {
        DWORD autoFreq;
        DWORD flags;
        DWORD expectedFlags;
        LONG expectedHeight;
    } rows[] = {{1, 0x01, 0x03, 576}, {0, 0x11, 0x11, 576}, {0, 0x01, 0x01, 480}};
    probe_.Playing(emkFile);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "autofreq " << row.autoFreq << " flags " << row.flags);
        settings_.autoFreq = row.autoFreq;
        Card().SetFrequency(XcardFrequency60);
        Card().SetOutputFlags(row.flags);
        // Lets the engine take in 60 Hz first, so that 50 Hz is a change when the tick comes.
        engine_.SendCommand(ecApplyXcardSettings);
        ASSERT_EQ(output_.Height(), 480);
        // The material turns to 50 Hz while it plays.
        Card().SetFrequency(XcardFrequency50);
        // Applying the settings may have rewritten the flags, so they are put back; what differs
        // after the tick is then the tick's doing.
        Card().SetOutputFlags(row.flags);
        // The tick reports a failure through this pointer; a change of frequency must leave it at
        // 0.
        int failed = 0;
        engine_.SendCommand(ecTick, 1000, reinterpret_cast<LONG_PTR>(&failed));
        EXPECT_EQ(Card().OutputFlags(), row.expectedFlags);
        EXPECT_EQ(output_.Height(), row.expectedHeight);
        EXPECT_EQ(failed, 0);
    }
    // The same frequency on the next tick leaves the card alone, on the TV as on VGA.
    settings_.autoFreq = 1;
    engine_.SendCommand(ecApplyXcardSettings);
    // Set by hand as a marker: if the tick wrote the flags again at 50 Hz, they would become 0x03.
    Card().SetOutputFlags(0x01);
    engine_.SendCommand(ecTick, 1000);
    EXPECT_EQ(Card().OutputFlags(), 0x01u);
    settings_.xcardOutputMode = 4;
    Card().SetFrequency(XcardFrequency60);
    engine_.SendCommand(ecTick, 1000);
    // VGA has no TV bit, so 60 Hz gives 0x08 alone, without 0x01.
    EXPECT_EQ(Card().OutputFlags(), 0x08u);
    // The same marker for VGA: a second write at the unchanged frequency would bring 0x08 back.
    Card().SetOutputFlags(0x00);
    engine_.SendCommand(ecTick, 1000);
    EXPECT_EQ(Card().OutputFlags(), 0x00u);
}

TEST_F(XcardOutputTest, OtherOutputModesNeverReachHdtv)
{
    // From PAL60 the next standard is the automatic one: 0x08 gives way to 0x10, while bit 0x200
    // of output mode 3 stays, so 0x209 becomes 0x211.
    Card().SetOutputFlags(0x209);
    settings_.xcardOutputMode = 3;
    engine_.SendCommand(ecChangeTvStandard);
    EXPECT_EQ(Card().OutputFlags(), 0x211u);
    EXPECT_EQ(ModeText(), L"Auto (NTSC)");

    settings_.xcardOutputMode = 4;
    // On VGA there is no TV standard to change, so the command leaves the flags as they are.
    Card().SetOutputFlags(0x02);
    engine_.SendCommand(ecChangeTvStandard);
    EXPECT_EQ(Card().OutputFlags(), 0x02u);
    EXPECT_EQ(ModeText(), L"VGA");
}

TEST_F(XcardOutputTest, ProgressiveModeSizesTheOutputAndBadTextsKeepNtsc)
{
    settings_.xcardOutputMode = 4;
    WriteMachineText(L"Progressive", L"mode3", L"800x600");
    // The engine wrote "Current" from "XcardVGAMode" at its start.
    EXPECT_EQ(MachineDword(L"Progressive", L"Current"), 3u);
    engine_.SendCommand(ecApplyXcardSettings);
    EXPECT_EQ(output_.Width(), 800);
    EXPECT_EQ(output_.Height(), 600);

    // A width out of range, a text without the "x" separator and a negative width. Each falls back
    // to 720 x 480 and does not keep the 800 x 600 applied before.
    for (const wchar_t* text : {L"99999x600", L"800 by 600", L"-1x5"}) {
        WriteMachineText(L"Progressive", L"mode3", text);
        engine_.SendCommand(ecApplyXcardSettings);
        EXPECT_EQ(output_.Width(), 720) << WideToUtf8(text);
        EXPECT_EQ(output_.Height(), 480) << WideToUtf8(text);
    }
}

TEST_F(XcardOutputTest, HdtvModeTextsParseWithBounds)
{
    XcardModeSize mode;
    ASSERT_TRUE(ParseHdtvMode(L"1080i/60Hz 1920 1080", &mode));
    EXPECT_EQ(mode.name, L"1080i");
    EXPECT_EQ(mode.width, 1920);
    EXPECT_EQ(mode.height, 1080);
    // Without the slash there is no name to split off, and the parse fails.
    EXPECT_FALSE(ParseHdtvMode(L"1080i 60Hz 1920 1080", &mode));
    // A size out of bounds does not fail the parse: the name still counts and the width is 0, so
    // callers must check the size as well as the result.
    ASSERT_TRUE(ParseHdtvMode(L"huge/60Hz 100000 1080", &mode));
    EXPECT_EQ(mode.width, 0);
    // "Hz" is missing after the slash, so the name is kept but no size is read.
    ASSERT_TRUE(ParseHdtvMode(L"nohz/60 1920 1080", &mode));
    EXPECT_EQ(mode.name, L"nohz");
    EXPECT_EQ(mode.width, 0);
}

TEST_F(XcardOutputTest, TvFrameSizeFollowsTheStandardAndDefToPal)
{
    int width = 0;
    int height = 0;
    Card().SetOutputFlags(0x03);
    engine_.SendCommand(ecGetTvFrameSize, reinterpret_cast<LONG_PTR>(&width), reinterpret_cast<LONG_PTR>(&height));
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 576);

    // With the automatic standard the frequency decides, and 60 Hz gives 480 lines. The PAL
    // default then raises still pictures alone to 576, until 50 Hz gives 576 for playback too.
    Card().SetOutputFlags(0x11);
    Card().SetFrequency(1);
    EXPECT_EQ(output_.TvLines(0), 480);
    EXPECT_EQ(output_.TvLines(1), 480);
    settings_.xcardDefToPAL = 1;
    EXPECT_EQ(output_.TvLines(1), 576);
    Card().SetFrequency(2);
    EXPECT_EQ(output_.TvLines(0), 576);

    // The PAL default and 50 Hz are still set from above, yet neither raises the lines on an HDTV
    // output.
    Card().SetOutputFlags(0x21);
    EXPECT_EQ(output_.TvLines(1), 480);
    // VGA output (neither TV nor HDTV) and AutoFreq at 60 Hz for pictures.
    Card().SetOutputFlags(0x00);
    EXPECT_EQ(output_.TvLines(0), 480);
    // The PAL default is still on: at 60 Hz playback gets 480 lines and a still picture 576.
    settings_.autoFreq = 1;
    Card().SetOutputFlags(0x09);
    Card().SetFrequency(1);
    EXPECT_EQ(output_.TvLines(0), 480);
    EXPECT_EQ(output_.TvLines(1), 576);
}

TEST_F(XcardOutputTest, PictureValuesAudioModeAndRegistryValuesReachTheCard)
{
    engine_.SendCommand(ecApplyXcardPicture);
    const XcardPictureValues picture = Card().Picture();
    EXPECT_EQ(picture.brightness, 300u);
    EXPECT_EQ(picture.saturation, 400u);
    EXPECT_EQ(picture.contrast, 600u);

    // The argument is the new audio mode, which must reach both the card and the stored settings.
    engine_.SendCommand(ecXcardReseek, 2);
    EXPECT_EQ(Card().AudioMode(), 2u);
    EXPECT_EQ(settings_.xcardAudioMode, 2u);

    settings_.tvAspect = tvaWide;
    engine_.SendCommand(ecApplyXcardSettings);
    EXPECT_EQ(MachineDword(L"DVD", L"UserAspectRatio"), 3u);
    EXPECT_EQ(MachineDword(L"DVD", L"UserVideoOutputMode"), 0u);
    EXPECT_EQ(MachineDword(L"DirectShow", L"TvPrefMode"), 3u);
    // The second pass expects a different number in each value, so a value written once and never
    // updated would fail.
    settings_.tvAspect = tvaStandard;
    engine_.SendCommand(ecApplyXcardSettings);
    EXPECT_EQ(MachineDword(L"DVD", L"UserAspectRatio"), 2u);
    EXPECT_EQ(MachineDword(L"DVD", L"UserVideoOutputMode"), 2u);
    EXPECT_EQ(MachineDword(L"DirectShow", L"TvPrefMode"), 2u);
}

TEST_F(XcardOutputTest, EngineEndRestoresTheCardsFlagsAndAudioMode)
{
    Card().SetOutputFlags(0xC3);
    Card().SetAudioMode(2);
    // TearDown stops the engine again, so a second call has to be harmless. Of the flags just 0x80
    // is cleared: 0xC3 becomes 0x43.
    engine_.StopThreads();
    EXPECT_EQ(Card().OutputFlags(), 0x43u);
    EXPECT_EQ(Card().AudioMode(), 0u);
}

// The picture the stopped engine's graph shows on the TV: its lines and whether the
// decoder takes it.
long PictureLines(MediaGraph& graph)
{
    ComPtr<IPin> pin;
    CMediaType type;
    // No picture source, no output pin, an unconnected pin or another format gives 0, which
    // matches none of the expected line counts.
    if (!graph.PictureSourceFilter() || FAILED(graph::FindOutputPin(graph.PictureSourceFilter(), pin))
        || FAILED(pin->ConnectionMediaType(&type)) || type.formattype != FORMAT_VideoInfo)
        return 0;
    // The height is negative in a top-down bitmap, so its sign is dropped.
    return std::abs(reinterpret_cast<const VIDEOINFOHEADER*>(type.Format())->bmiHeader.biHeight);
}

TEST_F(XcardOutputTest, AnOutputChangeWhileStoppedShowsThePictureGraphOnTheNewStandard)
{
    MediaGraph& graph = probe_.Graph(&host_);
    // The second row starts with the first row's picture still showing, so it covers replacing a
    // picture graph as well as building one.
    const struct {
        DWORD flags;
        long lines;
        float pixelAspect;
    } rows[] = {{0x03, 576, 1.2f}, {0x01, 480, 1.0f}};
    // Held, so that a new filter cannot take the old one's address.
    ComPtr<IBaseFilter> previous;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.flags);
        Card().SetOutputFlags(row.flags);
        engine_.SendCommand(ecApplyXcardOutput);
        // A new graph: the card's decoder fed by a picture of the standard's size.
        ASSERT_NE(graph.PictureSourceFilter(), nullptr);
        EXPECT_NE(graph.PictureSourceFilter(), previous.Get());
        previous = graph.PictureSourceFilter();
        // The cast makes both sides the same interface pointer; the object's address as another
        // type could differ.
        EXPECT_EQ(graph.XcardDecoderFilter(), static_cast<IBaseFilter*>(decoder_.Get()));
        EXPECT_EQ(PictureLines(graph), row.lines);
        // The graph delivers on its own threads, so the test waits for a sample, for up to a
        // minute.
        EXPECT_TRUE(decoder_->WaitForSamples(XcardStreamKind::Video, 1, 60s));
        // The player draws its pictures for the TV frame.
        EXPECT_EQ(player_.outputGeometry.maxTextureWidth, 720);
        EXPECT_EQ(player_.outputGeometry.maxTextureHeight, row.lines);
        EXPECT_EQ(player_.outputGeometry.outputWidth, 720);
        EXPECT_EQ(player_.outputGeometry.outputHeight, row.lines);
        EXPECT_FLOAT_EQ(player_.outputGeometry.pixelAspect, row.pixelAspect);
        EXPECT_EQ(Card().OutputFlags(), row.flags);
        EXPECT_TRUE(engine_.IsStopped());
    }
}

TEST_F(XcardOutputTest, WhatPlaysIsNotReopenedByAnOutputChange)
{
    MediaGraph& graph = probe_.Graph(&host_);
    // Marks the engine as playing; in the stopped state the same command builds a picture graph,
    // as the test above shows.
    probe_.Playing(emkFile);
    Card().SetOutputFlags(0x03);
    engine_.SendCommand(ecApplyXcardOutput);
    EXPECT_EQ(graph.PictureSourceFilter(), nullptr);
    EXPECT_EQ(graph.XcardDecoderFilter(), nullptr);
    // The player is still told the new size: an output change while playing skips the graph but
    // not the geometry.
    EXPECT_EQ(player_.outputGeometry.outputHeight, 576);
}

TEST_F(XcardOutputTest, AStopThatAsksForItShowsThePictureGraphAfterWhatPlayed)
{
    MediaGraph& graph = probe_.Graph(&host_);
    // The picture comes back when the stop asks for it and something was playing; either one alone
    // is not enough.
    const struct {
        LONG_PTR reopen;
        bool playing;
        bool picture;
    } rows[] = {{1, true, true}, {0, true, false}, {1, false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "reopen " << row.reopen << " playing " << row.playing);
        // Removes the picture graph an earlier row may have left, so that a picture found below
        // comes from this row's stop.
        graph.Close();
        if (row.playing)
            probe_.Playing(emkFile);
        engine_.SendCommand(ecStop, row.reopen, 1);
        EXPECT_TRUE(engine_.IsStopped());
        EXPECT_EQ(graph.PictureSourceFilter() != nullptr, row.picture);
        if (row.picture) {
            EXPECT_TRUE(decoder_->WaitForSamples(XcardStreamKind::Video, 1, 60s));
        }
    }
}

TEST_F(XcardOutputTest, SuspendStopsAndLetsTheCardsDecoderObjectGo)
{
    MediaGraph& graph = probe_.Graph(&host_);
    // Creates the decoder object up front, so that the null check after the suspend has something
    // to prove.
    ASSERT_EQ(graph.CreateXcardDecoderObject(), S_OK);
    probe_.Playing(emkFile);
    engine_.SendCommand(ecSuspend);
    EXPECT_TRUE(engine_.IsStopped());
    EXPECT_EQ(graph.XcardDecoderFilter(), nullptr);
    // A null builder shows that the whole graph went, not just the decoder.
    EXPECT_EQ(graph.Builder(), nullptr);
}

TEST_F(XcardOutputTest, ResumeRebuildsThePictureAtThePalDefaultAndLeavesItOtherwise)
{
    MediaGraph& graph = probe_.Graph(&host_);
    // The automatic standard leaves room for the PAL default to matter: the picture has 480 lines
    // now and 576 once the default is set and the resume carries the picture flag.
    Card().SetOutputFlags(0x11);
    engine_.SendCommand(ecApplyXcardOutput);
    ASSERT_EQ(PictureLines(graph), 480);
    // Held, so that a new filter cannot take its address.
    const ComPtr<IBaseFilter> shown(graph.PictureSourceFilter());

    // Without the picture flag a picture that shows stays as it is.
    engine_.SendCommand(ecResumeXcard, 0);
    EXPECT_EQ(graph.PictureSourceFilter(), shown.Get());

    settings_.xcardDefToPAL = 1;
    engine_.SendCommand(ecResumeXcard, 1);
    EXPECT_NE(graph.PictureSourceFilter(), shown.Get());
    EXPECT_EQ(PictureLines(graph), 576);
    EXPECT_TRUE(decoder_->WaitForSamples(XcardStreamKind::Video, 1, 60s));
}

// Whether the decoder comes to show the colour (0xRRGGBB) at the centre of its picture
// within the next pictures it takes.
bool DecoderShows(XcardDecoder& decoder, DWORD colour)
{
    // Looks at the latest image, then waits for another, up to 30 times, because pictures with the
    // earlier colour may still be on their way.
    for (int picture = 0; picture < 30; ++picture) {
        const std::vector<BYTE> image = decoder.LastImage();
        if (image.size() > sizeof(BITMAPINFOHEADER)) {
            const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
            const LONG width = header->biWidth;
            const LONG height = std::abs(header->biHeight);
            // Byte offset of the middle pixel behind the header, at four bytes a pixel without row
            // padding. For 720 x 480 that is 40 + (240 * 720 + 360) * 4 = 692680.
            const std::size_t centre = sizeof(BITMAPINFOHEADER) + std::size_t(height / 2 * width + width / 2) * 4;
            // The bytes lie in the order blue, green, red, and each may be off by 6: for 0xDCA028
            // the blue byte 40 passes from 34 to 46. The size check keeps the three reads inside
            // the image.
            if (centre + 3 <= image.size() && std::abs(image[centre] - int(colour & 0xFF)) <= 6
                && std::abs(image[centre + 1] - int((colour >> 8) & 0xFF)) <= 6
                && std::abs(image[centre + 2] - int((colour >> 16) & 0xFF)) <= 6)
                return true;
        }
        // The count is a running total, so one more than the present total means a further
        // picture. If none comes within 20 seconds, the answer is no.
        if (!decoder.WaitForSamples(XcardStreamKind::Video, decoder.Record(XcardStreamKind::Video).samples + 1, 20s))
            return false;
    }
    return false;
}

TEST_F(XcardOutputTest, ThePictureShownIsTheFramesTvPictureAndResumeSendsItAgain)
{
    // Exactly the size of the 480-line TV frame. The frame keeps using this memory, which is why
    // the later fill changes its picture without another call; the vector must not be resized
    // meanwhile.
    tvPicture_.assign(720 * 480, 0xDCA028);
    frame_.UseXcardPicture(tvPicture_.data(), 720, 480);
    MediaGraph& graph = probe_.Graph(&host_);
    Card().SetOutputFlags(0x11);
    engine_.SendCommand(ecApplyXcardOutput);
    IBaseFilter* const shown = graph.PictureSourceFilter();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(DecoderShows(*decoder_, 0xDCA028));

    // The frame's picture changed: a resume without the picture flag sends it through
    // the same picture path.
    std::fill(tvPicture_.begin(), tvPicture_.end(), 0x30C050);
    engine_.SendCommand(ecResumeXcard, 0);
    // The same source filter as before, so the new colour came through the existing graph and not
    // through a rebuilt one.
    EXPECT_EQ(graph.PictureSourceFilter(), shown);
    EXPECT_TRUE(DecoderShows(*decoder_, 0x30C050));
}

TEST(XcardFramePainterTest, TheFramesPictureIsDrawnAtThePictureSourcesSize)
{
    // 4 x 2 pixels, each its own value.
    DWORD tv[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Scaling repeats or skips pixels and does not blend them. At 8 x 4 each pixel becomes a 2 x 2
    // block; at 2 x 1 columns 0 and 2 of the top row remain, the values 1 and 3.
    const struct {
        LONG width;
        LONG height;
        std::vector<DWORD> painted;
    } rows[] = {
        {4, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
        {8, 4, {1, 1, 2, 2, 3, 3, 4, 4, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 5, 5, 6, 6, 7, 7, 8, 8}},
        {2, 1, {1, 3}},
    };
    shell_test::RecordingFrame frame(nullptr);
    frame.UseXcardPicture(tv, 4, 2);
    // One painter serves every size and the case without a picture, so it has to ask the frame for
    // its picture at each paint.
    XcardFramePainter painter(frame);
    for (const auto& row : rows) {
        // Filled with a value that no row expects, so a pixel left unpainted shows up.
        std::vector<DWORD> buffer(row.painted.size(), 0xFFFFFFFF);
        painter.Paint(reinterpret_cast<BYTE*>(buffer.data()), row.width, row.height);
        EXPECT_EQ(buffer, row.painted) << row.width << " x " << row.height;
    }
    // Without a picture of the frame's the picture is black.
    frame.UseXcardPicture(nullptr, 0, 0);
    std::vector<DWORD> buffer(6, 0xFFFFFFFF);
    painter.Paint(reinterpret_cast<BYTE*>(buffer.data()), 3, 2);
    EXPECT_EQ(buffer, std::vector<DWORD>(6, 0));
}

TEST_F(XcardOutputTest, AReopenWithoutADecoderLeavesTheEngineStoppedWithoutAPicture)
{
    MediaGraph& graph = probe_.Graph(&host_);
    // From here on the decoder cannot be created, which makes the picture graph's reopening fail.
    CoRevokeClassObject(cookie_);
    cookie_ = 0;
    engine_.SendCommand(ecResumeXcard, 0);
    EXPECT_EQ(graph.PictureSourceFilter(), nullptr);
    EXPECT_EQ(graph.XcardDecoderFilter(), nullptr);
    EXPECT_TRUE(engine_.IsStopped());
}

TEST(XcardVolumeTest, XcardStepsSixPerPercentAndAudioModeTwoIsFixed)
{
    // Volume runs from 0 to 1000. On the Xcard each unit below 1000 takes 0.6 off the level, so
    // 500 gives -300 and 100 gives -540; elsewhere it takes 4, so 500 gives -2000. Volume 0 is
    // silence at -10000, not -600, and 1500 counts as 1000. Audio mode 2 holds the Xcard at -300
    // even at volume 0, but has no effect elsewhere. Muting overrides all of this.
    const struct {
        DWORD volume;
        bool muted;
        bool xcard;
        DWORD audioMode;
        LONG level;
    } rows[] = {
        {0, false, true, 0, -10000},   {500, false, true, 0, -300},    {1000, false, true, 0, 0},
        {100, false, true, 0, -540},   {1500, false, true, 0, 0},      {500, false, false, 0, -2000},
        {100, false, true, 2, -300},   {0, false, true, 2, -300},      {100, false, false, 2, -3600},
        {1000, true, true, 2, -10000}, {1000, true, false, 0, -10000},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RendererVolume(row.volume, row.muted, row.xcard, row.audioMode), row.level)
            << row.volume << " muted " << row.muted << " xcard " << row.xcard << " mode " << row.audioMode;
}

} // namespace
