// A DVD played through the graph DVD engine and the DVD Navigator, by the player's
// PlayDrive and by the playback engine, on a disc made at test time (two titles, three
// chapters, two audio languages, a subtitle, a root menu of two buttons): on display
// method 1 the start events, the graph, chapter, language, subtitle, menu and time moves,
// the saved place at a stop and the two restarts (a start that only asks how to start
// keeps it), the tone of the chosen audio stream on SDL2's disk output, and the
// navigator's errors, injected, from a disc of another region or from a title above the
// player's parental level; on display method 0 the subtitle drawn into the Video
// Renderer's picture, a frame step while paused and a scrambled copy that shows
// nothing. Events are taken from the graph's notices as the frame window hands them on.
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/library/items/BrowseItem.h"
#include "Lumaro/player/PlayerTestHelpers.h"
#include "Lumaro/player/cd/DiskOutput.h"
#include "Lumaro/player/engine/EngineCommandsTestParts.h"
#include "Lumaro/player/engine/EngineTestFrame.h"
#include "Lumaro/player/engine/EngineTestSeams.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/StubEnginePlayer.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/RecordingParts.h"
#include "common/ProductKeyValues.h"
#include "common/TraceLog.h"
#include "idl/LumaroPlayer.h"
#include "medialib/didl/MediaObject.h"
#include "platform/com/Bstr.h"
#include "platform/devices/cd/CdAccess.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/DvdInterfaces.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/VideoInterfaces.h"
#include "platform/text/Utf.h"
#include "support/DvdDiscs.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kDsDvdProgram[] = L"LumaroDsDvdTest";

// Keeps the DVD state the engine hands over at a stop, as the player stores it in the
// item's data (every state handed over replaces the one before), and offers it back at a
// start; an empty one reads back as none.
class SavedStatePlayer final : public engine_test::StubEnginePlayer {
public:
    ComPtr<IStream> state;
    void StoreStopPosition(std::int64_t, IStream* dvdState) override
    {
        if (dvdState != nullptr)
            state = dvdState;
    }
    bool GetSavedDvdState(IStream** saved) override
    {
        const LARGE_INTEGER none{};
        ULARGE_INTEGER size{};
        if (!state || FAILED(state->Seek(none, STREAM_SEEK_END, &size)) || size.QuadPart == 0)
            return false;
        const LARGE_INTEGER start{};
        state->Seek(start, STREAM_SEEK_SET, nullptr);
        *saved = state.Get();
        state->AddRef();
        return true;
    }
};

class DsDvdPlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
        // The engine's error lines go to this suite's own log.
        ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (std::wstring(kDsDvdProgram) + L"Log").c_str(), 1),
                  ERROR_SUCCESS);
        logPath_ = new std::string(GetTraceLogPath(kDsDvdProgram));
        std::filesystem::create_directories(std::filesystem::path(*logPath_).parent_path());
        StartTracing(kDsDvdProgram);
        discFolder_ = new test_support::TemporaryFolder("lumaro-dsdvd-disc");
        made_ = dvd_test::MakeTestDvd(discFolder_->Path());
    }
    static void TearDownTestSuite()
    {
        delete discFolder_;
        delete logPath_;
    }

    void SetUp() override
    {
        ASSERT_TRUE(made_) << "ffmpeg, spumux or dvdauthor did not make the disc";
        engine_.Attach(&frame_, notices_.Get());
        ASSERT_EQ(engine_.Start(displayMethod_, L"", L""), S_OK);
    }
    void TearDown() override { engine_.StopThreads(); }

    static std::string Disc() { return discFolder_->Path() + "/DVD"; }

    HRESULT PlayDisc(const std::string& folder, int startMethod = psmRestart, int chapter = -1, int parentalLevel = 0)
    {
        PlayRequest request;
        request.type = prtDvd;
        request.path = Utf8ToWide(folder);
        request.dvdStartMethod = startMethod;
        request.dvdChapter = chapter;
        request.dvdOpenParameter = parentalLevel;
        return engine_.StartPlay(&request, &frame_);
    }

    std::wstring TextOf(EngineCommand command) { return engine_test::CommandText(engine_, command); }

    int EventCount(const std::string& name) const
    {
        const std::vector<std::string> events = record_.Events();
        return static_cast<int>(std::count(events.begin(), events.end(), name));
    }

    // A go-to by title and time through the go-to worker; the target it took.
    std::int64_t GoTo(const wchar_t* titleChapter, const wchar_t* time)
    {
        std::promise<std::int64_t> taken;
        engine_test_seams::goToTaken = [&](std::int64_t target) { taken.set_value(target); };
        engine_.RequestGoTo(titleChapter, time);
        const std::int64_t target = taken.get_future().get();
        engine_test_seams::goToTaken = nullptr;
        return target;
    }

    // A graph event as the navigator would post it.
    void Inject(LONG code, LONG_PTR param1)
    {
        ComPtr<IMediaEventSink> sink;
        IGraphBuilder* graph = EngineCommandsProbe(engine_).Graph(nullptr).Builder();
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->QueryInterface(IMediaEventSink::Iid, reinterpret_cast<void**>(sink.GetAddressOf())), S_OK);
        ASSERT_EQ(sink->Notify(code, param1, 0), S_OK);
    }

    // Waits until the graph has settled in the state it reports.
    HRESULT SettledState(OAFilterState* state)
    {
        ComPtr<IMediaControl> media;
        const HRESULT hr = EngineCommandsProbe(engine_).Graph(nullptr).Builder()->QueryInterface(
            IMediaControl::Iid, reinterpret_cast<void**>(media.GetAddressOf()));
        return FAILED(hr) ? hr : media->GetState(30000, state);
    }

    bool RunUntil(const std::function<bool()>& done) { return engine_test::RunNoticesUntil(notices_.Get(), done); }

    void RunUntilEvent(const std::string& name)
    {
        EXPECT_TRUE(RunUntil([&] { return EventCount(name) > 0; })) << name;
    }

    static std::string Log()
    {
        std::ifstream file(*logPath_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    // The picture, a packed bottom-up 32-bit DIB, that the renderer shows now; empty while
    // none reached it.
    static std::vector<BYTE> CurrentImage(IBasicVideo* video)
    {
        LONG size = 0;
        if (video == nullptr || video->GetCurrentImage(&size, nullptr) != S_OK || size <= 0)
            return {};
        std::vector<BYTE> image(static_cast<size_t>(size));
        if (video->GetCurrentImage(&size, reinterpret_cast<LONG*>(image.data())) != S_OK)
            return {};
        return image;
    }

    // The colour (0xRRGGBB) of a 720 x 576 picture as CurrentImage gives it at (x, y), top
    // row first; 0xFFFFFFFF for another picture.
    static DWORD PixelAt(const std::vector<BYTE>& image, LONG x, LONG y)
    {
        BITMAPINFOHEADER header{};
        if (image.size() < sizeof header)
            return 0xFFFFFFFF;
        std::memcpy(&header, image.data(), sizeof header);
        const LONG width = header.biWidth;
        const LONG height = std::labs(header.biHeight);
        if (width != 720 || height != 576 || image.size() < sizeof header + static_cast<size_t>(width * height * 4))
            return 0xFFFFFFFF;
        const BYTE* pixel = image.data() + sizeof header + (static_cast<size_t>(height - 1 - y) * width + x) * 4;
        return DWORD(pixel[2]) << 16 | DWORD(pixel[1]) << 8 | pixel[0];
    }

    // The share of the subtitle's area (its green bar) that the picture shows green.
    static double SubtitleGreenShare(const std::vector<BYTE>& image)
    {
        int green = 0;
        int all = 0;
        for (LONG y = 404; y < 476; y += 4) {
            for (LONG x = 204; x < 516; x += 4) {
                const DWORD pixel = PixelAt(image, x, y);
                if (pixel == 0xFFFFFFFF)
                    return 0;
                green += (pixel >> 8 & 0xFF) > 150 && (pixel >> 16 & 0xFF) < 110 && (pixel & 0xFF) < 110 ? 1 : 0;
                ++all;
            }
        }
        return static_cast<double>(green) / all;
    }

    static test_support::TemporaryFolder* discFolder_;
    static std::string* logPath_;
    static bool made_;
    OSDScreenMode displayMethod_ = osmVMR9;
    test_support::TemporaryFolder fixtures_{"lumaro-dsdvd-record"};
    engine_test::FrameRecord record_{fixtures_.File("record.txt")};
    SavedStatePlayer player_;
    shell_test::RecordingFrame frame_{nullptr};
    PlaybackEngine engine_{&player_};
    engine_test::NoticeWindow notices_{engine_, &frame_};
};

test_support::TemporaryFolder* DsDvdPlaybackTest::discFolder_ = nullptr;
std::string* DsDvdPlaybackTest::logPath_ = nullptr;
bool DsDvdPlaybackTest::made_ = false;

// Display method 0: the picture goes through the software Video Renderer, whose current
// image the tests read.
class DsDvdSoftwarePictureTest : public DsDvdPlaybackTest {
protected:
    DsDvdSoftwarePictureTest() { displayMethod_ = osmOverlay; }

    // The renderer's picture face, kept past the graph's close.
    ComPtr<IBasicVideo> Renderer()
    {
        ComPtr<IBasicVideo> video;
        IGraphBuilder* graph = EngineCommandsProbe(engine_).Graph(nullptr).Builder();
        ComPtr<IEnumFilters> filters;
        if (graph == nullptr || FAILED(graph->EnumFilters(filters.GetAddressOf())))
            return video;
        for (ComPtr<IBaseFilter> filter; filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK;) {
            if (SUCCEEDED(filter->QueryInterface(IBasicVideo::Iid, reinterpret_cast<void**>(video.GetAddressOf()))))
                break;
        }
        return video;
    }
};

// The player on display method 1 with the folder as a drive item.
class DsDvdPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
        playerDisc_ = new test_support::TemporaryFolder("lumaro-dsdvd-player");
        playerDiscMade_ = dvd_test::MakeTestDvd(playerDisc_->Path());
    }
    static void TearDownTestSuite() { delete playerDisc_; }

    void SetUp() override
    {
        ASSERT_TRUE(playerDiscMade_) << "ffmpeg, spumux or dvdauthor did not make the disc";
        // No lookup leaves the machine.
        Settings::MainProcessRecord().useFreeDB = 0;
        ASSERT_EQ(CdAccessStartup(), 1);
        player = player_test::StartedPlayer(frame, osmVMR9);
    }
    void TearDown() override
    {
        player.reset();
        CdAccessShutdown();
    }

    static test_support::TemporaryFolder* playerDisc_;
    static bool playerDiscMade_;
    player_test::EventFrame frame;
    player_test::PlayerHandle player;
};

