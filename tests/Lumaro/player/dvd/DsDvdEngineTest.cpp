// The graph DVD engine against a navigator double that answers what a test sets and
// logs the commands it gets, in a real filter graph that graph services doubles build:
// Open's navigator settings and tables (streams without a language left out), the
// angle, language and speed moves, stills and rates from the events, the menu test of
// MenuAction, the error codes' events and the saved states of the other engines.
#include "Lumaro/player/dvd/DsDvdEngine.h"
#include "Lumaro/player/engine/EngineHosts.h"
#include "Lumaro/player/engine/EngineTestFrame.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/RecordingParts.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/MemoryStream.h"
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/dvd/DvdNavigator.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// The navigator double: no pins; its answers are the public fields.
class NavigatorDouble final : public WithInterfaces<CBaseFilter, IDvdControl2, IDvdInfo2> {
public:
    // The engine creates its navigator through COM and never hands it out, so the double leaves
    // its own address in a static for the test to pick up.
    NavigatorDouble() : WithInterfaces(dvd::DvdNavigator::Clsid, lock_) { last = this; }
    // Clears the static only when it still points here. When a second double is made before the
    // first one dies, the older destructor must not wipe out the newer address.
    ~NavigatorDouble() override
    {
        if (last == this)
            last = nullptr;
    }

    // Without pins there is nothing to connect, which is enough because BuildDvdGraph is only
    // logged as well.
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

    HRESULT PlayTitle(ULONG title, DWORD flags, IDvdCmd**) override { return Log("PlayTitle", title, flags); }
    HRESULT PlayChapterInTitle(ULONG, ULONG, DWORD, IDvdCmd**) override { return Log("PlayChapterInTitle"); }
    // The time is logged as plain numbers without leading zeros, and the frame field is left out:
    // one hour, two minutes and five seconds read 1:2:5.
    HRESULT PlayAtTimeInTitle(ULONG title, DVD_HMSF_TIMECODE* time, DWORD flags, IDvdCmd**) override
    {
        return Log("PlayAtTimeInTitle " + std::to_string(title) + " " + std::to_string(time->bHours) + ":"
                   + std::to_string(time->bMinutes) + ":" + std::to_string(time->bSeconds) + " "
                   + std::to_string(flags));
    }
    HRESULT PlayAtTime(DVD_HMSF_TIMECODE*, DWORD, IDvdCmd**) override { return Log("PlayAtTime"); }
    HRESULT PlayChapter(ULONG chapter, DWORD flags, IDvdCmd**) override { return Log("PlayChapter", chapter, flags); }
    HRESULT PlayPrevChapter(DWORD flags, IDvdCmd**) override { return Log("PlayPrevChapter", flags); }
    HRESULT PlayNextChapter(DWORD flags, IDvdCmd**) override { return Log("PlayNextChapter", flags); }
    // std::to_string writes six decimals, and the first five characters are kept: 2.0 becomes
    // 2.000 and 0.5 becomes 0.500.
    HRESULT PlayForwards(double speed, DWORD flags, IDvdCmd**) override
    {
        return Log("PlayForwards " + std::to_string(speed).substr(0, 5) + " " + std::to_string(flags));
    }
    HRESULT PlayBackwards(double speed, DWORD flags, IDvdCmd**) override
    {
        return Log("PlayBackwards " + std::to_string(speed).substr(0, 5) + " " + std::to_string(flags));
    }
    HRESULT ShowMenu(DVD_MENU_ID menu, DWORD flags, IDvdCmd**) override { return Log("ShowMenu", menu, flags); }
    HRESULT Resume(DWORD flags, IDvdCmd**) override { return Log("Resume", flags); }
    HRESULT SelectRelativeButton(DVD_RELATIVE_BUTTON button) override { return Log("SelectRelativeButton", button); }
    HRESULT ActivateButton() override { return Log("ActivateButton"); }
    HRESULT SelectButton(ULONG button) override { return Log("SelectButton", button); }
    HRESULT SelectAtPosition(POINT point) override { return Log("SelectAtPosition", point.x, point.y); }
    HRESULT ActivateAtPosition(POINT point) override { return Log("ActivateAtPosition", point.x, point.y); }
    // Logs before it decides, so a refused attempt appears in the calls too. A refusal leaves
    // currentAudio as it was, which is how a test sees which stream was really taken.
    HRESULT SelectAudioStream(ULONG stream, DWORD, IDvdCmd**) override
    {
        Log("SelectAudioStream", stream);
        if (refusedAudio.count(stream) != 0)
            return E_FAIL;
        currentAudio = stream;
        return S_OK;
    }
    HRESULT SelectSubpictureStream(ULONG stream, DWORD, IDvdCmd**) override
    {
        currentSubpicture = stream;
        return Log("SelectSubpictureStream", stream);
    }
    // Keeps the opposite of what it is given, because GetCurrentSubpicture reports whether the
    // subpicture is disabled, not whether it is shown.
    HRESULT SetSubpictureState(BOOL show, DWORD, IDvdCmd**) override
    {
        subpictureDisabled = !show;
        return Log("SetSubpictureState", show);
    }
    HRESULT SelectAngle(ULONG angle, DWORD, IDvdCmd**) override { return Log("SelectAngle", angle); }
    // The cast makes the log signed: a level of 0xFFFFFFFF would read -1 and not 4294967295.
    HRESULT SelectParentalLevel(ULONG level) override { return Log("SelectParentalLevel", static_cast<LONG>(level)); }
    // The country is two bytes with no terminator, so they are appended one by one and not as a C
    // string.
    HRESULT SelectParentalCountry(BYTE country[2]) override
    {
        return Log(std::string("SelectParentalCountry ") + static_cast<char>(country[0])
                   + static_cast<char>(country[1]));
    }
    HRESULT SelectVideoModePreference(ULONG mode) override { return Log("SelectVideoModePreference", mode); }
    HRESULT SelectDefaultMenuLanguage(LCID language) override { return Log("SelectDefaultMenuLanguage", language); }
    HRESULT SelectDefaultAudioLanguage(LCID language, DVD_AUDIO_LANG_EXT) override
    {
        return Log("SelectDefaultAudioLanguage", language);
    }
    HRESULT SelectDefaultSubpictureLanguage(LCID language, DVD_SUBPICTURE_LANG_EXT) override
    {
        return Log("SelectDefaultSubpictureLanguage", language);
    }
    HRESULT SetDVDDirectory(LPCWSTR path) override { return Log("SetDVDDirectory " + WideToUtf8(path)); }
    HRESULT SetOption(DVD_OPTION_FLAG option, BOOL enabled) override { return Log("SetOption", option, enabled); }
    HRESULT SetState(IDvdState*, DWORD, IDvdCmd**) override { return Log("SetState"); }

