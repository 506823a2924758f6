// The behaviour the DVD engines share, on an engine over a fake device, and the rule that
// picks the engine for an open.
#include "Lumaro/player/dvd/DvdEngineBase.h"
#include "Lumaro/player/OnScreenText.h"
#include "Lumaro/player/dvd/DvdEngineSelection.h"
#include "Lumaro/player/engine/EngineHosts.h"
#include "Lumaro/player/engine/StubDvdEngine.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/fs/Drives.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the shared DVD engine logic without a player or a disc, then the choice between several
// engines. A test sets the plain device fields of FakeDeviceEngine and calls a public engine
// method; the base reads those fields through the protected overrides and calls back into the
// selecting ones, which change the fields and append to one ordered log. The assertions compare
// that log and the texts the engine builds, so a test clears the log before a step it wants to see
// alone. The selection test at the end works the same way: scripted engines write their names into
// one shared log when they are opened, which shows both who was tried and in what order.
class CountingHost final : public DvdEngineHost {
public:
    // Goes up with each pause or resume the base reports: Pause brings it to 1 in the chapter
    // test, and the Run inside the following chapter move to 2.
    int changes = 0;
    void PauseStateChanged() override { ++changes; }
};

// A device that answers what the test set and records what the engine selected.
class FakeDeviceEngine final : public DvdEngineBase {
public:
    explicit FakeDeviceEngine(DvdEngineHost* host) : DvdEngineBase(host) {}

    // The device's side.
    std::vector<DvdAudioEntry> deviceAudio;
    std::vector<DvdSubtitleEntry> deviceSubtitles;
    // An index into deviceAudio, unlike deviceSubpicture below, which holds a stream number.
    int deviceAudioIndex = 0;
    // The stream number, not the table index. With the streams 0, 1 and 3, selecting index 2
    // stores 3 here, and ReadSubpicture has to turn it back into 2.
    int deviceSubpicture = 0;
    bool deviceSubtitleShown = false;
    // Angles count from 1; a test sets 0 to see how the engine recovers from a reading below the
    // range.
    int deviceAngle = 1;
    int deviceAngles = 1;
    // One pointer answers for both the audio and the subtitle preference, so a single assignment
    // sets both.
    const char* preferred = nullptr;
    // Every logged call in the order it came. Pause and the plain stubs do not log, so an empty
    // list means no logged call was made, not that nothing ran.
    std::vector<std::string> calls;

    // Writes the base's protected flag directly, as no device is there to report a still.
    void SetStill(bool still) { stillFlag_ = still ? 1 : 0; }
    // Sets the speed without going through SendSpeed, so a test can start in a scan with nothing
    // in the log.
    void SetState(std::uint8_t state) { speedState_ = state; }
    // Puts the base into its just-opened condition with a fixed path and without calling Open,
    // which answers FALSE here. The drive test depends on this path.
    void Opened() { ResetForOpen(L"/nowhere/VIDEO_TS/VIDEO_TS.IFO"); }

