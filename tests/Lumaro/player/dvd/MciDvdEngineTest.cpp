// The MCI DVD engine on the simulated Xcard device, with the DVD folder of
// XcardDvdFixture made once for the suite.
#include "Lumaro/player/dvd/MciDvdEngine.h"
#include "Lumaro/player/dvd/DvdEngines.h"
#include "Lumaro/player/dvd/XcardDvdFixture.h"
#include "Lumaro/player/engine/EngineHosts.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/com/Stream.h"
#include "platform/devices/mci/ReelMagicDevice.h"
#include "platform/kernel/Clock.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts the pause notifications of one test; gtest builds a new fixture for each test, so the
// count starts at 0.
class PauseCountingHost final : public DvdEngineHost {
public:
    int changes = 0;
    void PauseStateChanged() override { ++changes; }
};

// Opens a DVD engine on the fixture's disc under a clock that the test moves by hand, and reads
// back from the MCI call log what was sent to the device.
class MciDvdEngineTest : public dvd_test::XcardDvdFixture {
protected:
    void SetUp() override
    {
        XcardDvdFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        // From here on time stands still until a test calls clock.Advance, which makes the
        // positions below exact.
        SetCurrentClock(&clock);
        Settings::SetUserDword(L"UseRMDVDCtrl", 0);
        ClearMciCallLog();
    }
    void TearDown() override
    {
        // The engines go first, while the manual clock and the base fixture are still in place for
        // an engine that a test left open.
        engines.reset();
        SetCurrentClock(nullptr);
        XcardDvdFixture::TearDown();
    }

    // Opens the disc as the playback engine does on the Xcard output.
    BOOL OpenDisc(BOOL* regionError, const std::string& ifo = {})
    {
        // current is passed on by address, so the selection can leave a different engine in it
        // than the one chosen at the start. An empty ifo means the fixture's own disc.
        current = DvdEngineAtStart(engines->Choice(), osmXcard);
        return OpenDvdWithSelection(engines->Choice(), osmXcard, &current,
                                    {nullptr, Utf8Wide(ifo.empty() ? Ifo() : ifo), FALSE, -1}, regionError);
    }
    // The cast is unchecked: call this only when current is the MCI engine, as it is after a
    // successful OpenDisc in these tests.
    MciDvdEngine& Mci() { return *static_cast<MciDvdEngine*>(current); }

    // Each byte becomes one wide character, so the text has to be ASCII.
    static std::wstring Utf8Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

    // The DVD commands sent since the last clear, as "item p1 p2", queries left out.
    static std::vector<std::string> Commands()
    {
        std::vector<std::string> commands;
        for (const MciCall& call : MciCallLog()) {
            // Item 195 is the table query that TableLayoutsRoundTripThroughTheDevice sends itself.
            // Messages other than MCI_DVD_COMMAND, such as those for volume and step, do not show
            // up in this list either.
            if (call.message == MCI_DVD_COMMAND && call.item != 195)
                commands.push_back(std::to_string(call.item) + " " + std::to_string(call.param1) + " "
                                   + std::to_string(call.param2));
        }
        return commands;
    }

    ManualClock clock;
    PauseCountingHost host;
    // Declared after host, whose address it keeps, so that the host outlives the engines.
    std::unique_ptr<DvdEngines> engines = std::make_unique<DvdEngines>(&host);
    // Not owned; it is of no use once engines has been reset.
    DvdEngine* current = nullptr;
};