    HRESULT GetCurrentDomain(DVD_DOMAIN* current) override
    {
        *current = domain;
        return S_OK;
    }
    // The whole structure is cleared first, so the fields that no test sets are zero.
    HRESULT GetCurrentLocation(DVD_PLAYBACK_LOCATION2* location) override
    {
        *location = {};
        location->TitleNum = title;
        location->ChapterNum = chapter;
        location->TimeCode = time;
        return S_OK;
    }
    HRESULT GetTotalTitleTime(DVD_HMSF_TIMECODE* length, ULONG*) override
    {
        *length = total;
        return totalResult;
    }
    HRESULT GetCurrentButton(ULONG*, ULONG*) override { return E_NOTIMPL; }
    // Zero angles stands for a navigator that cannot answer: the call fails, though both values
    // are still written.
    HRESULT GetCurrentAngle(ULONG* available, ULONG* current) override
    {
        *available = angles;
        *current = angle;
        return angles != 0 ? S_OK : E_FAIL;
    }
    // The count comes from the size of the vector and the current stream is a zero-based index
    // into it, including streams that have no language.
    HRESULT GetCurrentAudio(ULONG* available, ULONG* current) override
    {
        *available = static_cast<ULONG>(audio.size());
        *current = currentAudio;
        return S_OK;
    }
    HRESULT GetCurrentSubpicture(ULONG* available, ULONG* current, BOOL* disabled) override
    {
        *available = static_cast<ULONG>(subpictures.size());
        *current = currentSubpicture;
        *disabled = subpictureDisabled;
        return S_OK;
    }
    // A stream past the end is refused, so an engine that asks for too many gets an error and not
    // stale attributes.
    HRESULT GetAudioAttributes(ULONG stream, DVD_AudioAttributes* attributes) override
    {
        if (stream >= audio.size())
            return E_INVALIDARG;
        *attributes = audio[stream];
        return S_OK;
    }
    HRESULT GetSubpictureAttributes(ULONG stream, DVD_SubpictureAttributes* attributes) override
    {
        if (stream >= subpictures.size())
            return E_INVALIDARG;
        *attributes = subpictures[stream];
        return S_OK;
    }
    HRESULT GetDVDVolumeInfo(ULONG*, ULONG*, DVD_DISC_SIDE*, ULONG* titles) override
    {
        *titles = 2;
        return S_OK;
    }
    // Title 1 has three chapters and any other number one, so the two titles of GetDVDVolumeInfo
    // differ.
    HRESULT GetNumberOfChapters(ULONG number, ULONG* chapters) override
    {
        *chapters = number == 1 ? 3 : 1;
        return S_OK;
    }
    HRESULT GetPlayerParentalLevel(ULONG*, BYTE[2]) override { return E_NOTIMPL; }
    HRESULT GetDVDDirectory(LPWSTR, ULONG, ULONG*) override { return E_NOTIMPL; }
    // Fails, so the engine never gets a state object from this navigator.
    HRESULT GetState(IDvdState**) override { return E_FAIL; }