    BOOL Open(HWND, const std::wstring&, BOOL, int, BOOL*) override { return FALSE; }
    HRESULT Close() override { return S_OK; }
    BOOL MenuAction(int) override { return FALSE; }
    HRESULT ShowMenu(int) override { return S_OK; }
    // Stores the new state itself, which lets the next chapter move see normal speed and skip this
    // call.
    HRESULT NormalSpeed() override
    {
        calls.push_back("NormalSpeed");
        speedState_ = dssNormal;
        return S_OK;
    }
    HRESULT Resume() override { return S_OK; }
    HRESULT Pause() override
    {
        SetPaused(true);
        return S_OK;
    }
    // Logs before SetPaused, and SetPaused is what leads to the host's notice.
    HRESULT Run() override
    {
        calls.push_back("Run");
        SetPaused(false);
        return S_OK;
    }
    void SetVolume(BOOL, int) override {}
    BOOL TestBackToNormal() override { return FALSE; }
    int GetDomain() override { return 5; }
    BOOL SelectAudioStream(int index) override
    {
        calls.push_back("audio " + std::to_string(index));
        deviceAudioIndex = index;
        return TRUE;
    }
    BOOL SelectSubpicture(int index, BOOL show) override
    {
        calls.push_back("subpicture " + std::to_string(index) + (show ? " shown" : " hidden"));
        // With a table the index is translated to that entry's stream number; without one the
        // index is taken as the stream itself, so the toggle of the first stream works on an empty
        // table.
        deviceSubpicture = subtitleCount_ > 0 ? SubtitleEntry(index).stream : index;
        deviceSubtitleShown = show != 0;
        return TRUE;
    }
    HRESULT SelectAngle(int angle) override
    {
        calls.push_back("angle " + std::to_string(angle));
        deviceAngle = angle;
        return S_OK;
    }
    HRESULT PlayChapter(int) override { return S_OK; }
    HRESULT PlayChapterInTitle(int, int) override { return S_OK; }
    void GetTimes(std::int64_t*, std::int64_t*) override {}
    void GetPositionText(std::wstring*, std::wstring*, std::wstring*) override {}
    HRESULT PlayAtTime(int, int, int, int, int) override { return S_OK; }
    int GetChapter() override { return 1; }
    int GetTitle() override { return 1; }
    void Seek(std::int64_t) override {}
    HRESULT Reserved(LONG) override { return E_FAIL; }
    void SaveState(IStream*) override {}
    void RestoreState(IStream*) override {}
    HRESULT FrameStep() override { return S_OK; }
    BOOL IsInMenu() override { return FALSE; }
    HRESULT SelectAtPosition(int, int) override { return S_OK; }
    HRESULT ActivateAtPosition(int, int) override { return S_OK; }
    HRESULT GetBrightness(int*) override { return S_OK; }
    HRESULT GetSaturation(int*) override { return S_OK; }
    HRESULT GetContrast(int*) override { return S_OK; }
    HRESULT SetBrightness(int) override { return S_OK; }
    HRESULT SetSaturation(int) override { return S_OK; }
    HRESULT SetContrast(int) override { return S_OK; }
    HRESULT GetTvStandard(int*) override { return S_OK; }
    HRESULT GetOutputFlags(int*) override { return S_OK; }
    HRESULT SetOutputFlags(int) override { return S_OK; }
    HRESULT GetOutputIndex(int*) override { return S_OK; }
    HRESULT SetOutputIndex(int) override { return S_OK; }
    HRESULT GetAspectMode(int*) override { return S_OK; }
    HRESULT SetAspectMode(int) override { return S_OK; }
    BOOL GetAspectRatio(float*) override { return FALSE; }

protected:
    // Answers true although nothing was opened, so the tests can use the base's operations
    // straight after construction.
    bool IsOpen() const override { return true; }
    // Logs the requested state but does not store it. The base has to remember it after success,
    // or repeated fast forwards would log the same state each time.
    HRESULT SendSpeed(DvdSpeedOperation, std::uint8_t state) override
    {
        calls.push_back("speed " + std::to_string(state));
        return S_OK;
    }
    // Resumes after the move when paused, so a paused engine logs the move first and Run second.
    BOOL MoveChapter(bool next) override
    {
        calls.push_back(next ? "next" : "previous");
        if (paused_)
            Run();
        return TRUE;
    }
    // Copies the device's present list into the base, so a test may edit deviceAudio between calls
    // and the next refresh picks it up.
    void RefreshAudioTable() override { StoreAudioTable(deviceAudio); }
    void RefreshSubtitleTable() override { StoreSubtitleTable(deviceSubtitles); }
    int CurrentAudioIndex() override { return deviceAudioIndex; }
    // Derives the index from the stream number: stream 3 in a table of 0, 1 and 3 gives index 2.
    void ReadSubpicture(int* index, bool* shown) override
    {
        *index = CurrentStreamIndex(std::span<const DvdSubtitleEntry>(deviceSubtitles), deviceSubpicture);
        *shown = deviceSubtitleShown;
    }
    int CurrentAngle() override { return deviceAngle; }
    int AngleCount() override { return deviceAngles; }
    // The trailing space belongs to the format text, so an unknown format adds nothing and leaves
    // no double gap: "German DD 6CH" against "English 2CH".
    const wchar_t* AudioFormatText(int format) const override { return format == 0 ? L"DD " : L""; }
    const char* PreferredAudioCode() const override { return preferred; }
    const char* PreferredSubtitleCode() const override { return preferred; }
};

class DvdEngineBaseTest : public ::testing::Test {
protected:
    // Must stay above the engine: members are built in order of declaration and destroyed in
    // reverse, so the pointer given to the engine is valid for its whole life.
    CountingHost host;
    FakeDeviceEngine engine{&host};
};