// The expected texts follow from the generated disc: title 1 is the 4 second clip, and the clock
// has not moved, so the elapsed time is zero.
TEST_F(MciDvdEngineTest, OpensTheDiscOnTheDeviceAndReadsItsTables)
{
    BOOL regionError = FALSE;
    {
        // libdvdread's messages go to the media log, never to standard error.
        test_support::StderrCapture stderrText;
        ASSERT_TRUE(OpenDisc(&regionError));
        EXPECT_EQ(stderrText.Take(), "");
    }
    EXPECT_EQ(current, engines->Choice().mci);
    EXPECT_EQ(Mci().AudioCount(), 2);
    EXPECT_EQ(Mci().SubtitleCount(), 0);

    ExpectTheDiscsStreamTexts(*current);

    std::wstring titleChapter;
    std::wstring elapsed;
    std::wstring total;
    current->GetPositionText(&titleChapter, &elapsed, &total);
    EXPECT_EQ(titleChapter, L"T:01 C:01");
    EXPECT_EQ(elapsed, L"00:00:00");
    EXPECT_EQ(total, L"00:00:04");
    float ratio = 0;
    EXPECT_TRUE(current->GetAspectRatio(&ratio));
    EXPECT_FLOAT_EQ(ratio, 1.3333334f);
    int standard = 0;
    EXPECT_EQ(current->GetTvStandard(&standard), 0);
    EXPECT_EQ(standard, 2);

    EXPECT_EQ(current->Close(), 0);
    // Closing gives the device id back, and 0 stands for no open device.
    EXPECT_EQ(Mci().DeviceId(), 0u);
}

// 0x0409 is the locale id of US English, the second audio stream of the disc, while German comes
// first. So "2." in the text shows that the preference won over the disc's order.
TEST_F(MciDvdEngineTest, ThePreferredAudioLanguageIsSelectedAtOpen)
{
    Settings::SetUserDword(L"LCIDAudio", 0x0409);
    BOOL regionError = FALSE;
    ASSERT_TRUE(OpenDisc(&regionError));
    // Reset straight after the open, which keeps the setting away from later tests and shows that
    // the text below depends on the choice made at open.
    Settings::SetUserDword(L"LCIDAudio", 0);
    std::wstring text;
    current->GetAudioText(&text);
    EXPECT_EQ(text, L"2. English DD 2CH");
}

TEST_F(MciDvdEngineTest, OpenFailsWithoutTheCardAndOnADiscOfNoRegion)
{
    ::unsetenv("LUMARO_XCARD_SIMULATION");
    BOOL regionError = FALSE;
    // An EXPECT rather than an ASSERT, so that the simulation variable is set again below even if
    // this check fails.
    EXPECT_FALSE(OpenDisc(&regionError));
    EXPECT_FALSE(regionError);

    // A copy whose region mask excludes every region: MCI error 275, a region error.
    ::setenv("LUMARO_XCARD_SIMULATION", "1", 1);
    test_support::TemporaryFolder copy("lumaro-mcidvd-region");
    const std::string noRegion = dvd_test::CopyWithoutRegions(Ifo(), copy.Path());
    // This has to stop the test: OpenDisc takes an empty path as the fixture's own disc and would
    // open the good one.
    ASSERT_FALSE(noRegion.empty());
    EXPECT_FALSE(OpenDisc(&regionError, noRegion));
    EXPECT_TRUE(regionError);

    // A path that holds no disc is no region error.
    regionError = FALSE;
    // regionError still held TRUE from the disc before, hence the reset; the FALSE checked next
    // belongs to this open.
    EXPECT_FALSE(OpenDisc(&regionError, copy.Path() + "/nothing/VIDEO_TS.IFO"));
    EXPECT_FALSE(regionError);
}