    // The newest double, not owned: it is valid only as long as the graph or another reference
    // keeps the filter alive.
    static inline NavigatorDouble* last = nullptr;
    std::vector<std::string> calls;
    DVD_DOMAIN domain = DVD_DOMAIN_Title;
    ULONG title = 1;
    ULONG chapter = 1;
    // The default place is 5 seconds into a title of 1 minute 30; the time checks expect 5 and 90
    // seconds from these two fields.
    DVD_HMSF_TIMECODE time{0, 0, 5, 0};
    DVD_HMSF_TIMECODE total{0, 1, 30, 0};
    HRESULT totalResult = S_OK;
    ULONG angles = 1;
    ULONG angle = 1;
    std::vector<DVD_AudioAttributes> audio;
    std::set<ULONG> refusedAudio;
    ULONG currentAudio = 0;
    std::vector<DVD_SubpictureAttributes> subpictures;
    ULONG currentSubpicture = 0;
    // Subpictures start switched off, so the first subtitle text is the off text even when streams
    // exist.
    BOOL subpictureDisabled = TRUE;

private:
    HRESULT Log(const std::string& call)
    {
        calls.push_back(call);
        return S_OK;
    }
    // Appends each value after a space, so the name SetOption with 1 and 0 becomes "SetOption 1
    // 0". A bare literal also lands here with no values, and the finished std::string then goes to
    // the other overload, so the call does not recurse.
    template <class... Values>
    HRESULT Log(const char* name, Values... values)
    {
        std::string call = name;
        ((call += " " + std::to_string(values)), ...);
        return Log(call);
    }

    CriticalSection lock_;
};

// What the engine asks of the playback engine, logged; the graph is a real one.
class GraphServicesDouble final : public DvdGraphServices {
public:
    // Makes a real filter graph and keeps a reference of its own, through which the tests post
    // events and look for filters. The previous graph is let go first.
    HRESULT CreateGraph(IGraphBuilder** builder) override
    {
        calls.push_back("CreateGraph");
        graph.Reset();
        const HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::Iid,
                                            reinterpret_cast<void**>(graph.GetAddressOf()));
        // The caller's pointer is written only on success, and CopyTo gives the caller a reference
        // separate from the one kept here.
        if (SUCCEEDED(hr))
            graph.CopyTo(builder);
        return hr;
    }
    // Logged only: no filters are rendered or connected, so the graph holds what the engine itself
    // adds.
    HRESULT BuildDvdGraph(IBaseFilter*) override { return Call("BuildDvdGraph"); }
    void RefreshVideoAspect() override { Call("RefreshVideoAspect"); }
    void QueryVideoWindow() override { Call("QueryVideoWindow"); }
    void AttachVideo() override { Call("AttachVideo"); }
    void StopAll() override { Call("StopAll"); }
    // Zero lets Open run through; no test here breaks off an opening.
    int IsAbortRequested() override { return 0; }
    // Drops the double's reference, so after this call the graph member is null and Event can no
    // longer be used until another Open.
    void CloseGraph() override
    {
        Call("CloseGraph");
        graph.Reset();
    }
    FilterPrefs* GetFilterPrefs() override { return nullptr; }

    std::vector<std::string> calls;
    ComPtr<IGraphBuilder> graph;

private:
    // All services share one list, so a test can check their order as well as their number.
    HRESULT Call(const char* name)
    {
        calls.emplace_back(name);
        return S_OK;
    }
};