// The states are raw numbers; the case names show the layout: 1 is normal, 2 to 4 are ×2 to ×8
// forward, 5 to 7 the same backwards, 8 to 10 are ×1/2 to ×1/8.
struct SpeedCase {
    const char* name;
    std::uint8_t from;
    DvdSpeedOperation operation;
    std::uint8_t to;
};

TEST_F(DvdEngineBaseTest, SpeedOperationsFollowTheirCycles)
{
    using enum DvdSpeedOperation;
    // Within its own group an operation takes the next step and goes to 1 after the last. From
    // another group it starts at its own first step, whatever the old speed: slow 9 goes to fast
    // 2, fast 3 to backwards 5.
    const SpeedCase cases[] = {
        {"fast from normal", 1, FastForward, 2},     {"fast ×2 to ×4", 2, FastForward, 3},
        {"fast ×4 to ×8", 3, FastForward, 4},        {"fast ×8 to normal", 4, FastForward, 1},
        {"fast from slow", 9, FastForward, 2},       {"fast from backwards", 6, FastForward, 2},
        {"slow from normal", 1, SlowForward, 8},     {"slow ×1/2 to ×1/4", 8, SlowForward, 9},
        {"slow ×1/8 to normal", 10, SlowForward, 1}, {"back from normal", 1, PlayBackwards, 5},
        {"back ×4 to ×8", 6, PlayBackwards, 7},      {"back ×8 to normal forward", 7, PlayBackwards, 1},
        {"back from fast", 3, PlayBackwards, 5},     {"normal from ×8 backwards", 7, PlayNormal, 1},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextDvdSpeedState(c.operation, c.from), c.to);
    }

    // Three fast forwards give ×2, ×4, ×8 on the device; the fourth returns to normal.
    for (int i = 0; i < 4; ++i)
        engine.FastForward();
    // The return to normal is sent as speed 1 through SendSpeed; NormalSpeed does not appear in
    // the log.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"speed 2", "speed 3", "speed 4", "speed 1"}));
    EXPECT_EQ(engine.GetPlayState(), 1);

    // In a still nothing changes and the operations answer the still flag.
    engine.calls.clear();
    engine.SetStill(true);
    EXPECT_EQ(engine.FastForward(), 1);
    EXPECT_EQ(engine.SlowForward(), 1);
    EXPECT_EQ(engine.PlayBackwards(), 1);
    EXPECT_EQ(engine.PlayNormal(), 1);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(engine.GetPlayState(), 1);
}

TEST_F(DvdEngineBaseTest, GetSpeedAndChapterMoves)
{
    int speed = 0;
    engine.GetSpeed(&speed);
    // Before any speed is set the answer is -1, which is none of the states 1 to 10.
    EXPECT_EQ(speed, -1);
    engine.SetState(3);
    engine.GetSpeed(&speed);
    EXPECT_EQ(speed, 3);
    engine.Pause();
    engine.GetSpeed(&speed);
    // While paused the speed reads 1, but state 3 is kept underneath, which is why the chapter
    // move below still calls NormalSpeed.
    EXPECT_EQ(speed, 1);
    EXPECT_EQ(host.changes, 1);

    // A chapter move from a scan goes back to normal first and never stays paused.
    engine.calls.clear();
    EXPECT_TRUE(engine.NextChapter());
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"NormalSpeed", "next", "Run"}));
    EXPECT_FALSE(engine.IsPaused());
    EXPECT_EQ(host.changes, 2);
    engine.calls.clear();
    EXPECT_TRUE(engine.PreviousChapter());
    // The first move left the engine running at normal speed, so neither NormalSpeed nor Run is
    // needed now.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"previous"}));
}

TEST_F(DvdEngineBaseTest, CurrentStreamIndexIsTheLastEntryNotAboveTheStream)
{
    // The stream numbers have gaps so that index and stream differ. Stream 3 has no entry and
    // falls back to index 1 (stream 2), 9 lies past the end and gives the last index, and -1 lies
    // below the first and still gives 0.
    const std::vector<DvdSubtitleEntry> table{{0, L"EN"}, {2, L"DE"}, {5, L"FR"}};
    const struct {
        int stream;
        int index;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {5, 2}, {9, 2}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CurrentStreamIndex(std::span<const DvdSubtitleEntry>(table), c.stream), c.index) << c.stream;
}