TEST_F(MciDvdEngineTest, TableLayoutsRoundTripThroughTheDevice)
{
    BOOL regionError = FALSE;
    ASSERT_TRUE(OpenDisc(&regionError));
    // Item 195 asks the device to fill a table: param1 picks which one and param2 is the address
    // of the buffer. No size goes with it, so each buffer must hold the whole table. MCI_WAIT
    // makes the call return only when the command is done, and dwReturn repeats the buffer
    // address.
    const auto query = [&](DWORD_PTR what, void* buffer) {
        MCI_DVD_COMMAND_PARMS block;
        block.dwItem = 195;
        block.dwParam1 = what;
        block.dwParam2 = reinterpret_cast<DWORD_PTR>(buffer);
        EXPECT_EQ(mciSendCommand(Mci().DeviceId(), MCI_DVD_COMMAND,
                                 MCI_DVD_ITEM | MCI_DVD_PARAM1 | MCI_DVD_PARAM2 | MCI_WAIT,
                                 reinterpret_cast<DWORD_PTR>(&block)),
                  0u);
        EXPECT_EQ(block.dwReturn, reinterpret_cast<DWORD_PTR>(buffer));
    };
    std::uint8_t titleTable[kMciTitleTableSize];
    query(1, titleTable);
    const MciTitleTable titles = ParseMciTitleTable(titleTable);
    EXPECT_EQ(titles.count, 2);
    // chapters is indexed from 0, so title 1 is at [0], while angles is indexed by the title
    // number itself, so title 1 is at [1].
    EXPECT_EQ(titles.chapters[0], 3);
    EXPECT_EQ(titles.chapters[1], 1);
    EXPECT_EQ(titles.angles[1], 1);
    EXPECT_EQ(titles.angles[2], 1);

    std::uint8_t audioTable[kMciAudioTableSize];
    query(2, audioTable);
    const std::vector<DvdAudioEntry> audio = ParseMciAudioTable(audioTable);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0].name, L"DE");
    // 0x6465 is the two letters "de", with the first letter in the high byte.
    EXPECT_EQ(audio[0].language, 0x6465u);
    EXPECT_EQ(audio[1].name, L"EN");
    // Streams are numbered from 0, so the second one, English, is 1.
    EXPECT_EQ(audio[1].stream, 1);
    EXPECT_EQ(audio[1].channels, 2);

    std::uint8_t codes[8];
    query(6, codes);
    std::uint32_t totalCode = 0;
    // The first four of the eight bytes are the total time as a packed code; memcpy reads them
    // without relying on the buffer's alignment.
    std::memcpy(&totalCode, codes, 4);
    const DvdTimeCode total = SplitDvdTimeCode(totalCode);
    EXPECT_EQ(total.seconds, 4);
    EXPECT_EQ(totalCode & 0xC0, 0x40u) << "the PAL frame-rate flag";
}