// Counts the pause reports; the tests ask only that there were some.
class DsPauseHost final : public DvdEngineHost {
public:
    void PauseStateChanged() override { ++changes; }
    int changes = 0;
};

class DsDvdEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Registers the filter graph class that CreateGraph asks COM for, so it must come before
        // the first Open.
        ASSERT_EQ(RegisterGraphCore(), S_OK);
        // The double stands in for the system navigator in this process.
        ComPtr<IClassFactory> factory = MakeComObject<ClassFactory<NavigatorDouble>>();
        DWORD cookie = 0;
        // Registered for multiple use because one factory has to serve many navigators: each SetUp
        // opens the engine, and the first test opens it once more.
        ASSERT_EQ(CoRegisterClassObject(dvd::DvdNavigator::Clsid, factory.Get(), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
    }

    // Every test starts with an open engine. The double exists only once Open has created it, so
    // its address is taken afterwards and must be taken again after any further Open.
    void SetUp() override
    {
        BOOL regionError = FALSE;
        ASSERT_TRUE(engine.Open(nullptr, L"/media/dvd/VIDEO_TS/VIDEO_TS.IFO", TRUE, 5, &regionError));
        EXPECT_FALSE(regionError);
        navigator = NavigatorDouble::last;
        ASSERT_NE(navigator, nullptr);
    }
    void TearDown() override { engine.Close(); }

    // The navigator's calls since the last look.
    std::vector<std::string> TakeCalls() { return std::exchange(navigator->calls, {}); }

    // Sends the event through the real graph's own sink, then lets the engine fetch it at once, so
    // its effects can be checked on return. The second parameter is always zero.
    void Event(LONG code, LONG_PTR param1)
    {
        ComPtr<IMediaEventSink> sink;
        ASSERT_EQ(services.graph.As(&sink), S_OK);
        ASSERT_EQ(sink->Notify(code, param1, 0), S_OK);
        engine.ProcessEvents(&frame);
    }

    // Zeroes the structure first, so only the language, format and channel count tell the streams
    // apart.
    static DVD_AudioAttributes Audio(LCID language, DVD_AUDIO_FORMAT format, BYTE channels)
    {
        DVD_AudioAttributes attributes{};
        attributes.Language = language;
        attributes.AudioFormat = format;
        attributes.bNumberOfChannels = channels;
        return attributes;
    }

    // The order of these members matters. The record's file lies in the folder, and the engine is
    // given pointers to the host and the services, so these must be built before it and destroyed
    // after it.
    test_support::TemporaryFolder fixtures{"lumaro-dsdvd-engine"};
    engine_test::FrameRecord record{fixtures.File("record.txt")};
    shell_test::RecordingFrame frame{nullptr};
    GraphServicesDouble services;
    DsPauseHost host;
    DsDvdEngine engine{&host, &services};
    NavigatorDouble* navigator = nullptr;
};

TEST_F(DsDvdEngineTest, OpenSetsTheNavigatorUpBuildsAndRunsTheGraphAndReadsTheTables)
{
    // SetUp opened a wide disc with parental level 5.
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"SetDVDDirectory /media/dvd/VIDEO_TS", "SetOption 1 0",
                                        "SelectParentalCountry US", "SelectParentalLevel 5", "SetOption 2 0",
                                        "SetOption 3 1", "SelectVideoModePreference 1"}));
    // The graph must exist before it is built, and the video window is asked for before the aspect
    // is refreshed and the video attached.
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"CreateGraph", "BuildDvdGraph", "QueryVideoWindow", "RefreshVideoAspect",
                                        "AttachVideo"}));
    // This reference also keeps the first navigator alive past Close, so its calls can still be
    // read below. It is released at the end of the test, when the second navigator is already the
    // last one.
    ComPtr<IBaseFilter> added;
    EXPECT_EQ(services.graph->FindFilterByName(L"DVD Navigator", added.GetAddressOf()), S_OK);
    EXPECT_TRUE(engine.IsOnDrive(L"/media/dvd/VIDEO_TS") || engine.IsOnDrive(L"/"));

    // Close stops with a reset and lets the graph go.
    engine.Close();
    // Option 1 is the reset on stop. It is switched on for this stop and off again afterwards, the
    // value Open had given it.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"SetOption 1 1", "SetOption 1 0"}));
    EXPECT_EQ(services.calls.back(), "CloseGraph");
    // A closed engine claims no drive, not even the root.
    EXPECT_FALSE(engine.IsOnDrive(L"/"));

    // The preferred languages go to the navigator before it reads the disc.
    const std::pair<const wchar_t*, DWORD> languages[] = {
        {L"LCIDDVDMenu", 0x0407}, {L"LCIDAudio", 0x0409}, {L"LCIDSubtitle", 0x040C}};
    for (const auto& [name, lcid] : languages)
        Settings::SetUserDword(name, lcid);
    BOOL regionError = FALSE;
    ASSERT_TRUE(engine.Open(nullptr, L"/media/dvd/VIDEO_TS/VIDEO_TS.IFO", FALSE, 8, &regionError));
    // Open has made a new double, so the old address would show the calls of the closed navigator.
    navigator = NavigatorDouble::last;
    const std::vector<std::string> calls = TakeCalls();
    // Guards the range taken below. Only the first four calls are compared, and the languages
    // appear in decimal: 0x0407 is 1031, 0x0409 is 1033 and 0x040C is 1036.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(calls.begin(), calls.begin() + 4),
        (std::vector<std::string>{"SelectDefaultMenuLanguage 1031", "SelectDefaultAudioLanguage 1033",
                                  "SelectDefaultSubpictureLanguage 1036", "SetDVDDirectory /media/dvd/VIDEO_TS"}));
    // Puts the settings back to zero, since they outlive this test and would add language calls to
    // later openings.
    for (const auto& [name, lcid] : languages)
        Settings::SetUserDword(name, 0);
}

