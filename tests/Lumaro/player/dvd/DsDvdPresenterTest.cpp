// The test disc on the Direct3D display method for real: the playback engine plays it
// through the graph DVD engine and the DVD Navigator, whose VMR-9 renderer joins the
// render loop of the display's presentation chain (surfaceless, in a child process as
// the device cases run); the presenter's back buffer and the frame's grab show title 1's
// red, and the renderer leaves the loop when the disc stops; a shown subtitle comes onto
// the back buffer through the subpicture mixer; a scrambled copy gives the DVD error and
// shows nothing.
#include "Lumaro/display/D3DPresenter.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/engine/ChainFrameHelpers.h"
#include "Lumaro/player/engine/EngineCommandsTestParts.h"
#include "Lumaro/player/engine/EngineTestFrame.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/DvdDiscs.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace {

// Title 1 is red (ffmpeg's "red", 0xFF0000) as the decoder and the presenter give it
// back: the other two channels stay dark.
bool IsTitleOneRed(DWORD colour)
{
    return (colour >> 16 & 0xFF) > 0xC0 && (colour >> 8 & 0xFF) < 0x40 && (colour & 0xFF) < 0x40;
}

// The subtitle's green bar (200..520 x 400..480 of the 720 x 576 picture) on the 4:3
// screen of the back buffer: points well inside it, wherever the picture's own aspect puts
// its edges.
constexpr int kSubtitleXs[] = {240, 360, 480};
constexpr int kSubtitleYs[] = {350, 366, 385};

bool IsSubtitleGreen(DWORD colour)
{
    return (colour >> 8 & 0xFF) > 150 && (colour >> 16 & 0xFF) < 110 && (colour & 0xFF) < 110;
}

// Whether every point of the bar's rows (where the subtitle and the menu's button lie) at
// the columns satisfies shows.
bool AreaShows(const std::vector<std::uint32_t>& pixels, UINT width, std::span<const int> xs, bool (*shows)(DWORD))
{
    for (const int y : kSubtitleYs) {
        for (const int x : xs) {
            const size_t at = size_t(y) * width + size_t(x);
            if (at >= pixels.size() || !shows(pixels[at] & 0xFFFFFF))
                return false;
        }
    }
    return true;
}

// Starts the disc's title 1 on the rig (0) and answers its renderer's stream, or the
// failure's code from firstCode (the start, the navigator's graph, the one renderer).
int StartTitleOne(engine_test::ChainEngine& rig, const std::wstring& disc, int firstCode, DWORD* stream)
{
    using d3d_test::Failed;
    PlayRequest request;
    request.type = prtDvd;
    request.path = disc;
    request.dvdStartMethod = psmRestart;
    request.dvdChapter = 1;
    PlaybackEngine& engine = rig.engine;
    if (FAILED(engine.StartPlay(&request, &rig.frame)) || engine.MediaKind() != emkDvd)
        return Failed(firstCode, "play the disc");
    ComPtr<IBaseFilter> navigator;
    IGraphBuilder* graph = EngineCommandsProbe(engine).Graph(nullptr).Builder();
    if (graph == nullptr || graph->FindFilterByName(L"DVD Navigator", navigator.GetAddressOf()) != S_OK)
        return Failed(firstCode + 1, "the navigator's graph");
    if (!rig.frame.OnlyRenderer(stream))
        return Failed(firstCode + 2, "one renderer attached, none removed");
    return 0;
}

int PlayTitleOneOnTheRenderLoop(const std::wstring& disc)
{
    using d3d_test::Failed;
    engine_test::ChainEngine rig;
    if (const int failed = rig.Start())
        return failed;
    engine_test::ChainFrame& frame = rig.frame;
    PlaybackEngine& engine = rig.engine;
    DWORD stream = 0;
    if (const int failed = StartTitleOne(rig, disc, 12, &stream))
        return failed;

    // Title 1 reaches the back buffer and the frame's grab of the stream is the title's
    // red; the presenter draws it over the middle of the screen, wherever the picture's
    // own aspect puts its edges.
    engine_test::ShownPicture shown;
    if (const int failed = engine_test::WaitShownAndGrabbed(frame, stream, IsTitleOneRed, 0xFF0000, 15, &shown))
        return failed;
    const std::vector<std::uint32_t>& pixels = shown.pixels;
    const UINT width = shown.width;
    const DWORD drawn = engine_test::Expanded(shown.grabbed);
    for (int y : {120, 240, 360}) {
        for (int x : {180, 360, 540}) {
            const DWORD pixel = pixels[size_t(y) * width + size_t(x)] & 0xFFFFFF;
            if (!d3d_test::Near(pixel, drawn, 8)) {
                std::fprintf(stderr, "picture pixel (%d, %d) is %06X, expected %06X\n", x, y, pixel, drawn);
                return Failed(18, "title 1 on the back buffer");
            }
        }
    }

    // The stop closes the navigator's graph, stopped, and the renderer leaves the loop.
    engine.Stop(0, 1);
    if (!engine.IsStopped() || !frame.RendererLeft(stream))
        return Failed(19, "renderer detached at the stop");
    engine.StopThreads();
    return 0;
}