// Feeds hand-built bytes to the parsers, so it needs neither the disc nor the device and can fill
// the tables further than the small disc does.
TEST(MciDvdTablesTest, FullTablesAreReadUpToTheirLimits)
{
    // Eight audio streams and thirty-two subpictures, every other one without a code.
    std::uint8_t audio[kMciAudioTableSize] = {};
    std::uint8_t subtitles[kMciSubtitleTableSize] = {};
    audio[0] = 8;
    subtitles[0] = 32;
    for (std::size_t i = 0; i < 32; ++i) {
        const std::uint32_t present = 1;
        // Each stream has a 32-bit presence value from byte 4 on, in both tables. The counts in
        // byte 0 were set to match.
        std::memcpy(subtitles + 4 + 4 * i, &present, 4);
        if (i % 2 == 0) {
            // The language letters are stored last letter first: "r", "f" is read as FR, just as
            // "e", "d" below is read as DE.
            subtitles[164 + 2 * i] = 'r';
            subtitles[165 + 2 * i] = 'f';
        }
        subtitles[228 + 2 * i] = static_cast<std::uint8_t>(i);
        if (i < 8) {
            std::memcpy(audio + 4 + 4 * i, &present, 4);
            audio[36 + i] = static_cast<std::uint8_t>(i);
            // The table holds the channel count less one, so 5 is read back as 6 channels.
            audio[108 + i] = 5;
            if (i % 2 == 0) {
                audio[116 + 2 * i] = 'e';
                audio[117 + 2 * i] = 'd';
            }
        }
    }
    const std::vector<DvdAudioEntry> audioEntries = ParseMciAudioTable(audio);
    ASSERT_EQ(audioEntries.size(), 8u);
    EXPECT_EQ(audioEntries[0].name, L"DE");
    // Even streams got a code and are named after it. Odd ones have none, so the name is the
    // stream's number counted from 1: index 1 gives "2", and index 31 gives "32" further down.
    EXPECT_EQ(audioEntries[1].name, L"2");
    EXPECT_EQ(audioEntries[1].language, 0u);
    EXPECT_EQ(audioEntries[7].format, 7);
    EXPECT_EQ(audioEntries[7].channels, 6);
    const std::vector<DvdSubtitleEntry> subtitleEntries = ParseMciSubtitleTable(subtitles);
    ASSERT_EQ(subtitleEntries.size(), 32u);
    EXPECT_EQ(subtitleEntries[30].name, L"FR");
    EXPECT_EQ(subtitleEntries[31].name, L"32");
    EXPECT_EQ(subtitleEntries[31].extension, 31);

    // A count byte above 99 titles is cut to 99.
    std::uint8_t titles[kMciTitleTableSize] = {};
    titles[0] = 200;
    // Byte 1 + 99 holds the angles of title 99, the last title that is kept.
    titles[100] = 4;
    const std::uint16_t chapters = 12;
    // Chapter counts are 16-bit values from byte 104 on, indexed from 0. Title 99 is index 98, so
    // its count lies at 104 + 196 = 300.
    std::memcpy(titles + 104 + 2 * 98, &chapters, 2);
    const MciTitleTable parsed = ParseMciTitleTable(titles);
    EXPECT_EQ(parsed.count, 99);
    EXPECT_EQ(parsed.angles[99], 4);
    EXPECT_EQ(parsed.chapters[98], 12);

    // Time codes: BCD digits, the frame byte kept.
    EXPECT_EQ(MakeDvdTimeCode(1, 23, 45, 0x4512), 0x01234512u);
    // Each byte holds two decimal digits, so 0x59 is 59 and not 89. The lowest byte, 0x40, is the
    // frame byte and has no part in the three values checked.
    const DvdTimeCode split = SplitDvdTimeCode(0x12595940);
    EXPECT_EQ(split.hours, 12);
    EXPECT_EQ(split.minutes, 59);
    EXPECT_EQ(split.seconds, 59);
}

// Checks which command each speed step sends. Repeated FastForward goes through 2, 4 and 8 and
// then back to 0, which is normal play. The last number tells a fast scan (1) from a slow one (0),
// and backward scans use item 174 instead of 173.
TEST_F(MciDvdEngineTest, SpeedRowsAndTheirRefusals)
{
    BOOL regionError = FALSE;
    ASSERT_TRUE(OpenDisc(&regionError));
    ClearMciCallLog();
    for (int i = 0; i < 4; ++i)
        current->FastForward();
    current->SlowForward();
    current->PlayBackwards();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"173 2 1", "173 4 1", "173 8 1", "173 0 1", "173 2 0", "174 2 1"}));

    // NormalSpeed from ×2 and ×8 backwards sends the backward item, from ×4 the forward one.
    const struct {
        // How many times PlayBackwards is called from normal play: 1, 2 and 3 calls give the
        // speeds 2, 4 and 8.
        int backwards;
        const char* sent;
    } normal[] = {{1, "174 0 1"}, {2, "173 0 1"}, {3, "174 0 1"}};
    for (const auto& c : normal) {
        // Each round starts from normal play; otherwise the calls would step on from the speed of
        // the round before.
        current->PlayNormal();
        for (int i = 0; i < c.backwards; ++i)
            current->PlayBackwards();
        // Cleared after the scans were started, so that only the command of NormalSpeed is left to
        // compare.
        ClearMciCallLog();
        current->NormalSpeed();
        EXPECT_EQ(Commands(), (std::vector<std::string>{c.sent})) << c.backwards;
        EXPECT_EQ(current->GetPlayState(), 1);
    }

    // In a menu the device refuses scans: normal play, result 0, nothing sent.
    EXPECT_EQ(current->ShowMenu(3), 0);
    EXPECT_TRUE(current->IsInMenu());
    ClearMciCallLog();
    EXPECT_EQ(current->FastForward(), 0);
    EXPECT_EQ(current->GetPlayState(), 1);
    EXPECT_TRUE(Commands().empty());
    // Activating a button leaves the menu, after which a menu action has nothing to act on and
    // returns FALSE.
    EXPECT_TRUE(current->MenuAction(dmkActivate));
    EXPECT_FALSE(current->IsInMenu());
    EXPECT_FALSE(current->MenuAction(dmkDown));
}