TEST_F(DsDvdEngineTest, StreamsWithoutALanguageAreLeftOutOfTheTablesAndTheirTexts)
{
    // Stream 1 has no language, so the table holds streams 0, 2 and 3 as entries 1, 2 and 3. They
    // are set after SetUp has opened the disc, so the texts hold only if the engine reads the
    // streams again.
    navigator->audio = {Audio(0x0409, DVD_AudioFormat_AC3, 6), Audio(0, DVD_AudioFormat_LPCM, 2),
                        Audio(0x0407, DVD_AudioFormat_DTS, 6), Audio(0x040C, DVD_AudioFormat_MPEG2_DRC, 2)};
    navigator->subpictures = {{0x0407, DVD_SP_EXT_NotSpecified}, {0, DVD_SP_EXT_NotSpecified}};
    std::wstring text;
    engine.GetAudioText(&text);
    EXPECT_EQ(text, L"1. English DD 6CH");
    EXPECT_EQ(engine.AudioCount(), 3);
    // Stream 2 is the table's second entry.
    navigator->currentAudio = 2;
    engine.GetAudioText(&text);
    EXPECT_EQ(text, L"2. German DTS 6CH");
    // Stream 1 is not in the table, so the text falls back to the first entry.
    navigator->currentAudio = 1;
    engine.GetAudioText(&text);
    EXPECT_EQ(text, L"1. English DD 6CH");

    // The next language whose selection takes: German refuses, French follows.
    navigator->currentAudio = 0;
    navigator->refusedAudio = {2};
    engine.ChangeLanguage();
    // This is the navigator's stream number, not the place in the table: from stream 0 the engine
    // tries 2, is refused and takes 3. The text below counts table entries, and stream 3 is the
    // third.
    EXPECT_EQ(navigator->currentAudio, 3u);
    engine.GetAudioText(&text);
    EXPECT_EQ(text, L"3. French MPEG2 2CH");

    engine.GetSubtitleText(&text);
    EXPECT_EQ(text, L"SUBTITLE OFF");
    // With one subtitle that has a language the cycle has two steps: off to German, then back to
    // off. The stream without a language never gets a turn.
    engine.ChangeSubtitle();
    engine.GetSubtitleText(&text);
    EXPECT_EQ(text, L"1. German");
    engine.ChangeSubtitle();
    engine.GetSubtitleText(&text);
    EXPECT_EQ(text, L"SUBTITLE OFF");
}