test_support::TemporaryFolder* DsDvdPlayerTest::playerDisc_ = nullptr;
bool DsDvdPlayerTest::playerDiscMade_ = false;

TEST_F(DsDvdPlayerTest, PlayDriveOfTheFolderPlaysTheDiscThroughTheGraphEngine)
{
    auto object = std::make_unique<MediaObject>();
    object->upnpClass.SetText(L"object.container");
    ASSERT_EQ(object->AddTextElement(L"res", Utf8ToWide(playerDisc_->Path() + "/DVD")), S_OK);
    ComPtr<ISearchResultItem> drive;
    ASSERT_EQ(BrowseItem::CreateForObject(object, drive.GetAddressOf()), S_OK);
    ASSERT_EQ(player->PlayDrive(drive.Get(), psmStart, pdtDVD), S_OK);
    const std::vector<std::wstring>& events = frame.events;
    const auto preplay = std::find(events.begin(), events.end(), L"player.preplay");
    const auto enter = std::find(events.begin(), events.end(), L"player.enterdvd");
    const auto video = std::find(events.begin(), events.end(), L"player.startplayvideo");
    ASSERT_TRUE(preplay != events.end() && enter != events.end() && video != events.end());
    EXPECT_LT(preplay, enter);
    EXPECT_LT(enter, video);

    // The disc's own first play may still be on its way to title 1: the place's text is
    // all that is sure here (the engine's suite checks the places).
    Bstr place;
    ASSERT_EQ(player->GetCurrentDVDTitleChapter(&place), S_OK);
    EXPECT_EQ(std::wstring(place.view()).substr(0, 2), L"T:");
    EXPECT_EQ(player->Next(), S_OK);
    EXPECT_NE(std::find(events.begin(), events.end(), L"player.dvdplaynext"), events.end());

    // The player's SetMediaTime moves the disc to the second title.
    std::promise<std::int64_t> taken;
    engine_test_seams::goToTaken = [&](std::int64_t target) { taken.set_value(target); };
    EXPECT_EQ(player->SetMediaTime(Bstr(L"T:02 C:01").Get(), Bstr(L"0:0:0").Get()), S_OK);
    std::future<std::int64_t> target = taken.get_future();
    const bool moved = target.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    engine_test_seams::goToTaken = nullptr;
    ASSERT_TRUE(moved);
    EXPECT_EQ(target.get(), 0);
    ASSERT_EQ(player->GetCurrentDVDTitleChapter(&place), S_OK);
    EXPECT_EQ(place.view(), L"T:02 C:01");
    EXPECT_EQ(player->Stop(VARIANT_FALSE), S_OK);
    EXPECT_NE(std::find(events.begin(), events.end(), L"player.stop"), events.end());
}