TEST_F(MciDvdEngineTest, PositionSeekAndBackToNormal)
{
    BOOL regionError = FALSE;
    ASSERT_TRUE(OpenDisc(&regionError));
    // Times are in units of 100 ns but move in whole seconds: after 1.5 s the position is 1 s, or
    // 10,000,000. Chapter 2 starts at 1 s, so that is the chapter reported.
    clock.Advance(1500);
    std::int64_t position = -1;
    std::int64_t duration = -1;
    current->GetTimes(&position, &duration);
    EXPECT_EQ(position, 10'000'000);
    EXPECT_EQ(duration, 40'000'000);
    EXPECT_EQ(current->GetChapter(), 2);

    // A scan the device runs is no change; a seek plays at normal speed, which the next
    // poll reports once.
    current->FastForward();
    current->FastForward();
    EXPECT_FALSE(current->TestBackToNormal());
    // 2.5 s is cut to 2 s in the same way, which is the start of chapter 3.
    current->Seek(25'000'000);
    current->GetTimes(&position, &duration);
    EXPECT_EQ(position, 20'000'000);
    EXPECT_EQ(current->GetChapter(), 3);
    EXPECT_TRUE(current->TestBackToNormal());
    EXPECT_EQ(current->GetPlayState(), 1);
    EXPECT_FALSE(current->TestBackToNormal());

    // Chapters move and a paused device never stays frozen on the new place.
    current->Pause();
    EXPECT_TRUE(current->IsPaused());
    EXPECT_EQ(host.changes, 1);
    // Moves from chapter 3 to 2. It also ends the pause, which the host hears of as its second
    // change.
    EXPECT_TRUE(current->PreviousChapter());
    EXPECT_FALSE(current->IsPaused());
    EXPECT_EQ(host.changes, 2);
    EXPECT_EQ(current->GetChapter(), 2);
    // NextChapter passes on the device's error code as its BOOL, so 0 is success here, unlike the
    // TRUE of PreviousChapter.
    EXPECT_EQ(current->NextChapter(), 0) << "the device's result of the move";
    EXPECT_EQ(current->GetChapter(), 3);
    EXPECT_EQ(current->NextChapter(), static_cast<BOOL>(MCIERR_UNSUPPORTED_FUNCTION)) << "no chapter after the last";
    EXPECT_EQ(current->PlayChapterInTitle(2, 1), 0);
    EXPECT_EQ(current->GetTitle(), 2);
    std::wstring total;
    // Texts that are not wanted may be null. The total is now that of title 2, the 3 second clip.
    current->GetPositionText(nullptr, nullptr, &total);
    EXPECT_EQ(total, L"00:00:03");
}