TEST_F(DsDvdEngineTest, AnglesWrapAndTheAngleTextFollowsTheNavigator)
{
    // Angles count from 1: the second of two wraps to 1 and the first moves on to 2. A single
    // angle is selected again, while with none the navigator's query fails and no command is sent.
    const struct {
        ULONG angles;
        ULONG current;
        const char* selected;
    } cases[] = {{2, 2, "SelectAngle 1"}, {2, 1, "SelectAngle 2"}, {1, 1, "SelectAngle 1"}, {0, 0, nullptr}};
    for (const auto& c : cases) {
        // Puts both numbers into one trace value: two angles with the first current shows as 21.
        SCOPED_TRACE(c.angles * 10 + c.current);
        navigator->angles = c.angles;
        navigator->angle = c.current;
        // Drops what earlier cases logged, so the comparison sees this ChangeAngle alone.
        TakeCalls();
        engine.ChangeAngle();
        EXPECT_EQ(TakeCalls(), c.selected ? std::vector<std::string>{c.selected} : std::vector<std::string>{});
    }
    navigator->angles = 2;
    navigator->angle = 2;
    std::wstring text;
    engine.GetAngleText(&text);
    EXPECT_EQ(text, L"Angle 2");
    // With no angles the query fails, so the text goes back to angle 1 although the double's
    // current angle is still 2.
    navigator->angles = 0;
    engine.GetAngleText(&text);
    EXPECT_EQ(text, L"Angle 1");
}

TEST_F(DsDvdEngineTest, SpeedsFollowTheCyclesAndStillsAndRatesComeFromTheEvents)
{
    // Throws away the setup calls of Open, so the list below begins with the first speed command.
    TakeCalls();
    engine.FastForward();
    engine.FastForward();
    engine.PlayBackwards();
    engine.SlowForward();
    // A repeated fast forward doubles from 2 to 4, while a change of direction or to slow motion
    // starts its own cycle. The last number holds the command flags: flush, 1, and block, 4, make
    // 5.
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"PlayForwards 2.000 5", "PlayForwards 4.000 5", "PlayBackwards 2.000 5",
                                        "PlayForwards 0.500 5"}));
    int speed = 0;
    engine.GetSpeed(&speed);
    EXPECT_EQ(speed, 8);

    // The navigator's rate is not back to normal yet: nothing to report.
    Event(EC_DVD_PLAYBACK_RATE_CHANGE, 5000);
    EXPECT_FALSE(engine.TestBackToNormal());
    Event(EC_DVD_PLAYBACK_RATE_CHANGE, 10000);
    // Rates arrive in ten-thousandths, so 5000 is the half speed of SlowForward and 10000 is
    // normal speed. Only the second one counts as a return to normal.
    EXPECT_TRUE(engine.TestBackToNormal());
    EXPECT_EQ(engine.GetPlayState(), 1);
    // The return is reported once: the call above has used it up, so asking again gives false.
    EXPECT_FALSE(engine.TestBackToNormal());

    // In a still the speed operations do nothing and answer nonzero.
    Event(EC_DVD_STILL_ON, 0);
    EXPECT_FALSE(engine.TestBackToNormal());
    TakeCalls();
    EXPECT_NE(engine.FastForward(), 0);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(engine.GetPlayState(), 1);
    Event(EC_DVD_STILL_OFF, 0);
    engine.TestBackToNormal();
    EXPECT_EQ(engine.FastForward(), S_OK);
    // The cycle starts over at 2 after the return to normal speed; the refused FastForward in the
    // still has not moved it on.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"PlayForwards 2.000 5"});

    // A chapter move goes back to normal speed first.
    engine.NextChapter();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"PlayForwards 1.000 5", "PlayNextChapter 1"}));
}