TEST_F(DvdEngineBaseTest, ChangeSubtitleWalksThreeStreamsThenOff)
{
    engine.deviceSubtitles = {{0, L"EN"}, {1, L"DE"}, {3, L"FR"}};
    std::wstring text;
    engine.GetSubtitleText(&text);
    EXPECT_EQ(text, L"SUBTITLE OFF");

    // These are table indexes, so the third step says 2 although its stream is 3. Switching off
    // selects index 0 hidden, and the step after it shows the first stream again.
    const char* expected[] = {"subpicture 0 shown", "subpicture 1 shown", "subpicture 2 shown", "subpicture 0 hidden",
                              "subpicture 0 shown"};
    const wchar_t* texts[] = {L"1. EN", L"2. DE", L"3. FR", L"SUBTITLE OFF", L"1. EN"};
    // Each round starts from the selection the previous one left in the fake, so the order of the
    // expected entries matters.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        engine.calls.clear();
        engine.ChangeSubtitle();
        EXPECT_EQ(engine.calls, (std::vector<std::string>{expected[i]})) << i;
        engine.GetSubtitleText(&text);
        EXPECT_EQ(text, texts[i]) << i;
    }

    // Without a table the display of the first stream toggles.
    engine.deviceSubtitles.clear();
    // The walk ended with a subtitle shown; hiding it makes the toggle's next result "shown".
    engine.deviceSubtitleShown = false;
    engine.calls.clear();
    engine.ChangeSubtitle();
    engine.GetSubtitleText(&text);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"subpicture 0 shown"}));
    EXPECT_EQ(text, L"SUBTITLE ON");
}

TEST_F(DvdEngineBaseTest, ChangeAngleAndLanguageWrap)
{
    engine.deviceAngles = 3;
    // The fake starts at angle 1 and stores each selection, so three calls give 2, 3 and, past the
    // count of 3, 1 again.
    for (int expected : {2, 3, 1}) {
        engine.calls.clear();
        engine.ChangeAngle();
        EXPECT_EQ(engine.calls, (std::vector<std::string>{"angle " + std::to_string(expected)}));
    }
    engine.deviceAngle = 0;
    engine.ChangeAngle();
    EXPECT_EQ(engine.deviceAngle, 1);
    std::wstring text;
    engine.GetAngleText(&text);
    EXPECT_EQ(text, L"Angle 1");

    // No table selects nothing; the last stream wraps to the first.
    engine.calls.clear();
    // deviceAudio is still empty here, so there is no index to move to.
    engine.ChangeLanguage();
    EXPECT_TRUE(engine.calls.empty());
    engine.deviceAudio = {{0, L"German", 0, 0, 6}, {1, L"English", 0, 2, 2}};
    engine.ChangeLanguage();
    engine.ChangeLanguage();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"audio 1", "audio 0"}));
}

TEST_F(DvdEngineBaseTest, AudioAndPositionTexts)
{
    // Filled beforehand to prove that the engine empties the text when there is no audio table,
    // not just leaves it alone.
    std::wstring text = L"x";
    engine.GetAudioText(&text);
    EXPECT_EQ(text, L"");
    // The fourth value is the format and the fifth the channel count: 0 and 6 become "DD 6CH",
    // while 9 has no format text and leaves "2CH".
    engine.deviceAudio = {{0, L"German", 0, 0, 6}, {1, L"English", 0, 9, 2}};
    engine.GetAudioText(&text);
    EXPECT_EQ(text, L"1. German DD 6CH");
    engine.deviceAudioIndex = 1;
    engine.GetAudioText(&text);
    EXPECT_EQ(text, L"2. English 2CH");

    EXPECT_EQ(DvdTitleChapterText(1, 2), L"T:01 C:02");
    EXPECT_EQ(DvdTitleChapterText(12, 34), L"T:12 C:34");
    EXPECT_EQ(DvdClockText(1, 2, 30), L"01:02:30");
}