TEST_F(DsDvdPlaybackTest, TheDiscPlaysInTheNavigatorGraphAndAStopSavesThePlaceAResumeReturnsTo)
{
    ASSERT_EQ(PlayDisc(Disc(), psmRestart, 1), S_OK);
    EXPECT_EQ(engine_.MediaKind(), emkDvd);
    EXPECT_FALSE(engine_.IsStopped());
    const std::vector<std::string> events = record_.TakeEvents();
    const auto preplay = std::find(events.begin(), events.end(), "player.preplay");
    const auto enter = std::find(events.begin(), events.end(), "player.enterdvd");
    const auto video = std::find(events.begin(), events.end(), "player.startplayvideo");
    ASSERT_TRUE(preplay != events.end() && enter != events.end() && video != events.end());
    EXPECT_LT(preplay, enter);
    EXPECT_LT(enter, video);

    // navigator -> video decoder -> subpicture mixer -> renderer, the subpicture on the mixer.
    IGraphBuilder* graph = EngineCommandsProbe(engine_).Graph(nullptr).Builder();
    ASSERT_NE(graph, nullptr);
    ComPtr<IBaseFilter> navigator;
    ComPtr<IBaseFilter> mixer;
    ASSERT_EQ(graph->FindFilterByName(L"DVD Navigator", navigator.GetAddressOf()), S_OK);
    ASSERT_EQ(graph->FindFilterByName(L"DVD Subpicture Mixer", mixer.GetAddressOf()), S_OK);
    ComPtr<IPin> subpicture;
    ComPtr<IPin> peer;
    ASSERT_EQ(navigator->FindPin(L"SubPicture", subpicture.GetAddressOf()), S_OK);
    ASSERT_EQ(subpicture->ConnectedTo(peer.GetAddressOf()), S_OK);
    PIN_INFO info{};
    ASSERT_EQ(peer->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, mixer.Get());
    if (info.pFilter != nullptr)
        info.pFilter->Release();

    engine_.SendCommand(ecNext);
    EXPECT_EQ(TextOf(ecGetDvdTitleChapter), L"T:01 C:02");
    EXPECT_EQ(EventCount("player.dvdplaynext"), 1);
    engine_.SendCommand(ecPause);
    EXPECT_GE(EventCount("player.pause"), 1);

    engine_.Stop(0, 1);
    EXPECT_TRUE(engine_.IsStopped());
    ASSERT_NE(player_.state, nullptr);
    const LARGE_INTEGER start{};
    player_.state->Seek(start, STREAM_SEEK_SET, nullptr);
    std::uint32_t marker = 0;
    player_.state->Read(&marker, sizeof marker, nullptr);
    EXPECT_EQ(marker, 3u);

    // With a saved place, a plain start asks how to start and opens nothing.
    record_.Forget();
    PlayDisc(Disc(), psmStart);
    EXPECT_EQ(EventCount("player.selectstartmethod"), 1);
    EXPECT_TRUE(engine_.IsStopped());

    // The question's stop leaves the saved place as it was: the resumed disc, paused
    // until its first picture reached the renderer, is back at the second chapter.
    ASSERT_EQ(PlayDisc(Disc(), psmResume), S_OK);
    engine_.SendCommand(ecPause);
    OAFilterState state = 0;
    ASSERT_EQ(SettledState(&state), S_OK);
    EXPECT_EQ(TextOf(ecGetDvdTitleChapter), L"T:01 C:02");
}