int ShowTheSubtitleOnTheRenderLoop(const std::wstring& disc)
{
    using d3d_test::Failed;
    using engine_test::CommandText;
    engine_test::ChainEngine rig;
    if (const int failed = rig.Start())
        return failed;
    PlaybackEngine& engine = rig.engine;
    DWORD stream = 0;
    if (const int failed = StartTitleOne(rig, disc, 12, &stream))
        return failed;
    if (CommandText(engine, ecGetSubtitle) != L"SUBTITLE OFF")
        engine.SendCommand(ecChangeSubtitle);
    if (CommandText(engine, ecGetSubtitle) != L"SUBTITLE OFF")
        return Failed(15, "subtitle off");

    // With the stream off, the bar's place shows the title's red.
    engine.SendCommand(ecPlayDvdChapter, 1);
    UINT width = 0;
    const auto red = [](const std::vector<std::uint32_t>& pixels, UINT stride) {
        return AreaShows(pixels, stride, kSubtitleXs, IsTitleOneRed);
    };
    if (engine_test::BackBufferWhere(rig.frame.Presenter(), red, &width).empty())
        return Failed(16, "the title's red where the subtitle goes");

    // Shown, the subtitle's green bar comes onto the back buffer once its unit is read again.
    engine.SendCommand(ecChangeSubtitle);
    if (CommandText(engine, ecGetSubtitle) != L"1. English")
        return Failed(17, "subtitle shown");
    engine.SendCommand(ecPlayDvdChapter, 1);
    const auto green = [](const std::vector<std::uint32_t>& pixels, UINT stride) {
        const size_t centre =
            size_t(engine_test::ChainFrame::kHeight / 2) * stride + engine_test::ChainFrame::kWidth / 2;
        return centre < pixels.size() && IsTitleOneRed(pixels[centre] & 0xFFFFFF)
            && AreaShows(pixels, stride, kSubtitleXs, IsSubtitleGreen);
    };
    if (engine_test::BackBufferWhere(rig.frame.Presenter(), green, &width).empty())
        return Failed(18, "the subtitle's green on the title's red");
    engine.Stop(0, 1);
    engine.StopThreads();
    return 0;
}

// The one-button menu disc's still (ffmpeg's 0xFF8000) and its selected button, white,
// at 260..460 x 400..480 of the 720 x 576 picture: points well inside the button on the
// 4:3 screen of the back buffer.
constexpr DWORD kMenuColour = 0xFF8000;
constexpr int kButtonXs[] = {300, 340, 380};

bool IsMenuOrange(DWORD colour)
{
    return (colour >> 16 & 0xFF) > 0xC0 && (colour >> 8 & 0xFF) > 0x50 && (colour >> 8 & 0xFF) < 0xB0
        && (colour & 0xFF) < 0x50;
}

bool IsButtonWhite(DWORD colour)
{
    return (colour >> 16 & 0xFF) > 0xC0 && (colour >> 8 & 0xFF) > 0xC0 && (colour & 0xFF) > 0xC0;
}

int ShowTheMenuOnTheRenderLoop(const std::wstring& disc)
{
    using d3d_test::Failed;
    engine_test::ChainEngine rig;
    if (const int failed = rig.Start())
        return failed;
    PlaybackEngine& engine = rig.engine;
    PlayRequest request;
    request.type = prtDvd;
    request.path = disc;
    request.dvdStartMethod = psmRestart;
    if (FAILED(engine.StartPlay(&request, &rig.frame)) || engine.MediaKind() != emkDvd)
        return Failed(12, "play the disc");
    DWORD stream = 0;
    if (!rig.frame.OnlyRenderer(&stream))
        return Failed(13, "one renderer attached, none removed");

    // The first play's menu reaches the back buffer (its orange at the centre, the white
    // button below it) and the frame's grab of the stream.
    const auto menu = [](const std::vector<std::uint32_t>& pixels, UINT stride) {
        const size_t centre =
            size_t(engine_test::ChainFrame::kHeight / 2) * stride + engine_test::ChainFrame::kWidth / 2;
        return centre < pixels.size() && IsMenuOrange(pixels[centre] & 0xFFFFFF)
            && AreaShows(pixels, stride, kButtonXs, IsButtonWhite);
    };
    UINT width = 0;
    if (engine_test::BackBufferWhere(rig.frame.Presenter(), menu, &width).empty())
        return Failed(14, "the menu and its button on the back buffer");
    DWORD grabbed = 0;
    if (!rig.frame.GrabbedCentre(stream, &grabbed) || !d3d_test::Near(grabbed, kMenuColour, 24)) {
        std::fprintf(stderr, "grabbed colour %06X, expected %06X\n", grabbed, kMenuColour);
        return Failed(15, "the menu in the frame's grab");
    }
    engine.Stop(0, 1);
    engine.StopThreads();
    return 0;
}