TEST_F(MciDvdEngineTest, ScansGoBackToNormalOnlyAtTheEndTheyRunTowards)
{
    BOOL regionError = FALSE;
    ASSERT_TRUE(OpenDisc(&regionError));
    // A forward scan begun at the title's start keeps scanning.
    current->FastForward();
    EXPECT_FALSE(current->TestBackToNormal());
    clock.Advance(500);
    EXPECT_FALSE(current->TestBackToNormal());

    // A backward scan that reaches the start plays on normally.
    current->PlayNormal();
    current->PlayBackwards();
    EXPECT_FALSE(current->TestBackToNormal());
    // Sixty seconds of backward scan are far more than the half second played so far, so the scan
    // is sure to reach the start.
    clock.Advance(60'000);
    EXPECT_TRUE(current->TestBackToNormal());
    EXPECT_EQ(current->GetPlayState(), 1);
}

// Saves 1.7 s into title 1, in chapter 2, and expects 28 bytes whose first value marks the engine
// that wrote them.
TEST_F(MciDvdEngineTest, StateSavedWithMarkerOneResumesThere)
{
    BOOL regionError = FALSE;
    ASSERT_TRUE(OpenDisc(&regionError));
    current->PlayChapterInTitle(1, 2);
    clock.Advance(700);
    ComPtr<IStream> state;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, state.GetAddressOf()), S_OK);
    current->SaveState(state.Get());
    current->Close();

    const LARGE_INTEGER start{};
    // SaveState leaves the stream's position behind its data, so it has to go back to the start
    // before it is read, here and again before RestoreState.
    state->Seek(start, STREAM_SEEK_SET, nullptr);
    std::uint32_t values[7] = {};
    ULONG read = 0;
    state->Read(values, sizeof values, &read);
    EXPECT_EQ(read, sizeof values);
    EXPECT_EQ(std::vector<std::uint32_t>(values, values + 7), (std::vector<std::uint32_t>{1, 1, 1, 2, 0, 0, 1}));

    ASSERT_TRUE(OpenDisc(&regionError));
    ClearMciCallLog();
    state->Seek(start, STREAM_SEEK_SET, nullptr);
    current->RestoreState(state.Get());
    // The chapter is played first and the time is sought after it. 0x140 is a packed time code:
    // one second, as 1.7 s is cut to 1, with the PAL flag 0x40 in the frame byte.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"161 1 2", "168 0 " + std::to_string(0x00000140u)}));
    EXPECT_EQ(current->GetChapter(), 2);

    // The other engines' states are left alone.
    for (std::uint32_t marker : {2u, 3u}) {
        ComPtr<IStream> other;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, other.GetAddressOf()), S_OK);
        // The same values as the state saved above except for the marker, so that nothing but the
        // marker can be why no command is sent.
        const std::uint32_t foreign[7] = {marker, 1, 1, 2, 0, 0, 1};
        other->Write(foreign, sizeof foreign, nullptr);
        other->Seek(start, STREAM_SEEK_SET, nullptr);
        ClearMciCallLog();
        current->RestoreState(other.Get());
        EXPECT_TRUE(Commands().empty()) << marker;
    }
}

TEST_F(MciDvdEngineTest, PictureVolumeAndStepReachTheDevice)
{
    BOOL regionError = FALSE;
    ASSERT_TRUE(OpenDisc(&regionError));
    ClearMciCallLog();
    // The flag mutes: 40 is sent as 400 without it and as 0 with it.
    current->SetVolume(FALSE, 40);
    current->SetVolume(TRUE, 40);
    EXPECT_EQ(current->SetBrightness(700), 0);
    int value = 0;
    EXPECT_EQ(current->GetBrightness(&value), 0);
    EXPECT_EQ(value, 700);
    EXPECT_EQ(current->SetOutputIndex(3), 0);
    EXPECT_EQ(current->GetOutputIndex(&value), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(current->FrameStep(), 0);
    EXPECT_EQ(current->Reserved(0), E_FAIL);

    std::vector<std::string> calls;
    for (const MciCall& call : MciCallLog()) {
        // The reverse of Commands(): only messages other than MCI_DVD_COMMAND are kept, and the
        // output index therefore leaves no trace of its own in the expected list.
        if (call.message != MCI_DVD_COMMAND)
            calls.push_back(std::to_string(call.message) + " " + std::to_string(call.item) + " "
                            + std::to_string(call.param1));
    }
    EXPECT_EQ(
        calls,
        (std::vector<std::string>{"2163 16386 400", "2163 16386 0", "2166 16384 700", "2068 16389 0", "2062 0 1"}));
}

} // namespace