TEST_F(DsDvdPlaybackTest, LanguageSubtitleSkipMenuAndGoToMoveTheDisc)
{
    ASSERT_EQ(PlayDisc(Disc(), psmRestart, 1), S_OK);
    EXPECT_EQ(TextOf(ecGetAudioLang), L"1. English DD 1CH");
    engine_.SendCommand(ecChangeLanguage);
    EXPECT_EQ(TextOf(ecGetAudioLang), L"2. German DD 1CH");
    engine_.SendCommand(ecChangeLanguage);
    EXPECT_EQ(TextOf(ecGetAudioLang), L"1. English DD 1CH");

    const std::wstring before = TextOf(ecGetSubtitle);
    engine_.SendCommand(ecChangeSubtitle);
    const std::wstring after = TextOf(ecGetSubtitle);
    // One stream: the change toggles between it and none.
    EXPECT_NE(before, after);
    EXPECT_TRUE((before == L"SUBTITLE OFF" && after == L"1. English")
                || (before == L"1. English" && after == L"SUBTITLE OFF"))
        << WideToUtf8(before) << " / " << WideToUtf8(after);

    // 30 s ahead in a 3 s title goes to one second before its end (2 s), which the
    // navigator meets at the start of the picture group there: past the first chapter.
    EXPECT_EQ(TextOf(ecGetTotalMediaTime), L"00:00:03");
    engine_.SendCommand(ecSkip, 30);
    const std::wstring landed = TextOf(ecGetDvdTitleChapter);
    EXPECT_TRUE(landed == L"T:01 C:02" || landed == L"T:01 C:03") << WideToUtf8(landed);
    const std::wstring elapsed = TextOf(ecGetCurrentMediaTime);
    EXPECT_TRUE(elapsed == L"00:00:01" || elapsed == L"00:00:02") << WideToUtf8(elapsed);

    // The root menu's lower button starts title 2, once the menu's buttons are read:
    // the menu's pictures and its still come with notices.
    engine_.SendCommand(ecDvdMenu);
    ASSERT_TRUE(RunUntil([&] { return engine_.SendCommand(ecDvdMenuAction, 3) != 0; }));
    EXPECT_NE(engine_.SendCommand(ecDvdMenuAction, 4), 0);
    EXPECT_EQ(TextOf(ecGetDvdTitleChapter), L"T:02 C:01");

    // A go-to by title and time, through the go-to worker.
    EXPECT_EQ(GoTo(L"T:01 C:01", L"0:0:0"), 0);
    EXPECT_EQ(TextOf(ecGetDvdTitleChapter), L"T:01 C:01");

    // And on to the second title, as the player's SetMediaTime asks it.
    EXPECT_EQ(GoTo(L"T:02 C:01", L"0:0:0"), 0);
    EXPECT_EQ(TextOf(ecGetDvdTitleChapter), L"T:02 C:01");
}

TEST_F(DsDvdPlaybackTest, ThirtySecondSkipsNearTheEndsOfATitleStopOneSecondBeforeTheEndAndAtTheStart)
{
    test_support::TemporaryFolder longDisc("lumaro-dsdvd-long");
    const std::string ifo = dvd_test::MakeLongTitleDvd(longDisc.Path(), 45);
    ASSERT_FALSE(ifo.empty()) << "ffmpeg or dvdauthor did not make the disc";
    ASSERT_EQ(PlayDisc(dvd_test::DiscFolderOf(ifo), psmRestart, 1), S_OK);
    ASSERT_EQ(TextOf(ecGetTotalMediaTime), L"00:00:45");

    // Ten seconds before the end, through the go-to worker.
    EXPECT_EQ(GoTo(L"T:01 C:01", L"0:0:35"), 35 * UNITS);
    ASSERT_EQ(TextOf(ecGetCurrentMediaTime), L"00:00:35");

    // 30 s on would pass the end: the skip stops one second before it, in the same title,
    // and the place tells it at once.
    engine_.SendCommand(ecSkip, 30);
    EXPECT_EQ(TextOf(ecGetCurrentMediaTime), L"00:00:44");
    EXPECT_EQ(TextOf(ecGetDvdTitleChapter), L"T:01 C:01");
    EXPECT_FALSE(engine_.IsStopped());

    // 30 s back from 10 s goes to the title's start.
    EXPECT_EQ(GoTo(L"T:01 C:01", L"0:0:10"), 10 * UNITS);
    ASSERT_EQ(TextOf(ecGetCurrentMediaTime), L"00:00:10");
    engine_.SendCommand(ecReplay, 30);
    EXPECT_EQ(TextOf(ecGetCurrentMediaTime), L"00:00:00");
    EXPECT_EQ(TextOf(ecGetDvdTitleChapter), L"T:01 C:01");
}