TEST_F(DvdEngineBaseTest, OnScreenTextsComeFromTheInterfaceLanguage)
{
    // Each call replaces the whole set of strings. The later one lacks dvd.angle, so the angle
    // text falls back to "Angle 2" and does not keep "Blickwinkel".
    SetOnScreenStrings({{L"subtitleoff", L"UNTERTITEL AUS"},
                        {L"dvd.subtitleon", L"UNTERTITEL AN"},
                        {L"dvd.angle", L"Blickwinkel %1"},
                        {L"dvd.titlechapter", L"T:%1 K:%2"}});
    std::wstring off, on, angle;
    engine.deviceSubtitleShown = false;
    engine.GetSubtitleText(&off);
    engine.deviceSubtitleShown = true;
    engine.GetSubtitleText(&on);
    engine.deviceAngle = 2;
    engine.GetAngleText(&angle);
    const std::wstring place = DvdTitleChapterText(3, 14);
    // A language that lacks a text leaves it English.
    SetOnScreenStrings({{L"dvd.subtitleon", L"UNTERTITEL AN"}});
    std::wstring english;
    engine.GetAngleText(&english);
    // The strings live outside the engine and would last beyond this test. They are cleared before
    // the comparisons, on texts collected earlier, so that other tests find the English ones.
    SetOnScreenStrings({});

    EXPECT_EQ(off, L"UNTERTITEL AUS");
    EXPECT_EQ(on, L"UNTERTITEL AN");
    EXPECT_EQ(angle, L"Blickwinkel 2");
    EXPECT_EQ(place, L"T:03 K:14");
    EXPECT_EQ(english, L"Angle 2");
}

TEST_F(DvdEngineBaseTest, PreferredLanguageIsAppliedOncePerListChange)
{
    // The lists spell the language "DE" and "de", so a match must ignore case.
    engine.preferred = "de";
    engine.deviceAudio = {{0, L"EN"}, {1, L"DE"}};
    engine.deviceSubtitles = {{0, L"FR"}, {4, L"de"}};
    engine.Opened();
    engine.ApplyPreferredAudio();
    engine.ApplyPreferredSubtitle();
    // Both numbers are table indexes: the matching subtitle has stream 4 but is selected as index
    // 1.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"audio 1", "subpicture 1 shown"}));

    // The same lists: the preference was already looked for.
    engine.calls.clear();
    // Moves the device off the preferred stream, so a second lookup would show up as another
    // "audio 1".
    engine.deviceAudioIndex = 0;
    engine.ApplyPreferredAudio();
    engine.ApplyPreferredSubtitle();
    EXPECT_TRUE(engine.calls.empty());

    // A list of another length is looked through again.
    engine.deviceAudio.push_back({2, L"IT"});
    // Called for its side effect of reading the changed device list into the base. It also selects
    // a stream, and clearing the log afterwards drops that entry.
    engine.ChangeLanguage();
    engine.calls.clear();
    engine.ApplyPreferredAudio();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"audio 1"}));

    // No preference, or one no stream has, selects nothing.
    engine.preferred = "sv";
    // The length goes from 3 back to 2, so the list is looked through again and the empty log
    // comes from the missing match, not from a skipped lookup.
    engine.deviceAudio.pop_back();
    engine.ChangeLanguage();
    engine.calls.clear();
    engine.ApplyPreferredAudio();
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(DvdEngineBaseTest, IsOnDriveComparesTheDrivePathExactly)
{
    engine.Opened();
    // The deepest mount that holds the path, or the disc's folder when none does.
    std::wstring drive = L"/nowhere/VIDEO_TS";
    std::size_t depth = 0;
    for (const Drive& mount : ListDrives()) {
        // The expected drive depends on the machine's mounts. Comparing lengths makes "/nowhere"
        // (8) win over "/" (1) in whichever order the two are listed.
        if ((mount.mountPoint == "/" || mount.mountPoint == "/nowhere") && mount.mountPoint.size() >= depth) {
            depth = mount.mountPoint.size();
            drive = Utf8ToWide(mount.mountPoint);
        }
    }
    EXPECT_TRUE(engine.IsOnDrive(drive));
    EXPECT_FALSE(engine.IsOnDrive(L""));
    // The comparison is on the exact text: a trailing slash is enough to fail, and so is the path
    // of the file itself.
    EXPECT_FALSE(engine.IsOnDrive(L"/nowhere/VIDEO_TS/"));
    EXPECT_FALSE(engine.IsOnDrive(L"/nowhere/VIDEO_TS/VIDEO_TS.IFO"));
}