TEST_F(DsDvdEngineTest, MenuActionsRunAPausedDiscOnlyInAMenuAndTimesComeFromTheLocation)
{
    // Only the two real menu domains let MenuAction run a paused disc. FirstPlay stays paused
    // although IsInMenu is nonzero there, so the two tests are not the same and must not be
    // merged.
    const struct {
        DVD_DOMAIN domain;
        int code;
        bool staysPaused;
        // Despite its name this is the number expected from GetDomain, one more than the
        // navigator's own value: DVD_DOMAIN_Title is 4 and gives 5.
        int inMenu;
    } cases[] = {{DVD_DOMAIN_VideoTitleSetMenu, 178, false, 4},
                 {DVD_DOMAIN_VideoManagerMenu, 181, false, 3},
                 {DVD_DOMAIN_Title, 177, true, 5},
                 {DVD_DOMAIN_FirstPlay, 180, true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        navigator->domain = c.domain;
        engine.Pause();
        ASSERT_TRUE(engine.IsPaused());
        // The action is reported as handled in every domain, whether or not the disc starts to
        // run.
        EXPECT_TRUE(engine.MenuAction(c.code));
        EXPECT_EQ(engine.IsPaused() != 0, c.staysPaused);
        EXPECT_EQ(engine.GetDomain(), c.inMenu);
        EXPECT_EQ(engine.IsInMenu() != 0, c.domain != DVD_DOMAIN_Title);
        // Brings the disc out of pause for the next case, since two of the cases leave it paused.
        engine.Run();
    }
    EXPECT_GT(host.changes, 0);

    std::int64_t position = 0;
    std::int64_t duration = 0;
    engine.GetTimes(&position, &duration);
    // Times are in units of 100 nanoseconds, ten million to the second. The double's 1 minute 30
    // therefore comes out as 90 times that.
    EXPECT_EQ(position, 5 * 10'000'000LL);
    EXPECT_EQ(duration, 90 * 10'000'000LL);
    // An unknown length is the position's.
    navigator->total = {0xFF, 0xFF, 0xFF, 0xFF};
    engine.GetTimes(&position, &duration);
    EXPECT_EQ(duration, position);
    std::wstring titleChapter;
    std::wstring elapsed;
    std::wstring total;
    engine.GetPositionText(&titleChapter, &elapsed, &total);
    EXPECT_EQ(titleChapter, L"T:01 C:01");
    EXPECT_EQ(elapsed, L"00:00:05");
    // GetTimes answers an unknown length with the position, but the text shows it as zero.
    EXPECT_EQ(total, L"00:00:00");

    TakeCalls();
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, logged as 1:2:5. The first number is the
    // title the navigator reports as current, so a seek stays within that title.
    engine.Seek(3725 * 10'000'000LL);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"PlayAtTimeInTitle 1 1:2:5 1"});
}

TEST_F(DsDvdEngineTest, NavigatorErrorsStopPlaybackWithTheirEvent)
{
    // Codes 1 to 8 each raise one of three events: 4, 7 and 8 the region error, 5 the parental
    // lock and the rest the general error. The values just outside, 0 and 9, must do nothing.
    const struct {
        LONG_PTR code;
        const char* event;
    } cases[] = {{1, "player.dvderror"},
                 {2, "player.dvderror"},
                 {3, "player.dvderror"},
                 {4, "player.dvdregionerror"},
                 {5, "player.dvdparentallock"},
                 {6, "player.dvderror"},
                 {7, "player.dvdregionerror"},
                 {8, "player.dvdregionerror"},
                 {0, nullptr},
                 {9, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Both records are emptied for each case, so an event or a stop from the case before
        // cannot pass for this one.
        record.Forget();
        services.calls.clear();
        Event(EC_DVD_ERROR, c.code);
        EXPECT_EQ(record.Events(), c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
        // A known error stops everything exactly once, and an unknown code leaves playback alone.
        EXPECT_EQ(services.calls, c.event ? std::vector<std::string>{"StopAll"} : std::vector<std::string>{});
    }
    services.calls.clear();
    Event(EC_DVD_DISC_EJECTED, 0);
    EXPECT_EQ(services.calls, std::vector<std::string>{"StopAll"});
    // The last case of the loop emptied the record and raised nothing, so anything found here
    // would come from the ejected disc, which stops playback without an event.
    EXPECT_TRUE(record.Events().empty());
}

TEST_F(DsDvdEngineTest, StatesOfTheOtherEnginesAreNotRestored)
{
    // Marker 3 is this engine's own, so it alone gets past the first check. The zeros after it are
    // no valid place, so the navigator must be left alone in all three cases.
    for (std::uint32_t marker : {1u, 2u, 3u}) {
        SCOPED_TRACE(marker);
        // A marker and then bytes that are no saved place.
        BYTE bytes[24] = {};
        std::memcpy(bytes, &marker, sizeof marker);
        ComPtr<IStream> stream;
        ASSERT_EQ(MemoryStream::Create(std::span<const BYTE>(bytes), stream.GetAddressOf()), S_OK);
        TakeCalls();
        engine.RestoreState(stream.Get());
        EXPECT_TRUE(TakeCalls().empty());
        // Only this engine's marker reads on.
        ULARGE_INTEGER at{};
        // Moving by zero from the current place changes nothing and only reports how far the
        // engine has read.
        stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at);
        // The marker takes four bytes. A position above 4 shows that the engine read on, which it
        // may do for marker 3 only.
        EXPECT_EQ(at.QuadPart > 4, marker == 3);
    }
}

} // namespace