TEST_F(DsDvdPlaybackTest, NavigatorErrorsStopWithTheirEventsAndALogLine)
{
    const struct {
        LONG code;
        const char* event;
    } cases[] = {{DVD_ERROR_InvalidDiscRegion, "player.dvdregionerror"},
                 {DVD_ERROR_LowParentalLevel, "player.dvdparentallock"},
                 {DVD_ERROR_CopyProtectFail, "player.dvderror"},
                 {9, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(PlayDisc(Disc()), S_OK);
        record_.Forget();
        Inject(EC_DVD_ERROR, c.code);
        if (c.event != nullptr) {
            RunUntilEvent(c.event);
            const std::vector<std::string> events = record_.Events();
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back(), c.event);
            EXPECT_EQ(EventCount("player.stop"), 1);
        } else {
            // Only logged: the disc plays on until it goes away.
            Inject(EC_DVD_DISC_EJECTED, 0);
            RunUntilEvent("player.stop");
            for (const char* error : {"player.dvdregionerror", "player.dvdparentallock", "player.dvderror"})
                EXPECT_EQ(EventCount(error), 0);
        }
        EXPECT_TRUE(engine_.IsStopped());
        EXPECT_NE(Log().find("DVD Error, " + std::to_string(c.code)), std::string::npos);
    }
}

TEST_F(DsDvdPlaybackTest, ADiscOfAnotherRegionGivesTheRegionError)
{
    test_support::TemporaryFolder copy("lumaro-dsdvd-region");
    const std::string ifo = dvd_test::CopyWithoutRegions(Disc() + "/VIDEO_TS/VIDEO_TS.IFO", copy.Path());
    ASSERT_FALSE(ifo.empty());
    // The player's region for this test only: 0 accepts every disc again after it.
    struct PlayerRegion {
        PlayerRegion() { Settings::SetUserDword(L"DvdRegion", 2); }
        ~PlayerRegion() { Settings::SetUserDword(L"DvdRegion", 0); }
    } region;
    ASSERT_EQ(PlayDisc(copy.Path()), S_OK);
    RunUntilEvent("player.dvdregionerror");
    EXPECT_EQ(EventCount("player.dvdregionerror"), 1);
    EXPECT_TRUE(engine_.IsStopped());
    EXPECT_NE(Log().find("DVD Error, 7"), std::string::npos);
}