int PlayAScrambledCopyOnTheRenderLoop(const std::wstring& disc)
{
    using d3d_test::Failed;
    engine_test::ChainEngine rig;
    engine_test::NoticeWindow notices(rig.engine, &rig.frame);
    if (const int failed = rig.Start(notices.Get()))
        return failed;
    PlaybackEngine& engine = rig.engine;
    PlayRequest request;
    request.type = prtDvd;
    request.path = disc;
    request.dvdStartMethod = psmRestart;
    engine.StartPlay(&request, &rig.frame);

    // Until the error stops the disc, no picture of the title reaches the renderer's
    // stream (the frame's grab of it shows the black it starts with) or the presenter's
    // back buffer.
    bool pictureSeen = false;
    const bool stopped = engine_test::RunNoticesUntil(notices.Get(), [&] {
        DWORD stream = 0;
        DWORD grabbed = 0;
        if (rig.frame.OnlyRenderer(&stream) && rig.frame.GrabbedCentre(stream, &grabbed) && grabbed != 0)
            pictureSeen = true;
        D3DPresenter* presenter = rig.frame.Presenter();
        presenter->Lock();
        UINT width = 0;
        const std::vector<std::uint32_t> pixels = ReadPresenterBackBuffer(presenter, &width);
        presenter->Unlock();
        const size_t centre =
            size_t(engine_test::ChainFrame::kHeight / 2) * width + engine_test::ChainFrame::kWidth / 2;
        if (centre < pixels.size() && IsTitleOneRed(pixels[centre] & 0xFFFFFF))
            pictureSeen = true;
        return rig.frame.EventCount(L"player.dvderror") > 0 && engine.IsStopped();
    });
    if (!stopped)
        return Failed(12, "the DVD error and the stop");
    if (rig.frame.EventCount(L"player.dvderror") != 1)
        return Failed(13, "one DVD error");
    if (pictureSeen)
        return Failed(14, "no picture of the scrambled title");
    engine.StopThreads();
    return 0;
}

class DsDvdPresenterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        discFolder_ = new test_support::TemporaryFolder("lumaro-dsdvd-presenter");
        made_ = dvd_test::MakeTestDvd(discFolder_->Path());
    }
    static void TearDownTestSuite() { delete discFolder_; }

    void SetUp() override { ASSERT_TRUE(made_) << "ffmpeg, spumux or dvdauthor did not make the disc"; }

    static std::string Disc() { return discFolder_->Path() + "/DVD"; }

    folder_test::IsolatedFolders folders_;
    folder_test::ScopedEnvironment audio_{"SDL_AUDIODRIVER", "dummy"};
    static test_support::TemporaryFolder* discFolder_;
    static bool made_;
};

test_support::TemporaryFolder* DsDvdPresenterTest::discFolder_ = nullptr;
bool DsDvdPresenterTest::made_ = false;

TEST_F(DsDvdPresenterTest, TitleOneIsDrawnByThePresenterAndTheRendererLeavesTheLoopAtTheStop)
{
    const std::wstring disc = Utf8ToWide(Disc());
    EXPECT_EQ(RunChild([&] { return PlayTitleOneOnTheRenderLoop(disc); }), 0);
}

TEST_F(DsDvdPresenterTest, AShownSubtitleComesOntoTheBackBuffer)
{
    const std::wstring disc = Utf8ToWide(Disc());
    EXPECT_EQ(RunChild([&] { return ShowTheSubtitleOnTheRenderLoop(disc); }), 0);
}

TEST_F(DsDvdPresenterTest, TheFirstPlaysMenuAndItsButtonAreDrawnByThePresenter)
{
    test_support::TemporaryFolder menu("lumaro-dsdvd-presenter-menu");
    const std::string ifo = dvd_test::MakeOneButtonMenuDvd(menu.Path(), "0xFF8000", "0x0000FF", 440, 1);
    ASSERT_FALSE(ifo.empty()) << "ffmpeg, spumux or dvdauthor did not make the disc";
    const std::wstring disc = Utf8ToWide(dvd_test::DiscFolderOf(ifo));
    EXPECT_EQ(RunChild([&] { return ShowTheMenuOnTheRenderLoop(disc); }), 0);
}

TEST_F(DsDvdPresenterTest, AScrambledCopyGivesTheDvdErrorAndShowsNothing)
{
    test_support::TemporaryFolder copy("lumaro-dsdvd-presenter-scrambled");
    ASSERT_TRUE(dvd_test::CopyWithScrambledVideo(Disc(), copy.Path()));
    const std::wstring disc = Utf8ToWide(copy.Path());
    EXPECT_EQ(RunChild([&] { return PlayAScrambledCopyOnTheRenderLoop(disc); }), 0);
}

} // namespace