// An engine that opens as told and records its opens.
class ScriptedEngine final : public engine_test::StubDvdEngine {
public:
    // The log is borrowed and shared by the engines of one case, so it must outlive them; its
    // order shows which engine was tried first.
    ScriptedEngine(const char* name, std::vector<std::string>* log) : name_(name), log_(log) {}
    BOOL opens = FALSE;
    BOOL regionError = FALSE;

    BOOL Open(HWND, const std::wstring&, BOOL, int, BOOL* region) override
    {
        log_->push_back(name_);
        // Sets the flag on a failed open only and never clears it, so the caller has to start it
        // at FALSE.
        if (!opens && regionError)
            *region = TRUE;
        return opens;
    }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

// The first fields set up the case; opens, current, opened and regionError are the expected
// results, with opens listing the engines in the order they are tried.
struct SelectionCase {
    const char* name;
    OSDScreenMode method;
    DWORD useXcardControl;
    bool xcardBuilt;
    BOOL xcardOpens;
    BOOL xcardRegionError;
    BOOL mciOpens;
    std::vector<std::string> opens;
    const char* current;
    BOOL opened;
    BOOL regionError;
};

TEST(DvdEngineSelectionTest, PicksTheEngineAndFallsBackToTheDevice)
{
    // Any other method than osmXcard uses the graph engine. With osmXcard the control goes first
    // if it is built and the setting is on, and its failure leads to the device unless it was a
    // region error. Otherwise the device is the sole attempt.
    const SelectionCase cases[] = {
        {"graph output keeps the graph engine", osmVMR9, 1, true, TRUE, FALSE, TRUE, {"ds"}, "ds", TRUE, FALSE},
        {"control opens", osmXcard, 1, true, TRUE, FALSE, TRUE, {"xcard"}, "xcard", TRUE, FALSE},
        {"device by setting", osmXcard, 0, true, TRUE, FALSE, TRUE, {"mci"}, "mci", TRUE, FALSE},
        {"control fails: device", osmXcard, 1, true, FALSE, FALSE, TRUE, {"xcard", "mci"}, "mci", TRUE, FALSE},
        {"control and device fail", osmXcard, 1, true, FALSE, FALSE, FALSE, {"xcard", "mci"}, "mci", FALSE, FALSE},
        {"region error: no fall-back", osmXcard, 1, true, FALSE, TRUE, TRUE, {"xcard"}, "xcard", FALSE, TRUE},
        {"control not built: device", osmXcard, 1, false, FALSE, FALSE, TRUE, {"mci"}, "mci", TRUE, FALSE},
        {"device fails: no fall-back", osmXcard, 0, true, TRUE, FALSE, FALSE, {"mci"}, "mci", FALSE, FALSE},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        ScriptedEngine ds("ds", &log);
        ScriptedEngine mci("mci", &log);
        ScriptedEngine xcard("xcard", &log);
        ds.opens = TRUE;
        xcard.opens = c.xcardOpens;
        xcard.regionError = c.xcardRegionError;
        mci.opens = c.mciOpens;
        // A null pointer stands for a control that is not built; selection then goes straight to
        // the device even with the setting at 1.
        const DvdEngineChoice choice{&ds, &mci, c.xcardBuilt ? &xcard : nullptr};
        Settings::SetUserDword(L"UseRMDVDCtrl", c.useXcardControl);

        DvdEngine* current = DvdEngineAtStart(choice, c.method);
        // For osmXcard the device is current at the start even where the control is built and
        // enabled; the control becomes current during the open.
        EXPECT_EQ(current, c.method == osmXcard ? static_cast<DvdEngine*>(&mci) : &ds);
        BOOL regionError = FALSE;
        const BOOL opened =
            OpenDvdWithSelection(choice, c.method, &current, {nullptr, L"/d/VIDEO_TS.IFO", FALSE, -1}, &regionError);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(regionError, c.regionError);
        EXPECT_EQ(log, c.opens);
        // Engines are told apart by address. A failed open still changes current: after a region
        // error it is the control, and after both fail it is the device.
        const std::string currentName = current == &ds ? "ds"
            : current == &mci                          ? "mci"
            : current == &xcard                        ? "xcard"
                                                       : "none";
        if (c.xcardBuilt || std::string(c.current) != "xcard") {
            EXPECT_EQ(currentName, c.current);
        }
    }
}

} // namespace