TEST_F(DsDvdPlaybackTest, ATitleAboveThePlayersParentalLevelGivesTheParentalLock)
{
    // Both titles of the copy play from level 6 up in the country "US".
    test_support::TemporaryFolder copy("lumaro-dsdvd-parental");
    std::error_code error;
    std::filesystem::copy(Disc() + "/VIDEO_TS", copy.Path() + "/VIDEO_TS", error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_TRUE(dvd_test::RestrictToParentalLevel(copy.Path() + "/VIDEO_TS", 6));

    ASSERT_EQ(PlayDisc(copy.Path(), psmRestart, 1, 4), S_OK);
    RunUntilEvent("player.dvdparentallock");
    EXPECT_EQ(EventCount("player.dvdparentallock"), 1);
    EXPECT_TRUE(engine_.IsStopped());
    EXPECT_NE(Log().find("DVD Error, 5"), std::string::npos);

    // At the title's own level, and with parental management off, the title plays on.
    for (const int level : {6, -1}) {
        SCOPED_TRACE(level);
        record_.Forget();
        ASSERT_EQ(PlayDisc(copy.Path(), psmRestart, 1, level), S_OK);
        EXPECT_TRUE(RunUntil([&] { return TextOf(ecGetCurrentMediaTime) == L"00:00:01"; }));
        EXPECT_EQ(TextOf(ecGetDvdTitleChapter).substr(0, 4), L"T:01");
        EXPECT_EQ(EventCount("player.dvdparentallock"), 0);
        EXPECT_FALSE(engine_.IsStopped());
        engine_.Stop(0, 1);
    }
}

TEST_F(DsDvdPlaybackTest, AChangedLanguageIsHeardOnTheAudioOutput)
{
    // The output as SDL2's disk driver writes it: 48 kHz stereo floats.
    const std::string sound = fixtures_.File("sound.raw");
    folder_test::ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    folder_test::ScopedEnvironment output("SDL_DISKAUDIOFILE", sound);
    ASSERT_EQ(PlayDisc(Disc(), psmRestart, 1), S_OK);
    EXPECT_EQ(TextOf(ecGetAudioLang), L"1. English DD 1CH");
    // The English tone plays for a second of the title, then the German stream plays the
    // title again from its start (the change itself waits for what the pins hold).
    EXPECT_TRUE(RunUntil([&] { return TextOf(ecGetCurrentMediaTime) == L"00:00:01"; }));
    engine_.SendCommand(ecChangeLanguage);
    EXPECT_EQ(TextOf(ecGetAudioLang), L"2. German DD 1CH");
    engine_.SendCommand(ecPlayDvdChapter, 1);
    EXPECT_TRUE(RunUntil([&] { return TextOf(ecGetCurrentMediaTime) == L"00:00:02"; }));
    engine_.Stop(0, 1);

    const std::vector<float> samples = cd_test::ReadDiskOutput(sound);
    const auto heard = [](float sample) { return std::fabs(sample) > 0.01f; };
    const auto first = std::find_if(samples.begin(), samples.end(), heard);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), heard).base();
    // A quarter of a second at each end of what was heard.
    constexpr std::ptrdiff_t kQuarter = 48000 / 4 * 2;
    ASSERT_GT(last - first, 4 * kQuarter);
    EXPECT_NEAR(cd_test::SineFrequency(std::vector<float>(first, first + kQuarter)), 440.0, 10.0);
    EXPECT_NEAR(cd_test::SineFrequency(std::vector<float>(last - kQuarter, last)), 1000.0, 20.0);
}

TEST_F(DsDvdSoftwarePictureTest, AShownSubtitleIsDrawnIntoThePicture)
{
    ASSERT_EQ(PlayDisc(Disc(), psmRestart, 1), S_OK);
    ComPtr<IBasicVideo> video = Renderer();
    ASSERT_NE(video, nullptr);
    if (TextOf(ecGetSubtitle) != L"SUBTITLE OFF")
        engine_.SendCommand(ecChangeSubtitle);
    ASSERT_EQ(TextOf(ecGetSubtitle), L"SUBTITLE OFF");
    // The title's red, with no subtitle drawn while the stream is off.
    engine_.SendCommand(ecPlayDvdChapter, 1);
    std::vector<BYTE> picture;
    ASSERT_TRUE(RunUntil([&] { return !(picture = CurrentImage(video.Get())).empty(); }));
    EXPECT_EQ(SubtitleGreenShare(picture), 0.0);

    // Shown, the subtitle's green bar comes into the picture once its unit is read again.
    engine_.SendCommand(ecChangeSubtitle);
    EXPECT_EQ(TextOf(ecGetSubtitle), L"1. English");
    engine_.SendCommand(ecPlayDvdChapter, 1);
    EXPECT_TRUE(RunUntil([&] { return SubtitleGreenShare(CurrentImage(video.Get())) > 0.9; }));
}

TEST_F(DsDvdSoftwarePictureTest, TheFirstPlaysMenuShowsWithItsButtonAndTheFrameTakesTheMixer)
{
    // A disc whose first play shows an orange menu still with one white button, selected.
    test_support::TemporaryFolder menu("lumaro-dsdvd-menu");
    const std::string ifo = dvd_test::MakeOneButtonMenuDvd(menu.Path(), "0xFF8000", "0x0000FF", 440, 1);
    ASSERT_FALSE(ifo.empty()) << "ffmpeg, spumux or dvdauthor did not make the disc";
    ASSERT_EQ(PlayDisc(dvd_test::DiscFolderOf(ifo)), S_OK);
    ComPtr<IBasicVideo> video = Renderer();
    ASSERT_NE(video, nullptr);
    const auto orange = [](DWORD colour) {
        return (colour >> 16 & 0xFF) > 0xC0 && (colour >> 8 & 0xFF) > 0x50 && (colour >> 8 & 0xFF) < 0xB0
            && (colour & 0xFF) < 0x50;
    };
    const auto white = [](DWORD colour) {
        return (colour >> 16 & 0xFF) > 0xC0 && (colour >> 8 & 0xFF) > 0xC0 && (colour & 0xFF) > 0xC0;
    };
    // The menu's orange around the button, and the button's highlight over it.
    std::vector<BYTE> picture;
    EXPECT_TRUE(RunUntil([&] {
        picture = CurrentImage(video.Get());
        return orange(PixelAt(picture, 360, 200)) && white(PixelAt(picture, 360, 440));
    })) << "the menu's orange and its button's white";
    // The frame's overlay output shows the mixer's video through the interface.
    const std::vector<std::string> lines = record_.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("AttachOverlayMixer")), 1);
    engine_.Stop(0, 1);
}

TEST_F(DsDvdSoftwarePictureTest, AFrameStepWhilePausedShowsTheNextPicture)
{
    // A disc whose first title moves from picture to picture (ffmpeg's test pattern).
    test_support::TemporaryFolder moving("lumaro-dsdvd-step");
    const std::string ifo = dvd_test::MakeDvdFolder(moving.Path());
    ASSERT_FALSE(ifo.empty()) << "ffmpeg or dvdauthor did not make the disc";
    ASSERT_EQ(PlayDisc(dvd_test::DiscFolderOf(ifo), psmRestart, 1), S_OK);
    ComPtr<IBasicVideo> video = Renderer();
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(RunUntil([&] { return TextOf(ecGetCurrentMediaTime) == L"00:00:01"; }));

    engine_.SendCommand(ecPause);
    OAFilterState state = 0;
    ASSERT_EQ(SettledState(&state), S_OK);
    ASSERT_EQ(state, State_Paused);
    // The picture the pause holds, once the renderer has it (on a loaded machine it may
    // come after the graph reports the pause).
    std::vector<BYTE> held;
    ASSERT_TRUE(RunUntil([&] {
        held = CurrentImage(video.Get());
        return !held.empty();
    }));

    // The step shows the picture after the one on the screen, and the graph stays paused.
    engine_.SendCommand(ecStep);
    EXPECT_TRUE(RunUntil([&] { return CurrentImage(video.Get()) != held; }));
    ASSERT_EQ(SettledState(&state), S_OK);
    EXPECT_EQ(state, State_Paused);
    EXPECT_EQ(TextOf(ecGetDvdTitleChapter).substr(0, 4), L"T:01");
}

TEST_F(DsDvdSoftwarePictureTest, AScrambledCopyGivesTheDvdErrorAndShowsNothing)
{
    test_support::TemporaryFolder copy("lumaro-dsdvd-scrambled");
    ASSERT_TRUE(dvd_test::CopyWithScrambledVideo(Disc(), copy.Path()));
    ASSERT_EQ(PlayDisc(copy.Path()), S_OK);
    ComPtr<IBasicVideo> video = Renderer();
    RunUntilEvent("player.dvderror");
    EXPECT_EQ(EventCount("player.dvderror"), 1);
    EXPECT_TRUE(engine_.IsStopped());
    EXPECT_NE(Log().find("DVD Error, 2"), std::string::npos);
    // The renderer, kept past the graph's close, never had a picture (when the error
    // came while the start was still under way, the graph was gone before it returned).
    if (video) {
        EXPECT_TRUE(CurrentImage(video.Get()).empty());
    }
}

} // namespace
